// The registry of the stand-in: read-only keys of the local machine, made from what the stand-in
// has installed. Handles are checked: a closed or unknown handle is ERROR_INVALID_HANDLE.
#include "InstalledFonts.h"

#include <winreg.h>

#include "WideText.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Values = std::vector<std::pair<std::wstring, std::wstring>>; // name, REG_SZ data

// Matched whole against the path below HKEY_LOCAL_MACHINE, so a leading or trailing backslash
// makes the key unknown.
constexpr std::wstring_view kFontsKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
constexpr std::wstring_view kFontSubstitutesKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes";

// What an HKEY given out here points to. mValues leads to a static table that outlives the handle,
// so closing a key frees only this record.
struct OpenKey {
    const Values* mValues;
    REGSAM mAccess;
};

// A handle is valid while its address is in mOpen. The lookup compares addresses without reading
// through them, so a closed or unknown handle can be tested without touching its memory.
struct Handles {
    std::mutex mMutex;
    std::set<const OpenKey*> mOpen;
};

Handles& GetHandles()
{
    static Handles handles;
    return handles;
}

// Folds only a to z: "ARIAL" matches "Arial", but accented letters must match exactly. The sizes
// are compared first because std::equal reads as many elements of b as a has.
bool SameName(std::wstring_view a, std::wstring_view b)
{
    const auto fold = [](wchar_t c) { return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](wchar_t x, wchar_t y) {
               return fold(x) == fold(y);
           });
}

// Filled on the first call and unchanged after, which keeps each value's index steady through an
// enumeration and the pointers in OpenKey valid.
const Values& FontValues()
{
    static const Values values = [] {
        Values fonts;
        for (const win32::InstalledFont& font : win32::InstalledFonts())
            fonts.emplace_back(font.mValueName, win32::WideFromUtf8(font.mFileName));
        return fonts;
    }();
    return values;
}

const Values& FontSubstituteValues()
{
    static const Values values = {
        {L"Courier", L"Courier New"}, {L"Helvetica", L"Arial"}, {L"Times", L"Times New Roman"}};
    return values;
}

const Values* FindKey(HKEY root, std::wstring_view path)
{
    if (root != HKEY_LOCAL_MACHINE)
        return nullptr;
    if (SameName(path, kFontsKey))
        return &FontValues();
    if (SameName(path, kFontSubstitutesKey))
        return &FontSubstituteValues();
    return nullptr;
}

// The open key behind a handle this stand-in gave, under the handles' lock.
const OpenKey* Find(HKEY key)
{
    Handles& handles = GetHandles();
    std::lock_guard lock(handles.mMutex);
    const auto* open = reinterpret_cast<const OpenKey*>(key);
    return handles.mOpen.count(open) ? open : nullptr;
}

// Copies `text` with its NUL into `data` as REG_SZ, or only reports the size.
LSTATUS CopyString(const std::wstring& text, LPDWORD type, void* data, LPDWORD dataBytes)
{
    // In bytes, with the NUL: "Arial" needs (5 + 1) * 4 = 24 where wchar_t has 4 bytes.
    const DWORD needed = DWORD((text.size() + 1) * sizeof(wchar_t));
    if (type)
        *type = REG_SZ;
    if (data && !dataBytes)
        return ERROR_INVALID_PARAMETER;
    if (!dataBytes)
        return ERROR_SUCCESS;
    // Saved before it is overwritten, so that a caller whose buffer is too small still learns the
    // size: with 20 bytes for "Arial", *dataBytes becomes 24, nothing is copied and
    // ERROR_MORE_DATA is returned.
    const DWORD room = *dataBytes;
    *dataBytes = needed;
    if (!data)
        return ERROR_SUCCESS;
    if (room < needed)
        return ERROR_MORE_DATA;
    std::memcpy(data, text.c_str(), needed);
    return ERROR_SUCCESS;
}

} // namespace

