/*
 * Implements the Core Foundation calls for strings, dictionaries and data over the
 * reference-counted types of Objects.h. A Create call hands out an object with one reference,
 * CFRetain and CFRelease move the count, and the release that reaches zero deletes the object
 * unless it is immortal. Strings are held as UTF-16, so text is converted on the way in and out,
 * and lengths count UTF-16 units. Constant strings come from a locked table that owns them and
 * hands out the same object for the same text.
 */
#include "Objects.h"

#include <utf8.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace foundation {

// Gives back the references that CFDictionarySetValue took on each key and value.
Dictionary::~Dictionary()
{
    for (const auto& [key, value] : mEntries) {
        CFRelease(key);
        CFRelease(value);
    }
}

std::string Utf8(CFStringRef string)
{
    std::string text;
    const std::u16string& units = As<String>(string)->mUnits;
    utf8::unchecked::utf16to8(units.begin(), units.end(), std::back_inserter(text));
    return text;
}

// The text is checked before conversion, since utf8to16 throws on invalid input.
CFStringRef MakeString(std::string_view utf8)
{
    if (!utf8::is_valid(utf8.begin(), utf8.end()))
        return nullptr;
    return reinterpret_cast<CFStringRef>(new String(utf8::utf8to16(utf8)));
}

} // namespace foundation

using namespace foundation;

namespace {

// The constant strings (CFSTR): one immortal object per text, as the compiler's constants are,
// which lie in the image of the library that uses them. The table goes when the library is
// unloaded or the program ends, so an unloaded library leaves none behind.
class ConstantStrings {
public:
    ConstantStrings() = default;
    ~ConstantStrings()
    {
        // Deleted directly, whatever the count says: releases never free an immortal string.
        for (const auto& [text, string] : mStrings)
            delete As<Object>(string);
    }
    ConstantStrings(const ConstantStrings&) = delete;
    ConstantStrings& operator=(const ConstantStrings&) = delete;

    CFStringRef Get(const char* text)
    {
        const std::lock_guard guard(mLock);
        // One lookup serves both cases: a new text gets a null slot that is filled below, a known
        // one its existing object. The lock is held until the slot is filled, so no other thread
        // sees the null.
        auto [found, added] = mStrings.try_emplace(text, nullptr);
        if (added) {
            found->second = MakeString(text);
            As<Object>(found->second)->mImmortal = true;
        }
        return found->second;
    }

private:
    std::mutex mLock;
    std::unordered_map<std::string, CFStringRef> mStrings;
};

ConstantStrings& TheConstantStrings()
{
    // Built by the first call, whichever it is.
    static ConstantStrings strings;
    return strings;
}

// Made before every other static object of the library, and so destroyed after all of them: the
// constants stay valid while the others are destroyed.
__attribute__((constructor(101))) void MakeConstantStringsFirst()
{
    TheConstantStrings();
}

} // namespace

extern "C" {

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0};

CFTypeRef CFRetain(CFTypeRef object)
{
    ++As<Object>(object)->mReferences;
    return object;
}

void CFRelease(CFTypeRef object)
{
    Object* target = As<Object>(object);
    // The decrement and the test use one atomic result, so of several threads releasing at once
    // only one sees zero. A constant string may reach zero or go below it and stays alive.
    if (--target->mReferences == 0 && !target->mImmortal)
        delete target;
}

CFTypeID CFGetTypeID(CFTypeRef object) { return As<Object>(object)->mType; }

CFTypeID CFStringGetTypeID(void) { return kStringType; }
CFTypeID CFDictionaryGetTypeID(void) { return kDictionaryType; }
CFTypeID CFDataGetTypeID(void) { return kDataType; }

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex byteCount, CFStringEncoding encoding,
                                    Boolean)
{
    // UTF-8 is the only encoding taken; others give null, as does a negative count, which would
    // turn into a huge size in the cast below.
    if (encoding != kCFStringEncodingUTF8 || byteCount < 0)
        return nullptr;
    return MakeString(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(byteCount)));
}

// Counts UTF-16 units, not characters: an emoji outside the basic plane counts as 2.
CFIndex CFStringGetLength(CFStringRef string) { return static_cast<CFIndex>(As<String>(string)->mUnits.size()); }

