#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <atomic>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The objects behind Core Foundation references in the stand-in.
namespace foundation {

enum : CFTypeID { kStringType = 7, kDictionaryType = 18, kDataType = 20, kURLType = 29, kFontDescriptorType = 41, kPasteboardType = 100 };

struct Object {
    explicit Object(CFTypeID type)
        : mType(type)
    {
    }
    virtual ~Object() = default;

    const CFTypeID mType;
    std::atomic<long> mReferences{1};
    bool mImmortal = false; // a constant string: freed with its table, never by a release
};

struct String final : Object {
    explicit String(std::u16string units)
        : Object(kStringType)
        , mUnits(std::move(units))
    {
    }
    std::u16string mUnits;
};

// Keys are strings compared by value; keys and values are retained.
struct Dictionary final : Object {
    Dictionary()
        : Object(kDictionaryType)
    {
    }
    ~Dictionary() override;
    std::vector<std::pair<CFStringRef, CFTypeRef>> mEntries;
};

struct Data final : Object {
    explicit Data(std::vector<UInt8> bytes)
        : Object(kDataType)
        , mBytes(std::move(bytes))
    {
    }
    std::vector<UInt8> mBytes;
};

template <class T>
T* As(CFTypeRef reference)
{
    return static_cast<T*>(const_cast<Object*>(static_cast<const Object*>(reference)));
}

// Releases the one reference it owns (the +1 of a Create or Copy call) as it goes, unless handed on
// (release()): an object made while memory may run short is not lost when the shortage unwinds.
struct Releaser {
    void operator()(CFTypeRef object) const { CFRelease(object); }
};
template <class Ref>
using Owned = std::unique_ptr<std::remove_pointer_t<Ref>, Releaser>;

// A string's text as UTF-8 (unpaired surrogates become U+FFFD).
std::string Utf8(CFStringRef string);
// A new string (one reference) from UTF-8; null for invalid UTF-8.
CFStringRef MakeString(std::string_view utf8);

} // namespace foundation
