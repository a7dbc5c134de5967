/*
 * Checks the conversions between UTF-8, UTF-16, UTF-32, wide text and file paths on empty, valid
 * and invalid input. UTF8ToUTF16 is tested through both its overloads, since their failures
 * differ: char8_t text raises the utf8 library's own exceptions, plain char text a
 * std::range_error. The casts between char and char8_t are tested apart, because they must pass on
 * bytes that are not UTF-8 at all.
 */
#include "PluginBase/StringUtils.h"

#include <utf8.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

TEST(StringUtils, EmptyStaysEmpty)
{
    EXPECT_EQ(qe::UTF8ToUTF16(std::u8string_view()), u"");
    EXPECT_EQ(qe::UTF8ToUTF16(std::string_view()), u"");
    EXPECT_EQ(qe::UTF16ToUTF8(u""), "");
    EXPECT_EQ(qe::UTF8ToUTF32(""), U"");
    EXPECT_TRUE(qe::StrAsUTF8("").empty()); // gtest cannot print char8_t texts: compare as bools
    EXPECT_EQ(qe::UTF8AsStr(u8""), "");
}

TEST(StringUtils, ConvertsBetweenEncodings)
{
    // Each row holds one text in three encodings. U+1F600 less 0x10000 is 0xF600: its upper ten
    // bits 0x3D give 0xD83D, its lower ten 0x200 give 0xDE00.
    const struct {
        std::u8string utf8;
        std::u16string utf16;
        std::u32string utf32;
    } cases[] = {
        {u8"abc", u"abc", U"abc"},
        {u8"Gr\u00fc\u00dfe", u"Gr\u00fc\u00dfe", U"Gr\u00fc\u00dfe"},
        {u8"\U0001F600", u"\xD83D\xDE00", U"\U0001F600"}, // a surrogate pair
        {u8"\u20ac1", u"\u20ac1", U"\u20ac1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qe::UTF8ToUTF16(c.utf8), c.utf16);
        EXPECT_EQ(qe::UTF8ToUTF16(qe::UTF8AsStrView(c.utf8)), c.utf16);
        EXPECT_EQ(qe::UTF16ToUTF8(c.utf16), qe::UTF8AsStr(c.utf8));
        EXPECT_EQ(qe::UTF8ToUTF32(qe::UTF8AsStr(c.utf8)), c.utf32);
        const std::wstring wide = qe::UTF8ToWide(qe::UTF8AsStr(c.utf8));
        // Wide text holds UTF-16 units where wchar_t has two bytes and whole code points where it
        // has four, so the expected text depends on the platform.
        if constexpr (sizeof(wchar_t) == sizeof(char16_t))
            EXPECT_TRUE(wide == std::wstring(c.utf16.begin(), c.utf16.end()));
        else
            EXPECT_TRUE(wide == std::wstring(c.utf32.begin(), c.utf32.end()));
        EXPECT_EQ(qe::WideToUTF8(wide), qe::UTF8AsStr(c.utf8));
    }
}

TEST(StringUtils, InvalidTextRaisesTheLibraryErrors)
{
    const std::u8string cut = u8"a\xF0\x9F\x98";        // cut inside a four-byte sequence
    const std::u8string badLead = u8"a\xFF";
    const std::u8string surrogate = u8"\xED\xA0\x80";   // U+D800 written as UTF-8
    EXPECT_THROW(qe::UTF8ToUTF16(cut), utf8::not_enough_room);
    EXPECT_THROW(qe::UTF8ToUTF16(badLead), utf8::invalid_utf8);
    // ED A0 80 is well formed as a three-byte sequence, but decodes to 0xD000 + 0x800 = 0xD800, so
    // the code point is refused rather than the bytes.
    EXPECT_THROW(qe::UTF8ToUTF16(surrogate), utf8::invalid_code_point);
    EXPECT_THROW(qe::UTF8ToUTF32(qe::UTF8AsStr(cut)), utf8::not_enough_room);
    EXPECT_THROW(qe::UTF16ToUTF8(u"\xD83D"), utf8::invalid_utf16);
    // A trailing surrogate with no leading one before it; the escape ends at x, which is no hex
    // digit.
    EXPECT_THROW(qe::UTF16ToUTF8(u"\xDE00x"), utf8::invalid_utf16);
    // The ordinary-string forms report every invalid input as a range error.
    for (const std::u8string& bad : {cut, badLead, surrogate}) {
        for (const auto& convert : {std::function<void(std::string_view)>([](auto text) { qe::UTF8ToUTF16(text); }),
                                    std::function<void(std::string_view)>([](auto text) { qe::UTF8ToWide(text); })}) {
            try {
                convert(qe::UTF8AsStrView(bad));
                // Reached only when the conversion did not throw.
                ADD_FAILURE();
            } catch (const std::range_error& e) {
                EXPECT_STREQ(e.what(), "wstring_convert: from_bytes error");
            }
        }
    }
    EXPECT_ANY_THROW(qe::WideToUTF8(std::wstring(1, wchar_t(0xD83D)))); // a lone surrogate
}

TEST(StringUtils, CharacterTypeChangesKeepTheBytes)
{
    const char notUtf8[] = "\xFF\xFE";
    EXPECT_TRUE(qe::StrAsUTF8(notUtf8) == std::u8string(u8"\xFF\xFE"));
    // The explicit length keeps the zero byte and the c after it; a length taken from the
    // terminator would be 2.
    EXPECT_EQ(qe::StrAsUTF8View(std::string_view("ab\0c", 4)).size(), 4u);
    EXPECT_TRUE(qe::StrAsUTF8View("ab") == u8"ab");
    EXPECT_EQ(qe::UTF8AsStrView(u8"x\u00e9"), "x\xC3\xA9");
}

// A path's text does not go through the locale: the program runs in the "C" locale, where a path's
// wstring() cannot convert any character outside ASCII.
TEST(StringUtils, PathsConvertWhateverTheLocale)
{
    // The list holds pointers to literals, and each becomes a string of its own here.
    for (const std::u8string name : {u8"a b", u8"m\u00f6del/\u6a21\u578b", u8"\U0001F600 \u2713.ply"}) {
        const std::filesystem::path path = qe::UTF8ToPath(qe::UTF8AsStrView(name));
        EXPECT_TRUE(path.u8string() == name);
        EXPECT_EQ(qe::PathToUTF8(path), qe::UTF8AsStr(name));
        EXPECT_TRUE(qe::PathToWide(path) == qe::UTF8ToWide(qe::UTF8AsStrView(name)));
    }
}
