/*
 * Converts between UTF-8 and wide strings with utfcpp, taking each wchar_t as one UTF-32 code
 * point.
 */
#include "WideText.h"

#include <utf8.h>

#include <iterator>

namespace win32 {

static_assert(sizeof(wchar_t) == sizeof(char32_t), "the stand-in runs where wchar_t holds a code point");

std::wstring WideFromUtf8(std::string_view text)
{
    std::wstring wide;
    utf8::utf8to32(text.begin(), text.end(), std::back_inserter(wide));
    return wide;
}

std::optional<std::string> Utf8FromWide(std::wstring_view text)
{
    std::string utf8;
    try {
        // The exception can come after some elements were converted; the partial text is then
        // dropped.
        utf8::utf32to8(text.begin(), text.end(), std::back_inserter(utf8));
    } catch (const utf8::exception&) {
        return std::nullopt;
    }
    return utf8;
}

} // namespace win32