// Converts whole characters while they fit; a surrogate pair is one character of two units.
CFIndex CFStringGetBytes(CFStringRef string, CFRange range, CFStringEncoding encoding, UInt8 lossByte, Boolean,
                         UInt8* buffer, CFIndex maxBufferLength, CFIndex* usedBufferLength)
{
    const std::u16string& units = As<String>(string)->mUnits;
    CFIndex converted = 0;
    CFIndex used = 0;
    // Another encoding or a range that does not lie within the string converts nothing: the result
    // and the used length are both 0.
    if (encoding == kCFStringEncodingUTF8 && range.location >= 0 && range.length >= 0 &&
        static_cast<size_t>(range.location + range.length) <= units.size()) {
        const char16_t* unit = units.data() + range.location;
        const char16_t* end = unit + range.length;
        while (unit < end) {
            uint32_t codePoint = *unit;
            CFIndex count = 1;
            // A lead surrogate pairs only with a trail inside the range; a range that ends between
            // the two treats the lead as unpaired.
            if (utf8::internal::is_lead_surrogate(codePoint) && unit + 1 < end &&
                utf8::internal::is_trail_surrogate(unit[1])) {
                // The offset removes both surrogate bases and adds 0x10000, in wrapping 32-bit
                // arithmetic: 0xD83D and 0xDE00 give 0x1F600, which takes four bytes in UTF-8.
                codePoint = (codePoint << 10) + unit[1] + utf8::internal::SURROGATE_OFFSET;
                count = 2;
            } else if (utf8::internal::is_surrogate(codePoint)) {
                // Without a loss byte, conversion stops at an unpaired surrogate, and the result
                // tells the caller how many units came before it.
                if (lossByte == 0)
                    break;
                codePoint = lossByte;
            }
            char bytes[4];
            const CFIndex size = utf8::unchecked::append(codePoint, bytes) - bytes;
            // A null buffer only measures: `used` grows past maxBufferLength unchecked, giving the
            // size to allocate.
            if (buffer != nullptr) {
                // Stops before a character that would be cut. "aé" into 2 bytes writes "a" alone,
                // as 1 + 2 exceeds 2, and answers 1 unit converted and 1 byte used.
                if (used + size > maxBufferLength)
                    break;
                std::memcpy(buffer + used, bytes, static_cast<size_t>(size));
            }
            used += size;
            converted += count;
            unit += count;
        }
    }
    if (usedBufferLength != nullptr)
        *usedBufferLength = used;
    return converted;
}

CFStringRef __CFStringMakeConstantString(const char* text)
{
    return TheConstantStrings().Get(text);
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex, const CFDictionaryKeyCallBacks*,
                                                 const CFDictionaryValueCallBacks*)
{
    return reinterpret_cast<CFMutableDictionaryRef>(new Dictionary());
}

namespace {

// A linear search by text, so two distinct string objects with equal units are the same key. Keys
// must be strings, as the cast is not checked.
auto FindKey(Dictionary& dictionary, const void* key)
{
    const std::u16string& wanted = As<String>(key)->mUnits;
    return std::find_if(dictionary.mEntries.begin(), dictionary.mEntries.end(),
                        [&](const auto& entry) { return As<String>(entry.first)->mUnits == wanted; });
}

} // namespace

void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key, const void* value)
{
    Dictionary& target = *As<Dictionary>(dictionary);
    if (const auto found = FindKey(target, key); found != target.mEntries.end()) {
        // Retained before the old value is released: when both are the same object and the
        // dictionary holds its last reference, the other order would free it. The entry keeps its
        // first key object.
        CFRetain(value);
        CFRelease(found->second);
        found->second = value;
        return;
    }
    // Retained once the entry is made: an entry that cannot be made for want of memory leaves the
    // key and the value with their callers' references alone.
    target.mEntries.emplace_back(static_cast<CFStringRef>(key), value);
    CFRetain(key);
    CFRetain(value);
}

const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key)
{
    Dictionary& target = *As<Dictionary>(dictionary);
    const auto found = FindKey(target, key);
    // The value is lent, not retained: a caller that keeps it beyond the entry's life must retain
    // it.
    return found == target.mEntries.end() ? nullptr : found->second;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary)
{
    return static_cast<CFIndex>(As<Dictionary>(dictionary)->mEntries.size());
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef dictionary, const void** keys, const void** values)
{
    size_t i = 0;
    // Both arrays follow the order in which keys were first set, so equal indexes match. Each
    // array given needs room for CFDictionaryGetCount entries; a null one is skipped.
    for (const auto& [key, value] : As<Dictionary>(dictionary)->mEntries) {
        if (keys != nullptr)
            keys[i] = key;
        if (values != nullptr)
            values[i] = value;
        ++i;
    }
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length)
{
    // Copies the bytes, so the caller's buffer may go afterwards.
    return reinterpret_cast<CFDataRef>(new Data(std::vector<UInt8>(bytes, bytes + length)));
}

CFIndex CFDataGetLength(CFDataRef data) { return static_cast<CFIndex>(As<Data>(data)->mBytes.size()); }

// Points into the object itself and is valid only while the data lives.
const UInt8* CFDataGetBytePtr(CFDataRef data) { return As<Data>(data)->mBytes.data(); }

} // extern "C"
