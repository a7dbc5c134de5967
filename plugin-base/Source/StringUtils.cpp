/*
 * Converts text between byte strings, char8_t strings, UTF-16, UTF-32, wide strings and filesystem
 * paths. The char and char8_t forms only relabel the same bytes, with no check that they are valid
 * UTF-8. Real conversions go through the utf8 library, which throws on malformed input; UTF8ToWide
 * and the ordinary-string UTF8ToUTF16 turn that into std::range_error, while the others let the
 * library's exception through. The path functions are built on these.
 */
#include "PluginBase/StringUtils.h"

#include <utf8.h>

#include <cstring>
#include <stdexcept>

namespace qe {

std::string UTF8AsStr(std::u8string_view text)
{
    return std::string(UTF8AsStrView(text));
}

// The result borrows the caller's bytes, so it must not outlive them; the same holds for
// StrAsUTF8View.
std::string_view UTF8AsStrView(std::u8string_view text)
{
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

std::u8string StrAsUTF8(std::string_view text)
{
    return std::u8string(StrAsUTF8View(text));
}

std::u8string StrAsUTF8(const char* text)
{
    // The pointer must be non-null and zero-terminated, since its length is found by scanning.
    return StrAsUTF8(std::string_view(text));
}

std::u8string_view StrAsUTF8View(std::string_view text)
{
    return {reinterpret_cast<const char8_t*>(text.data()), text.size()};
}

std::u8string_view StrAsUTF8View(const char* text)
{
    return StrAsUTF8View(std::string_view(text));
}

std::u16string UTF8ToUTF16(std::u8string_view text)
{
    std::u16string result;
    const char* it = reinterpret_cast<const char*>(text.data());
    const char* end = it + text.size();
    while (it != end) {
        // Moves `it` past one whole sequence and throws if the sequence is cut off by `end`, so
        // the loop can stop only exactly at `end`.
        const uint32_t codePoint = utf8::next(it, end);
        if (codePoint < 0x10000) {
            result.push_back(static_cast<char16_t>(codePoint));
        } else {
            // Splits a code point above 0xFFFF into a surrogate pair: U+1F600 less 0x10000 is
            // 0xF600, whose upper bits give 0xD83D. The low unit, 0xDE00, needs no subtraction
            // because 0x10000 has its low ten bits clear.
            result.push_back(static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
        }
    }
    return result;
}

// The ordinary-string form reports every kind of invalid input alike, as the standard library's
// converter did: a range error.
std::u16string UTF8ToUTF16(std::string_view text)
{
    try {
        return UTF8ToUTF16(StrAsUTF8View(text));
    } catch (const utf8::exception&) {
        throw std::range_error("wstring_convert: from_bytes error");
    }
}

std::string UTF16ToUTF8(std::u16string_view text)
{
    std::string result;
    // Exact for ASCII alone; other units take more bytes and the string may grow again.
    result.reserve(text.size());
    utf8::utf16to8(text.begin(), text.end(), std::back_inserter(result));
    return result;
}

std::u32string UTF8ToUTF32(std::string_view text)
{
    std::u32string result;
    const char* it = text.data();
    const char* end = it + text.size();
    while (it != end)
        result.push_back(static_cast<char32_t>(utf8::next(it, end)));
    return result;
}

std::wstring UTF8ToWide(std::string_view text)
{
    // This is not a template, so the branch not taken must still compile on every platform.
    if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
        const std::u16string units = UTF8ToUTF16(text);
        return std::wstring(units.begin(), units.end());
    } else {
        try {
            const std::u32string points = UTF8ToUTF32(text);
            return std::wstring(points.begin(), points.end());
        } catch (const utf8::exception&) {
            throw std::range_error("wstring_convert: from_bytes error");
        }
    }
}

std::string WideToUTF8(std::wstring_view text)
{
    std::string result;
    result.reserve(text.size());
    if constexpr (sizeof(wchar_t) == sizeof(char16_t))
        utf8::utf16to8(text.begin(), text.end(), std::back_inserter(result));
    else
        utf8::utf32to8(text.begin(), text.end(), std::back_inserter(result));
    return result;
}

std::string PathToUTF8(const std::filesystem::path& path)
{
    return UTF8AsStr(path.u8string());
}

std::filesystem::path UTF8ToPath(std::string_view text)
{
    // A char8_t source is read as UTF-8 on every platform; plain char would be read in the native
    // narrow encoding on Windows.
    return std::filesystem::path(StrAsUTF8View(text));
}

namespace {

// A path's native text is wide on Windows and UTF-8 elsewhere; the overload of the platform's
// type is the one called.
[[maybe_unused]] std::wstring NativeToWide(const std::wstring& native) { return native; }
// A native path that is not valid UTF-8 makes this throw std::range_error.
[[maybe_unused]] std::wstring NativeToWide(const std::string& native) { return UTF8ToWide(native); }

} // namespace

std::wstring PathToWide(const std::filesystem::path& path)
{
    return NativeToWide(path.native());
}

} // namespace qe
