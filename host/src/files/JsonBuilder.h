#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace brimlow::host {

// Builds a JSON document from the JSON library's parse events (nlohmann::json::sax_parse) as the
// library's own builder does. Besides, it notes where the library stopped when it met an error (the
// library names no place for a number too large for a double), and it can take a document apart
// without allocating memory (Dismantle): the library's destruction of an array or object first
// sets aside its elements in a vector of their number, which a shortage of memory cannot give, and
// a destructor that throws ends the program.
class JsonBuilder final : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
public:
    explicit JsonBuilder(nlohmann::json& document);

    size_t errorPosition = 0; // bytes read when the error came, its token included
    std::string errorToken;

    // The library's events, with the levels of arrays and objects counted.
    bool start_object(size_t elements);
    bool start_array(size_t elements);
    bool end_object();
    bool end_array();

    template <class Exception>
    bool parse_error(size_t position, const std::string& token, const Exception& error)
    {
        errorPosition = position;
        errorToken = token;
        return json_sax_dom_parser::parse_error(position, token, error);
    }

    // Empties the document, however far it was built, from its innermost values out: a value that
    // holds no other is destroyed without allocating.
    void Dismantle() noexcept;

    // The room for a path down to the deepest array or object of the document, for a JsonDocument
    // that keeps it.
    std::vector<nlohmann::json*> TakeRoom() noexcept { return std::move(mPath); }

private:
    // Makes room in mPath for one level more, before its array or object is made.
    void EnterLevel();

    nlohmann::json& mDocument;
    size_t mLevel = 0;                  // the arrays and objects open
    std::vector<nlohmann::json*> mPath; // room for a path down to the deepest array or object made
};

// Empties `document` from its innermost values out, a value that holds no other destroyed without
// allocating; `path` has room for a path down to its deepest array or object.
void DismantleJson(nlohmann::json& document, std::vector<nlohmann::json*>& path) noexcept;

} // namespace brimlow::host
