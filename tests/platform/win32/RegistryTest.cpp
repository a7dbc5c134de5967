/*
 * Checks the registry calls that open a key, list its values and fetch one by name, using the
 * installed-fonts and font-substitutes keys. The first test opens keys from a table of roots,
 * paths and rights, the second walks the font list by index, and the third reads substitutes by
 * path without holding an open key. They share only the two path constants. The expected names and
 * files must be in the registry that answers the calls.
 */
#include <winreg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr const WCHAR* kFonts = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
constexpr const WCHAR* kSubstitutes = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes";

TEST(Registry, OpensOnlyItsKeysForReading)
{
    // The same path succeeds or is denied by the access asked for alone. The lower-case row shows
    // that paths match without regard to case, and the CurrentVersion row that a parent of a known
    // key is not itself found.
    const struct {
        HKEY root;
        const WCHAR* path;
        REGSAM access;
        LSTATUS status;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, kFonts, KEY_READ, ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, L"software\\microsoft\\windows nt\\currentversion\\fonts", KEY_QUERY_VALUE, ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, kSubstitutes, KEY_READ | KEY_WOW64_64KEY, ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, kFonts, KEY_SET_VALUE, ERROR_ACCESS_DENIED}, // no administrator
        {HKEY_LOCAL_MACHINE, kFonts, KEY_WRITE, ERROR_ACCESS_DENIED},
        {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", KEY_READ, ERROR_FILE_NOT_FOUND},
        {HKEY_LOCAL_MACHINE, L"SOFTWARE\\NoSuchKey", KEY_READ, ERROR_FILE_NOT_FOUND},
        {HKEY_CURRENT_USER, kFonts, KEY_READ, ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.path));
        // Starts as a non-null value, so the null check after a failed open proves that the call
        // cleared it.
        HKEY key = reinterpret_cast<HKEY>(1);
        EXPECT_EQ(RegOpenKeyExW(c.root, c.path, 0, c.access, &key), c.status);
        if (c.status == ERROR_SUCCESS) {
            EXPECT_NE(key, nullptr);
            EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
            EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE) << "closed twice";
        } else {
            EXPECT_EQ(key, nullptr);
        }
    }
}

TEST(Registry, EnumeratesTheInstalledFonts)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFonts, 0, KEY_READ, &key), ERROR_SUCCESS);
    std::vector<std::wstring> names;
    std::wstring courierNewFile;
    // Has no upper bound: only ERROR_NO_MORE_ITEMS or a failed ASSERT ends the loop, so a lasting
    // error must stay fatal here.
    for (DWORD index = 0;; ++index) {
        WCHAR name[256];
        // nameChars goes in as the room in characters and comes out as the name's length, so it is
        // set back to 256 before each further call.
        DWORD nameChars = 256, type = 0, bytes = 0;
        // The size first, then the data.
        LSTATUS status = RegEnumValueW(key, index, name, &nameChars, nullptr, &type, nullptr, &bytes);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        EXPECT_EQ(type, DWORD(REG_SZ));
        std::vector<WCHAR> data(bytes / sizeof(WCHAR));
        // One character short: for "cour.ttf", 9 characters with the null make 18 bytes, 16 are
        // offered, and 18 must come back.
        DWORD small = bytes - 2;
        nameChars = 256;
        EXPECT_EQ(RegEnumValueW(key, index, name, &nameChars, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()),
                                &small),
                  ERROR_MORE_DATA);
        EXPECT_EQ(small, bytes) << "the size needed";
        nameChars = 256;
        ASSERT_EQ(RegEnumValueW(key, index, name, &nameChars, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()),
                                &bytes),
                  ERROR_SUCCESS);
        // The stored size counts the closing null, which the plain pointer assignment to
        // courierNewFile needs to find the end.
        EXPECT_EQ(data.back(), L'\0');
        names.emplace_back(name, nameChars);
        if (names.back() == L"Courier New (TrueType)")
            courierNewFile = data.data();
    }
    EXPECT_EQ(courierNewFile, L"cour.ttf");
    EXPECT_NE(std::find(names.begin(), names.end(), L"DejaVu Sans Bold (TrueType)"), names.end());

    WCHAR tiny[4];
    DWORD tinyChars = 4;
    EXPECT_EQ(RegEnumValueW(key, 0, tiny, &tinyChars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    DWORD chars = 4;
    DWORD reserved = 0;
    // The reserved argument must be a null pointer; even a pointer to zero is refused.
    EXPECT_EQ(RegEnumValueW(key, 0, tiny, &chars, &reserved, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegEnumValueW(key, 0, tiny, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);

    // A key opened without the right to query values cannot list them.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFonts, 0, KEY_ENUMERATE_SUB_KEYS, &key), ERROR_SUCCESS);
    chars = 4;
    // Four characters are still too few for the name, yet denial is expected: rights are checked
    // before room.
    EXPECT_EQ(RegEnumValueW(key, 0, tiny, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST(Registry, GetsValuesByName)
{
    WCHAR data[64] = {};
    DWORD bytes = sizeof(data), type = 0;
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, kSubstitutes, L"courier", RRF_RT_REG_SZ, &type, data, &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(data), L"Courier New");
    // 11 characters and the null, 24 bytes in all.
    EXPECT_EQ(bytes, sizeof(L"Courier New"));
    EXPECT_EQ(type, DWORD(REG_SZ));

    // Room and bytes both count bytes. Too little room reports the size needed, 12 for "Arial",
    // while the other failures leave the 64 passed in untouched.
    const struct {
        const WCHAR* key;
        const WCHAR* value;
        DWORD flags;
        DWORD room;
        LSTATUS status;
        DWORD bytes; // after the call
    } cases[] = {
        {kSubstitutes, L"Helvetica", RRF_RT_ANY, 64, ERROR_SUCCESS, sizeof(L"Arial")},
        {kSubstitutes, L"Helvetica", RRF_RT_REG_SZ, 4, ERROR_MORE_DATA, sizeof(L"Arial")},
        {kSubstitutes, L"NoSuchFace", RRF_RT_REG_SZ, 64, ERROR_FILE_NOT_FOUND, 64},
        {kSubstitutes, L"Helvetica", 0x00000010 /* REG_DWORD only */, 64, ERROR_UNSUPPORTED_TYPE, 64},
        {kSubstitutes, L"Helvetica", 0, 64, ERROR_INVALID_PARAMETER, 64},
        {L"SOFTWARE\\NoSuchKey", L"Helvetica", RRF_RT_REG_SZ, 64, ERROR_FILE_NOT_FOUND, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", room " << c.room);
        DWORD size = c.room;
        EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, c.key, c.value, c.flags, nullptr, data, &size), c.status);
        EXPECT_EQ(size, c.bytes);
    }
    // No data buffer: the size only.
    DWORD size = 0;
    // With no buffer, a size of 0 going in is no error; 32 bytes come back for 15 characters and
    // the null.
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, kSubstitutes, L"Times", RRF_RT_REG_SZ, nullptr, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof(L"Times New Roman"));
}

} // namespace
