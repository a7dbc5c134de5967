#include <AppKit/AppKit.hpp>
#include <CoreText/CoreText.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The file path of the descriptor's font, through its URL attribute; empty when it has none.
std::string FileOf(const char* postScriptName, CGFloat size)
{
    const CFStringRef name = CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(postScriptName),
                                                     CFIndex(std::char_traits<char>::length(postScriptName)),
                                                     kCFStringEncodingUTF8, false);
    const CTFontDescriptorRef descriptor = CTFontDescriptorCreateWithNameAndSize(name, size);
    CFRelease(name);
    const auto url = static_cast<CFURLRef>(CTFontDescriptorCopyAttribute(descriptor, kCTFontURLAttribute));
    CFRelease(descriptor);
    if (!url)
        return {};
    const CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    CFRelease(url);
    std::string text(size_t(CFStringGetLength(path)) * 4, '\0');
    CFIndex bytes = 0;
    CFStringGetBytes(path, CFRangeMake(0, CFStringGetLength(path)), kCFStringEncodingUTF8, 0, false,
                     reinterpret_cast<UInt8*>(text.data()), CFIndex(text.size()), &bytes);
    CFRelease(path);
    text.resize(size_t(bytes));
    return text;
}

class FoundationFonts : public ::testing::Test {
protected:
    void SetUp() override { mPool = NS::AutoreleasePool::alloc()->init(); }
    void TearDown() override { mPool->release(); }

private:
    NS::AutoreleasePool* mPool = nullptr;
};

// A family, full or PostScript name, or a name the system strongly binds to a face, gives that
// face's PostScript name and size; Core Text gives the face's file from the PostScript name.
TEST_F(FoundationFonts, NamesResolveToFacesAndFiles)
{
    const struct {
        const char* name;
        const char* postScriptName;
        const char* file;
    } cases[] = {
        {"DejaVu Sans", "DejaVuSans", "DejaVuSans.ttf"},             // a family
        {"DejaVu Sans Mono Bold", "DejaVuSansMono-Bold", "DejaVuSansMono-Bold.ttf"}, // a full name
        {"DejaVuSerif-Italic", "DejaVuSerif-Italic", "DejaVuSerif-Italic.ttf"},   // a PostScript name
        {"dejavu serif", "DejaVuSerif", "DejaVuSerif.ttf"},          // in any case
        {"Courier", "DejaVuSansMono", "DejaVuSansMono.ttf"},         // the system's monospaced face
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NS::Font* font = NS::Font::fontWithName(NS::String::string(c.name, NS::UTF8StringEncoding), 36);
        ASSERT_NE(font, nullptr);
        EXPECT_STREQ(font->fontName()->utf8String(), c.postScriptName);
        EXPECT_EQ(font->pointSize(), 36);
        const std::string file = FileOf(font->fontName()->utf8String(), font->pointSize());
        EXPECT_EQ(std::filesystem::path(file).filename(), c.file);
        EXPECT_TRUE(std::filesystem::is_regular_file(file));
    }
}

// An unknown name is nil, never a default face; a descriptor of an unknown face has no file.
TEST_F(FoundationFonts, UnknownNamesFindNothing)
{
    for (const char* name : {"NoSuchFontAtAll", "", "DejaVuSans.ttf", "/usr/share/fonts"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(NS::Font::fontWithName(NS::String::string(name, NS::UTF8StringEncoding), 12), nullptr);
    }
    EXPECT_EQ(NS::Font::fontWithName(nullptr, 12), nullptr);
    EXPECT_EQ(FileOf("NoSuchFontAtAll", 12), "");
    // Only the URL attribute is known.
    const CTFontDescriptorRef descriptor = CTFontDescriptorCreateWithNameAndSize(CFSTR("DejaVuSans"), 12);
    EXPECT_EQ(CTFontDescriptorCopyAttribute(descriptor, CFSTR("NSFontNameAttribute")), nullptr);
    CFRelease(descriptor);
}

} // namespace
