// Text on the Windows clipboard, as CF_UNICODETEXT (UTF-16 with a terminating zero unit).
#include "PluginBase/Misc/Clipboard.h"

#include "PluginBase/StringUtils.h"

#include <windows.h>

#include <cstring>

namespace qe {

namespace {

// Closes the clipboard on every way out, also when a text conversion throws, so that other
// programs can use it again.
struct OpenClipboardScope {
    ~OpenClipboardScope() { CloseClipboard(); }
};

struct GlobalLockScope {
    HGLOBAL mBlock;
    ~GlobalLockScope() { GlobalUnlock(mBlock); }
};

} // namespace

void CopyToClipboard(std::string_view text)
{
    if (!OpenClipboard(nullptr))
        return;
    const OpenClipboardScope open;
    EmptyClipboard();
    const std::u16string wide = UTF8ToUTF16(text);
    const SIZE_T bytes = wide.size() * sizeof(char16_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes + sizeof(char16_t));
    if (block == nullptr)
        return;
    void* data = GlobalLock(block);
    if (data == nullptr) {
        GlobalFree(block);
        return;
    }
    std::memcpy(data, wide.data(), bytes);
    static_cast<char16_t*>(data)[wide.size()] = u'\0';
    GlobalUnlock(block);
    // The clipboard owns the block once it took it; a refused block is still ours.
    if (SetClipboardData(CF_UNICODETEXT, block) == nullptr)
        GlobalFree(block);
}

std::string PasteFromClipboard()
{
    if (!OpenClipboard(nullptr))
        return {};
    const OpenClipboardScope open;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (data == nullptr)
        return {};
    const auto* text = static_cast<const char16_t*>(GlobalLock(data));
    if (text == nullptr)
        return {};
    const GlobalLockScope locked{data};
    // Another program's text may lack its terminating zero: read no further than the block.
    std::u16string_view units(text, GlobalSize(data) / sizeof(char16_t));
    units = units.substr(0, units.find(u'\0'));
    return UTF16ToUTF8(units);
}

} // namespace qe
