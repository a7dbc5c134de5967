// Text on the Windows clipboard, as CF_UNICODETEXT (UTF-16 with a terminating zero unit).
#include "PluginBase/Misc/Clipboard.h"

#include "PluginBase/StringUtils.h"

#include <windows.h>

#include <cstring>
#include <memory>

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

// Frees a block of global memory that is still ours: until the clipboard takes it, also when the
// clipboard refuses it by throwing, for want of memory.
struct GlobalFreer {
    void operator()(void* block) const { GlobalFree(block); }
};
using OwnedBlock = std::unique_ptr<void, GlobalFreer>;

} // namespace

void CopyToClipboard(std::string_view text)
{
    if (!OpenClipboard(nullptr))
        return;
    const OpenClipboardScope open;
    EmptyClipboard();
    const std::u16string wide = UTF8ToUTF16(text);
    const SIZE_T bytes = wide.size() * sizeof(char16_t);
    OwnedBlock block(GlobalAlloc(GMEM_MOVEABLE, bytes + sizeof(char16_t)));
    if (!block)
        return;
    void* data = GlobalLock(block.get());
    if (data == nullptr)
        return;
    std::memcpy(data, wide.data(), bytes);
    static_cast<char16_t*>(data)[wide.size()] = u'\0';
    GlobalUnlock(block.get());
    // The clipboard owns the block once it took it; a refused block is still ours.
    if (SetClipboardData(CF_UNICODETEXT, block.get()) != nullptr)
        block.release();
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
