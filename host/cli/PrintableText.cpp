/*
 * Walks the text one UTF-8 character at a time, copying printable ones and writing the bytes of
 * controls and invalid sequences as escapes.
 */
#include "PrintableText.h"

#include <fmt/format.h>
#include <utf8.h>

#include <cstdint>

namespace brimlow::cli {

namespace {

bool IsControl(uint32_t code)
{
    return code < 0x20 || (code >= 0x7F && code < 0xA0);
}

} // namespace

std::string PrintableText(std::string_view text, size_t longest)
{
    std::string shown;
    auto next = text.begin();
    for (size_t characters = 0; next != text.end(); ++characters) {
        // Tested only while text remains, so exactly `longest` characters come back uncut; an
        // escaped character counts as one.
        if (characters == longest)
            return shown + "...";
        const auto start = next;
        try {
            if (!IsControl(utf8::next(next, text.end()))) {
                shown.append(start, next);
                continue;
            }
        } catch (const utf8::exception&) {
            next = start + 1; // a byte that starts no character
        }
        // Each byte gets its own escape: U+0085 becomes "\xc2\x85".
        for (auto byte = start; byte != next; ++byte)
            shown += fmt::format("\\x{:02x}", static_cast<unsigned char>(*byte));
    }
    return shown;
}

} // namespace brimlow::cli
