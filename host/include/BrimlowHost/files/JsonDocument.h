#pragma once

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

namespace brimlow::host {

// A JSON document read from a file (ReadJsonDocument), which is taken apart without allocating
// memory: the library's own destruction of an array or object first sets aside its elements in a
// vector of their number, which a shortage of memory may not give, and a destructor that throws,
// as while a shortage unwinds, ends the program. The room for a path down to its deepest array or
// object was made while it was read.
class JsonDocument {
public:
    JsonDocument(nlohmann::json root, std::vector<nlohmann::json*> room) noexcept
        : mRoot(std::move(root)), mPath(std::move(room))
    {
    }
    ~JsonDocument() { Dismantle(); }

    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    const nlohmann::json& Root() const { return mRoot; }
    // The document moved out, for a holder that destroys it as the library does (a small file); this
    // one is left empty.
    nlohmann::json TakeRoot() noexcept { return std::move(mRoot); }

    // Empties the document from its innermost values out: a value that holds no other is destroyed
    // without allocating.
    void Dismantle() noexcept;

private:
    nlohmann::json mRoot;
    std::vector<nlohmann::json*> mPath;
};

} // namespace brimlow::host
