// TEMPORARY: removed when the foundation lands.
#include "PluginBase/AE/ReturnMessage.h"
#include "PluginBase/Identity.h"
#include "PluginBase/StringUtils.h"
#include <cstdio>
#include <utf8.h>
namespace qe {
// The view need not end in a null character, so its length is passed as the precision.
void WriteExceptionMessage(std::string_view message) noexcept { std::fprintf(stderr, "%.*s\n", int(message.size()), message.data()); }
const char* GetPluginNameWithoutSpaces() noexcept { return "Brimlow"; }
// Both conversions use the checked functions of utfcpp, which throw on malformed text.
std::u16string UTF8ToUTF16(std::string_view text) { return utf8::utf8to16(text); }
std::string UTF16ToUTF8(std::u16string_view text) { return utf8::utf16to8(text); }
} // namespace qe
