#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <string>
#include <string_view>
#include <utility>

namespace qe {

// Owns one Core Foundation reference: adopts the +1 of a Create or Copy call and releases it.
template <class Ref>
class CFRef {
public:
    explicit CFRef(Ref reference = nullptr) noexcept
        : mRef(reference)
    {
    }
    CFRef(CFRef&& other) noexcept
        : mRef(std::exchange(other.mRef, nullptr))
    {
    }
    CFRef(const CFRef&) = delete;
    CFRef& operator=(const CFRef&) = delete;
    ~CFRef()
    {
        if (mRef != nullptr)
            CFRelease(mRef);
    }

    Ref Get() const noexcept { return mRef; }
    explicit operator bool() const noexcept { return mRef != nullptr; }

private:
    Ref mRef;
};

// A system string of UTF-8 text; empty (null) when the text is not UTF-8.
inline CFRef<CFStringRef> MakeCFString(std::string_view text)
{
    return CFRef<CFStringRef>(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                                                      static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false));
}

// A system string's whole text as UTF-8.
inline std::string CFStringToUTF8(CFStringRef string)
{
    const CFRange all = CFRangeMake(0, CFStringGetLength(string));
    CFIndex size = 0;
    CFStringGetBytes(string, all, kCFStringEncodingUTF8, 0, false, nullptr, 0, &size);
    std::string text(static_cast<size_t>(size), '\0');
    CFStringGetBytes(string, all, kCFStringEncodingUTF8, 0, false, reinterpret_cast<UInt8*>(text.data()), size, &size);
    text.resize(static_cast<size_t>(size));
    return text;
}

} // namespace qe
