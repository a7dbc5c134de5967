#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace win32 {

// Wide texts of the stand-in's Windows: WCHAR is wchar_t, which holds one code point per element
// on Linux (UTF-16 code units on Windows).
// Invalid UTF-8 raises utfcpp's exceptions.
std::wstring WideFromUtf8(std::string_view text);
// None for an element that is no code point.
std::optional<std::string> Utf8FromWide(std::wstring_view text);

} // namespace win32
