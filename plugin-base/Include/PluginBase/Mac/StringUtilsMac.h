#pragma once

#include <Foundation/Foundation.hpp>

#include <string>
#include <string_view>

namespace qe {

// UTF-8 text as a macOS string object; null when the bytes are not valid UTF-8. The string and
// view forms return a new object owned by the caller (release it); the pointer form returns
// one released at the end of the current autorelease scope.
NS::String* Utf8ToNSString(const std::string& text);
NS::String* Utf8ToNSString(std::string_view text);
NS::String* Utf8ToNSString(const std::u8string& text);
NS::String* Utf8ToNSString(std::u8string_view text);
NS::String* Utf8ToNSString(const char* text);

} // namespace qe
