#pragma once

// A text on the stand-in's clipboard, as the system's text (format 1), put and taken as a program
// does.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace brimlow::test {

// Empties the clipboard this thread has open and puts `text` on it.
inline void PutText(const std::string& text)
{
    EXPECT_TRUE(EmptyClipboard());
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size());
    std::memcpy(GlobalLock(block), text.data(), text.size());
    GlobalUnlock(block);
    EXPECT_EQ(SetClipboardData(1, block), block);
}

// Copies `text` through the opened clipboard, `meanwhile` run once it is put; answers the close
// (FALSE also where the clipboard cannot be opened).
template <class Meanwhile = void (*)()>
BOOL Copy(const std::string& text, Meanwhile meanwhile = [] {})
{
    if (!OpenClipboard(nullptr))
        return FALSE;
    PutText(text);
    meanwhile();
    return CloseClipboard();
}

// The clipboard's text; none where the clipboard cannot be opened.
inline std::optional<std::string> PastedText()
{
    if (!OpenClipboard(nullptr))
        return std::nullopt;
    std::string text;
    if (HANDLE data = GetClipboardData(1)) {
        const char* bytes = static_cast<const char*>(GlobalLock(data));
        text = bytes == nullptr ? "" : std::string(bytes, GlobalSize(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

} // namespace brimlow::test
