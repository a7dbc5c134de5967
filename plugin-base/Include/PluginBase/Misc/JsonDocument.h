#pragma once

#include <nlohmann/json.hpp>

#include <string_view>
#include <vector>

namespace qe {

// A JSON document parsed from a text as nlohmann::json::parse parses it (the same document, the same
// errors), which is taken apart without allocating memory: the library's own destruction of an array
// or object first sets aside its elements in a vector of their number, which a shortage of memory
// may not give, and a destructor that throws, as while a shortage unwinds, ends the program. Room
// for a path down to its deepest array or object is made while it is parsed; what was parsed of a
// text that fails is taken apart the same way before the error passes on.
class JsonDocument {
public:
    explicit JsonDocument(std::string_view text);
    ~JsonDocument() { Dismantle(); }

    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    const nlohmann::json& Root() const { return mRoot; }
    // The document to change where it stands: its values may be replaced by values that nest no
    // deeper than the document does.
    nlohmann::json& Root() { return mRoot; }

private:
    // Empties the document from its innermost values out: a value that holds no other is destroyed
    // without allocating.
    void Dismantle() noexcept;

    nlohmann::json mRoot;
    std::vector<nlohmann::json*> mPath; // room for a path down to the deepest array or object
};

} // namespace qe
