/*
 * Turns UTF-8 text into NS::String objects; the string and u8string forms lead to the string_view
 * one.
 */
#include "PluginBase/Mac/StringUtilsMac.h"

namespace qe {

NS::String* Utf8ToNSString(const std::string& text)
{
    return Utf8ToNSString(std::string_view(text));
}

NS::String* Utf8ToNSString(std::string_view text)
{
    // The object takes NUL-terminated bytes; a view need not be terminated.
    const std::string terminated(text);
    // The caller owns this object and must release it. Text after an embedded NUL is dropped.
    return NS::String::alloc()->init(terminated.c_str(), NS::UTF8StringEncoding);
}

NS::String* Utf8ToNSString(const std::u8string& text)
{
    return Utf8ToNSString(std::u8string_view(text));
}

NS::String* Utf8ToNSString(std::u8string_view text)
{
    return Utf8ToNSString(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

NS::String* Utf8ToNSString(const char* text)
{
    // Unlike the view form, this returns an autoreleased object, which the caller must retain to
    // keep.
    return NS::String::string(text, NS::UTF8StringEncoding);
}

} // namespace qe