extern "C" LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result)
{
    if (!result || options != 0)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (key != HKEY_LOCAL_MACHINE && key != HKEY_CURRENT_USER && !Find(key))
        return ERROR_INVALID_HANDLE;
    if (key != HKEY_LOCAL_MACHINE && key != HKEY_CURRENT_USER)
        return ERROR_FILE_NOT_FOUND; // the stand-in's keys have no subkeys
    const Values* values = FindKey(key, subKey ? std::wstring_view(subKey) : std::wstring_view());
    if (!values)
        return ERROR_FILE_NOT_FOUND;
    // Rights beyond reading are refused: KEY_WRITE (0x20006) leaves 0x6 after the mask. Tested
    // after the lookup, so a missing key is ERROR_FILE_NOT_FOUND whatever the rights.
    if (desired & ~REGSAM(KEY_READ | KEY_WOW64_64KEY | KEY_WOW64_32KEY))
        return ERROR_ACCESS_DENIED;
    auto* open = new OpenKey{values, desired};
    Handles& handles = GetHandles();
    std::lock_guard lock(handles.mMutex);
    handles.mOpen.insert(open);
    *result = reinterpret_cast<HKEY>(open);
    return ERROR_SUCCESS;
}

extern "C" LSTATUS RegCloseKey(HKEY key)
{
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER)
        return ERROR_SUCCESS;
    Handles& handles = GetHandles();
    std::lock_guard lock(handles.mMutex);
    const auto* open = reinterpret_cast<const OpenKey*>(key);
    // Erasing tells whether the handle was open, so delete runs only on a record that
    // RegOpenKeyExW allocated and put in the set.
    if (!handles.mOpen.erase(open))
        return ERROR_INVALID_HANDLE;
    delete open;
    return ERROR_SUCCESS;
}

extern "C" LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved,
                                 LPDWORD type, LPBYTE data, LPDWORD dataBytes)
{
    const OpenKey* open = Find(key);
    if (!open)
        return ERROR_INVALID_HANDLE;
    if (!name || !nameChars || reserved)
        return ERROR_INVALID_PARAMETER;
    if (!(open->mAccess & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    if (index >= open->mValues->size())
        return ERROR_NO_MORE_ITEMS;
    const auto& [valueName, text] = (*open->mValues)[index];
    // The NUL needs room too: "Courier" has 7 characters, so *nameChars must be at least 8.
    if (*nameChars <= valueName.size())
        return ERROR_MORE_DATA;
    std::copy(valueName.begin(), valueName.end(), name);
    name[valueName.size()] = L'\0';
    *nameChars = DWORD(valueName.size());
    // By now the name is written and *nameChars holds its length, even if the data buffer proves
    // too small. A caller trying again must first set *nameChars back to its buffer's size.
    return CopyString(text, type, data, dataBytes);
}

extern "C" LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD type, PVOID data,
                                LPDWORD dataBytes)
{
    if ((flags & RRF_RT_ANY) == 0)
        return ERROR_INVALID_PARAMETER;
    HKEY opened = key;
    if (subKey && *subKey) {
        if (const LSTATUS status = RegOpenKeyExW(key, subKey, 0, KEY_QUERY_VALUE, &opened); status != ERROR_SUCCESS)
            return status;
    }
    if (opened == HKEY_LOCAL_MACHINE || opened == HKEY_CURRENT_USER)
        return ERROR_FILE_NOT_FOUND; // the roots hold no values
    const OpenKey* open = Find(opened);
    // ERROR_FILE_NOT_FOUND here means a readable key not yet searched. The loop runs only in that
    // state, so a null `open` is not dereferenced.
    LSTATUS status = !open ? ERROR_INVALID_HANDLE : !(open->mAccess & KEY_QUERY_VALUE) ? ERROR_ACCESS_DENIED
                                                                                 : ERROR_FILE_NOT_FOUND;
    const std::wstring_view wanted = value ? std::wstring_view(value) : std::wstring_view();
    for (size_t i = 0; status == ERROR_FILE_NOT_FOUND && i < open->mValues->size(); ++i) {
        const auto& [valueName, text] = (*open->mValues)[i];
        if (!SameName(valueName, wanted))
            continue;
        status = (flags & RRF_RT_REG_SZ) ? CopyString(text, type, data, dataBytes) : ERROR_UNSUPPORTED_TYPE;
        break;
    }
    // Closes only the key opened above for subKey; the caller's own handle stays open.
    if (opened != key)
        RegCloseKey(opened);
    return status;
}
