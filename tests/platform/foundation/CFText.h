/*
 * Carries text between std::string and Core Foundation strings as UTF-8 bytes, with explicit
 * lengths both ways, so embedded zero bytes survive.
 */
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <string>

namespace brimlow::test {

// A new string (one reference) of UTF-8 text.
inline CFStringRef MakeCFString(const std::string& text)
{
    // Null when the bytes are not valid UTF-8.
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                   static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false);
}

// A string's text as UTF-8.
inline std::string CFStringText(CFStringRef string)
{
    CFIndex size = 0;
    const CFRange all = CFRangeMake(0, CFStringGetLength(string));
    // With no buffer this only measures: the length above counts UTF-16 units, so "é" is 1 there
    // but 2 bytes here.
    CFStringGetBytes(string, all, kCFStringEncodingUTF8, 0, false, nullptr, 0, &size);
    std::string text(static_cast<size_t>(size), '\0');
    CFStringGetBytes(string, all, kCFStringEncodingUTF8, 0, false, reinterpret_cast<UInt8*>(text.data()), size, &size);
    return text;
}

} // namespace brimlow::test
