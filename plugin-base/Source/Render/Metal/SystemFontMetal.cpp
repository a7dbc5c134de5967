#include "PluginBase/AE/Exception.h"
#include "PluginBase/Mac/StringUtilsMac.h"
#include "PluginBase/Misc/PlainFile.h"
#include "PluginBase/Render/Font.h"
#include "PluginBase/Render/Metal/MetalRef.h"
#include "PluginBase/StringUtils.h"

#include <AppKit/AppKit.hpp>
#include <CoreText/CoreText.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>

namespace qe::render {

namespace {

template <class T>
using CFRef = std::unique_ptr<std::remove_pointer_t<T>, decltype(&CFRelease)>;

template <class T>
CFRef<T> AdoptCF(T object)
{
    return CFRef<T>(object, &CFRelease);
}

std::string ToUtf8(CFStringRef string)
{
    const CFIndex length = CFStringGetLength(string);
    CFIndex bytes = 0;
    CFStringGetBytes(string, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, nullptr, 0, &bytes);
    std::string text(size_t(bytes), '\0');
    CFStringGetBytes(string, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false,
                     reinterpret_cast<UInt8*>(text.data()), bytes, nullptr);
    return text;
}

} // namespace

// The application kit resolves the name to a face; Core Text gives the face's file.
std::string FindSystemFontFile(const std::string& name, int32_t size)
{
    const MetalRef<NS::String> nsName = MetalRef<NS::String>::Adopt(Utf8ToNSString(name));
    NS::Font* font = nsName ? NS::Font::fontWithName(nsName.Get(), CGFloat(size)) : nullptr;
    if (!font)
        QE_THROW(512, "Failed to find the system font \"{}\"", name);

    const char* postScriptName = font->fontName()->utf8String();
    const auto cfName = AdoptCF(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(postScriptName),
                                                        CFIndex(std::strlen(postScriptName)), kCFStringEncodingUTF8, false));
    const auto descriptor = AdoptCF(CTFontDescriptorCreateWithNameAndSize(cfName.get(), font->pointSize()));
    const auto url = AdoptCF(static_cast<CFURLRef>(CTFontDescriptorCopyAttribute(descriptor.get(), kCTFontURLAttribute)));
    if (!url)
        QE_THROW(512, "Failed to find the file of the system font \"{}\"", name);
    const auto path = AdoptCF(CFURLCopyFileSystemPath(url.get(), kCFURLPOSIXPathStyle));
    return ToUtf8(path.get());
}

// A font's folder, or one on the way to it, may be open to other users, who may put something else at
// its name: the file is opened once, under the rule for links, and only as a plain file.
std::FILE* OpenFontFile(const std::string& path)
{
    int descriptor = -1;
    if (OpenPlainFile(UTF8ToPath(path), descriptor))
        return nullptr;
    std::FILE* file = ::fdopen(descriptor, "rb");
    if (file == nullptr)
        ::close(descriptor);
    return file;
}

} // namespace qe::render
