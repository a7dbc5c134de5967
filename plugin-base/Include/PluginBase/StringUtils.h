#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qe {

// Ordinary strings (std::string) and UTF-8 strings (std::u8string) hold the same bytes; these
// change the character type only, with no validation.
std::string UTF8AsStr(std::u8string_view text);
std::string_view UTF8AsStrView(std::u8string_view text);
std::u8string StrAsUTF8(std::string_view text);
std::u8string StrAsUTF8(const char* text);
std::u8string_view StrAsUTF8View(std::string_view text);
std::u8string_view StrAsUTF8View(const char* text);

// UTF-8 text known to be UTF-8: invalid input raises utfcpp's utf8::invalid_utf8,
// utf8::not_enough_room or utf8::invalid_code_point.
std::u16string UTF8ToUTF16(std::u8string_view text);
// Ordinary text: invalid input raises std::range_error.
std::u16string UTF8ToUTF16(std::string_view text);
// An unpaired surrogate raises utf8::invalid_utf16.
std::string UTF16ToUTF8(std::u16string_view text);
// One code point per element; the same exceptions as the UTF-8 form of UTF8ToUTF16.
std::u32string UTF8ToUTF32(std::string_view text);

// Windows' wide text, wchar_t: UTF-16 on Windows, one code point per element where wchar_t is 32
// bits wide. Invalid UTF-8 raises std::range_error, as the ordinary-text form of UTF8ToUTF16 does;
// invalid wide text raises utf8::invalid_utf16 or utf8::invalid_code_point.
std::wstring UTF8ToWide(std::string_view text);
std::string WideToUTF8(std::wstring_view text);

// A path's text as UTF-8, and the path of UTF-8 text, alike in every locale: a path's string()
// and wstring() convert through the locale or the Windows code page, and fail or lose characters
// outside it. A Windows path that is not valid UTF-16 raises std::system_error.
std::string PathToUTF8(const std::filesystem::path& path);
std::filesystem::path UTF8ToPath(std::string_view text);
// A path's text as Windows' wide text (see UTF8ToWide): on Windows the path's own UTF-16 units.
// Elsewhere a path that is not UTF-8 raises std::range_error.
std::wstring PathToWide(const std::filesystem::path& path);

} // namespace qe
