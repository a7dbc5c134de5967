/*
 * Resolves font names through the fontconfig lookups of FontLookup.h, for AppKit's font class and
 * for Core Text's descriptors. An AppKit font is looked up when it is made, so it carries the
 * PostScript name of the face found. A descriptor keeps the name it was given, and its file is
 * searched for only when the URL attribute is asked for, by exact PostScript name.
 */
#include "FontLookup.h"
#include "Objects.h"

#include <AppKit/AppKit.hpp>
#include <CoreText/CoreText.h>

using namespace foundation;

namespace {

struct Url final : Object {
    explicit Url(std::string path) : Object(kURLType), mPath(std::move(path)) {}
    std::string mPath;
};

struct FontDescriptor final : Object {
    FontDescriptor(std::string name, CGFloat size) : Object(kFontDescriptorType), mName(std::move(name)), mSize(size) {}
    std::string mName;
    CGFloat mSize;
};

} // namespace

// Takes over the caller's reference to the name without retaining it; the destructor gives it
// back.
NS::Font::Font(String* postScriptName, CGFloat size) : mFontName(postScriptName), mPointSize(size) {}

NS::Font::~Font()
{
    mFontName->release();
}

NS::Font* NS::Font::fontWithName(const String* name, CGFloat size)
{
    // Written as a negation so that NaN is refused along with negative sizes; 0 passes.
    if (!name || !(size >= 0.0))
        return nullptr;
    const std::optional<FontFace> face = FindFontByName(name->utf8String());
    if (!face)
        return nullptr;
    String* postScriptName = String::alloc()->init(face->mPostScriptName.c_str(), UTF8StringEncoding);
    if (!postScriptName)
        return nullptr;
    return (new Font(postScriptName, size))->autorelease();
}

NS::String* NS::Font::fontName() const
{
    return mFontName;
}

CGFloat NS::Font::pointSize() const
{
    return mPointSize;
}

extern "C" {

const CFStringRef kCTFontURLAttribute = CFSTR("NSFontURLAttribute");

CFTypeID CFURLGetTypeID(void) { return kURLType; }

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle)
{
    return url ? MakeString(As<Url>(url)->mPath) : nullptr;
}

CTFontDescriptorRef CTFontDescriptorCreateWithNameAndSize(CFStringRef name, CGFloat size)
{
    return reinterpret_cast<CTFontDescriptorRef>(new FontDescriptor(name ? Utf8(name) : std::string(), size));
}

CFTypeRef CTFontDescriptorCopyAttribute(CTFontDescriptorRef descriptor, CFStringRef attribute)
{
    if (!descriptor || !attribute || Utf8(attribute) != Utf8(kCTFontURLAttribute))
        return nullptr;
    // An alias such as "Courier" is not followed here.
    const std::optional<std::string> file = FindFontFileByPostScriptName(As<FontDescriptor>(descriptor)->mName);
    return file ? new Url(*file) : nullptr;
}

} // extern "C"
