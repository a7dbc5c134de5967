// Stand-in for the system pasteboards (the Pasteboard Manager of the application services): a
// pasteboard holds items, each with data in one or more flavours named by uniform type
// identifiers ("public.utf8-plain-text"). Our own declarations; C++ only.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

typedef int32_t OSStatus;
typedef unsigned long ItemCount;
typedef struct OpaquePasteboardRef* PasteboardRef;
typedef void* PasteboardItemID;
typedef uint32_t PasteboardFlavorFlags;
typedef uint32_t PasteboardSyncFlags;

enum {
    noErr = 0,
    badPasteboardSyncErr = -25130,
    badPasteboardIndexErr = -25131,
    badPasteboardItemErr = -25132,
    badPasteboardFlavorErr = -25133,
    duplicatePasteboardFlavorErr = -25134,
    notPasteboardOwnerErr = -25135
};

enum { kPasteboardFlavorNoFlags = 0 };
enum { kPasteboardModified = 1 << 0, kPasteboardClientIsOwner = 1 << 1 };

// The general pasteboard, the one behind copy and paste.
#define kPasteboardClipboard CFSTR("com.apple.pasteboard.clipboard")

extern "C" {

// A reference to a named pasteboard, released with CFRelease.
// Stand-in: the pasteboard "<name>" lives in "<root>/Pasteboards/<name>.json" (root as for the
// preferences), so that processes share it.
OSStatus PasteboardCreate(CFStringRef name, PasteboardRef* pasteboard);
// Empties the pasteboard and makes the caller its owner, who alone may add flavours.
OSStatus PasteboardClear(PasteboardRef pasteboard);
PasteboardSyncFlags PasteboardSynchronize(PasteboardRef pasteboard);
OSStatus PasteboardGetItemCount(PasteboardRef pasteboard, ItemCount* count);
// Items are counted from 1.
OSStatus PasteboardGetItemIdentifier(PasteboardRef pasteboard, CFIndex index, PasteboardItemID* item);
OSStatus PasteboardPutItemFlavor(PasteboardRef pasteboard, PasteboardItemID item, CFStringRef flavorType,
                                 CFDataRef data, PasteboardFlavorFlags flags);
// The caller owns the data it gets; badPasteboardFlavorErr when the item lacks the flavour.
OSStatus PasteboardCopyItemFlavorData(PasteboardRef pasteboard, PasteboardItemID item, CFStringRef flavorType,
                                      CFDataRef* data);

} // extern "C"
