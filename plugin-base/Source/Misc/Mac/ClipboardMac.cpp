// Text on the general pasteboard, as UTF-8 plain text.
#include "PluginBase/Misc/Clipboard.h"

#include "CoreFoundationMac.h"

#include <ApplicationServices/ApplicationServices.h>

namespace qe {

namespace {

CFStringRef PlainTextType()
{
    return CFSTR("public.utf8-plain-text");
}

CFRef<PasteboardRef> GeneralPasteboard()
{
    PasteboardRef pasteboard = nullptr;
    // PasteboardCreate hands over a reference, which CFRef releases; a failure gives an empty
    // CFRef.
    return CFRef<PasteboardRef>(PasteboardCreate(kPasteboardClipboard, &pasteboard) == noErr ? pasteboard : nullptr);
}

} // namespace

// Text that is not UTF-8 makes no system string and is not copied.
void CopyToClipboard(std::string_view text)
{
    const CFRef<CFStringRef> string = MakeCFString(text);
    const CFRef<PasteboardRef> pasteboard = GeneralPasteboard();
    // The string serves only as the UTF-8 test, made before the clear so that refused text leaves
    // the old contents in place. Clearing also makes this process the pasteboard's owner, which
    // adding an item requires.
    if (!string || !pasteboard || PasteboardClear(pasteboard.Get()) != noErr)
        return;
    const CFRef<CFDataRef> data(
        CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()), static_cast<CFIndex>(text.size())));
    // The item identifier is the caller's own choice; it only has to be non-null.
    PasteboardPutItemFlavor(pasteboard.Get(), reinterpret_cast<PasteboardItemID>(1), PlainTextType(), data.Get(),
                            kPasteboardFlavorNoFlags);
}

// The first item's plain text, as a system string, up to its first NUL.
std::string PasteFromClipboard()
{
    const CFRef<PasteboardRef> pasteboard = GeneralPasteboard();
    if (!pasteboard)
        return {};
    // Brings this reference up to date with what other applications have put there since.
    PasteboardSynchronize(pasteboard.Get());
    ItemCount count = 0;
    PasteboardGetItemCount(pasteboard.Get(), &count);
    // Pasteboard items are numbered from 1. Those without plain text are skipped.
    for (CFIndex index = 1; index <= static_cast<CFIndex>(count); ++index) {
        PasteboardItemID item = nullptr;
        CFDataRef flavorData = nullptr;
        if (PasteboardGetItemIdentifier(pasteboard.Get(), index, &item) != noErr ||
            PasteboardCopyItemFlavorData(pasteboard.Get(), item, PlainTextType(), &flavorData) != noErr)
            continue;
        const CFRef<CFDataRef> data(flavorData);
        const std::string_view bytes(reinterpret_cast<const char*>(CFDataGetBytePtr(data.Get())),
                                     static_cast<size_t>(CFDataGetLength(data.Get())));
        // Without a NUL, find gives npos and substr keeps everything; "ab\0cd" gives "ab".
        const CFRef<CFStringRef> string = MakeCFString(bytes.substr(0, bytes.find('\0')));
        // The first item with plain text decides: if its bytes are not UTF-8 the result is empty,
        // and later items are not tried.
        return string ? CFStringToUTF8(string.Get()) : std::string();
    }
    return {};
}

} // namespace qe
