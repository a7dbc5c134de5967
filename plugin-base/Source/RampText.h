#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// A ramp's text form, {"interpolation":i,"keys":[[x,y],...],"type":t}, written and read without
// building the JSON library's value: an editor's event reads and writes the whole text of a ramp,
// and a ramp of a thousand keys would otherwise cost a library value of three thousand parts each
// way. What is written is byte for byte what the library writes; what is read as written is read
// to the same value as the library reads it, and any other text is left to the library.
namespace qe::ramptext {

struct Fields {
    int32_t type = 0;
    int32_t interpolation = 0;
    std::map<float, float> keys;
};

std::string Write(int32_t type, int32_t interpolation, const std::map<float, float>& keys);

// Reads a text of the form Write gives (no blanks, the members in that order, two numbers a key)
// whose numbers are finite as 32-bit floats and whose integers fit 32 bits. False, with `fields`
// partly filled, for any other text.
bool ReadAsWritten(std::string_view text, Fields& fields);

} // namespace qe::ramptext
