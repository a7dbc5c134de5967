#pragma once

#include <BoundedJson/BoundedJson.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace brimlow::host {

// Builds a JSON document from the JSON library's parse events as the library's own builder does,
// arrays and objects nested no deeper than every JSON text read may (boundedjson::Builder, read
// with boundedjson::ParseInto). Besides, it notes where the library stopped when it met an error (the
// library names no place for a number too large for a double), and it can take a document apart
// without allocating memory (Dismantle): the library's destruction of an array or object first
// sets aside its elements in a vector of their number, which a shortage of memory cannot give, and
// a destructor that throws ends the program.
class JsonBuilder final : public boundedjson::Builder {
public:
    explicit JsonBuilder(nlohmann::json& document);

    size_t errorPosition = 0; // bytes read when the error came, its token included
    std::string errorToken;

    // The library's events, with room made for the path down to each array and object.
    bool start_object(size_t elements);
    bool start_array(size_t elements);

    template <class Exception>
    bool parse_error(size_t position, const std::string& token, const Exception& error)
    {
        errorPosition = position;
        errorToken = token;
        return Builder::parse_error(position, token, error);
    }

    // Empties the document, however far it was built, from its innermost values out: a value that
    // holds no other is destroyed without allocating.
    void Dismantle() noexcept;

private:
    // Makes room in mPath for one level more, before its array or object is made.
    void MakeRoom();

    nlohmann::json& mDocument;
    std::vector<nlohmann::json*> mPath; // room for a path down to the deepest array or object made
};

} // namespace brimlow::host
