#pragma once

#include <BoundedJson/BoundedJson.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace brimlow::host {

// Builds a JSON document from the JSON library's parse events as the library's own builder does,
// arrays and objects nested no deeper than every JSON text read may, and can take it apart without
// allocating (boundedjson::Builder, read with boundedjson::ParseInto). Besides, it notes where the
// library stopped when it met an error (the library names no place for a number too large for a
// double).
class JsonBuilder final : public boundedjson::Builder {
public:
    explicit JsonBuilder(nlohmann::json& document) : Builder(document) {}

    size_t errorPosition = 0; // bytes read when the error came, its token included
    std::string errorToken;

    template <class Exception>
    bool parse_error(size_t position, const std::string& token, const Exception& error)
    {
        errorPosition = position;
        errorToken = token;
        return Builder::parse_error(position, token, error);
    }
};

} // namespace brimlow::host
