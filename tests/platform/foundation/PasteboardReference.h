#pragma once

// The general pasteboard of the stand-in, as programs use it: a reference to read it, and one that
// cleared it and owns it until it goes, to copy.

#include "CFText.h"

#include <gtest/gtest.h>

#include <ApplicationServices/ApplicationServices.h>

#include <string>

namespace brimlow::test {

constexpr const char* kPlainText = "public.utf8-plain-text";

// A reference to the general pasteboard. It reads the pasteboard as programs do: synchronised first,
// so that it finds what others stored since it last read.
class Reference {
public:
    Reference()
    {
        EXPECT_EQ(PasteboardCreate(kPasteboardClipboard, &mPasteboard), noErr);
        mFlavor = brimlow::test::MakeCFString(kPlainText);
    }
    ~Reference()
    {
        CFRelease(mFlavor);
        CFRelease(mPasteboard);
    }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    ItemCount Count() const
    {
        PasteboardSynchronize(mPasteboard);
        ItemCount count = 0;
        EXPECT_EQ(PasteboardGetItemCount(mPasteboard, &count), noErr);
        return count;
    }

    // The plain text of the item numbered `index`; empty when it has none.
    std::string Text(size_t index) const
    {
        PasteboardSynchronize(mPasteboard);
        CFDataRef data = nullptr;
        const auto item = reinterpret_cast<PasteboardItemID>(index);
        if (PasteboardCopyItemFlavorData(mPasteboard, item, mFlavor, &data) != noErr)
            return {};
        const std::string text(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                               static_cast<size_t>(CFDataGetLength(data)));
        CFRelease(data);
        return text;
    }

    // Clears the pasteboard: this reference owns it from then on, where it succeeds.
    OSStatus Clear() const { return PasteboardClear(mPasteboard); }

    OSStatus Put(size_t index, const std::string& text) const
    {
        const CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                            static_cast<CFIndex>(text.size()));
        const OSStatus status = PasteboardPutItemFlavor(mPasteboard, reinterpret_cast<PasteboardItemID>(index),
                                                        mFlavor, data, kPasteboardFlavorNoFlags);
        CFRelease(data);
        return status;
    }

protected:
    PasteboardRef mPasteboard = nullptr;
    CFStringRef mFlavor = nullptr;
};

// A reference that cleared the pasteboard, and owns it until it goes: a copy.
class Owner : public Reference {
public:
    Owner() { EXPECT_EQ(Clear(), noErr); }
};

} // namespace brimlow::test
