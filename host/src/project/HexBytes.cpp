/*
 * Writes bytes as lower-case hexadecimal text, two digits a byte, and reads such text back in
 * either case, refusing an odd length or a foreign character before anything is converted.
 */
#include "BrimlowHost/project/HexBytes.h"

#include "BrimlowHost/Error.h"

#include <fmt/format.h>

namespace brimlow::host {

std::string ToHex(const std::vector<char>& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        // A plain char may be negative, and so would be the index made from it.
        const auto value = static_cast<unsigned char>(byte);
        hex += kDigits[value >> 4];
        hex += kDigits[value & 0xF];
    }
    return hex;
}

std::vector<char> FromHex(std::string_view hex, std::string_view what)
{
    if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        throw Error(fmt::format("{} are not hexadecimal bytes", what));
    // Holds only for the digits checked above. Setting bit 0x20 lowers a letter's case, so "7F"
    // gives 7 << 4 | 15 = 127.
    const auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    std::vector<char> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(digit(hex[2 * i]) << 4 | digit(hex[2 * i + 1]));
    return bytes;
}

} // namespace brimlow::host
