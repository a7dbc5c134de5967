#include "PluginBase/DrawInfo.h"
#include "PluginBase/Render/DeviceCaches.h"
#include "PluginBase/Render/Font.h"
#include "PluginBase/StringUtils.h"
#include "PluginBase/RenderUtils/ShaderErrorOverlay.h"
#include "plugin-base/Render/GpuRenderTest.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <latch>
#include <stdexcept>
#include <thread>

namespace {

using namespace qe::render;
using brimlow::test::GpuRenderTest;

class FontTest : public GpuRenderTest {
protected:
    qe::UniquePtr<Font> MakeFont(const std::string& name, int32_t size, int32_t atlasSize) const
    {
        Device::Context& context = GetDevice().GetCurrentThreadContext();
        return GetDevice().CreateSystemFont(*context.mResourceHeap, *context.mSamplerHeap, name, size, atlasSize);
    }

    // A render target of `width` x `height` cleared to opaque black by the first pass drawn into it.
    struct Target {
        qe::UniquePtr<Texture> mTexture;
        qe::UniquePtr<DescriptorRange> mView;
        RenderPassDescription mPass;
    };
    Target MakeTarget(int32_t width, int32_t height) const
    {
        Device::Context& context = GetDevice().GetCurrentThreadContext();
        TextureDescription description;
        description.mFormat = Format::R8G8B8A8_UNORM;
        description.mWidth = width;
        description.mHeight = height;
        description.mFlags = TextureFlags::RenderTarget;
        Target target{GetDevice().CreateTexture("Target", description, ResourceHeapType::Default, TextureState::RenderTarget),
                      context.mRenderTargetHeap->GetDescriptorRange(1), {}};
        GetDevice().CreateRenderTargetView(*target.mView, 0, *target.mTexture);
        target.mPass.mRenderTargets.mNumColorTargets = 1;
        target.mPass.mRenderTargets.mColorTargets[0] = {Format::R8G8B8A8_UNORM, LoadAction::Clear, {0.0, 0.0, 0.0, 1.0}};
        target.mPass.mWidth = width;
        target.mPass.mHeight = height;
        target.mPass.mColorAttachments = target.mView.get();
        return target;
    }

    qe::UniquePtr<CommandList> MakeList() const
    {
        Device::Context& context = GetDevice().GetCurrentThreadContext();
        qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("Text");
        list->SetDescriptorHeaps(*context.mResourceHeap, context.mSamplerHeap.get());
        return list;
    }

    // Records the copy of the target into a readback buffer at the end of `list`.
    qe::UniquePtr<Buffer> RecordReadback(CommandList& list, Texture& target) const
    {
        const Footprint footprint = target.GetCopyableFootprint({});
        qe::UniquePtr<Buffer> readback = GetDevice().CreateBuffer("Readback", footprint.mTotalSize,
                                                                  ResourceHeapType::Readback, BufferState::CopyDest,
                                                                  BufferFlags::None);
        qe::UniquePtr<CopyCommandEncoder> copy = list.CreateCopyCommandEncoder();
        copy->TextureTransitionBarrier(target, TextureState::CopySource);
        copy->CopyToBufferFromTexture(*readback, 0, target, {});
        copy->EndEncoding();
        return readback;
    }

    // The RGBA texels of a read-back target in tight rows (the back ends pad rows differently).
    static std::vector<unsigned char> TightTexels(Buffer& readback, const Texture& target)
    {
        const Footprint footprint = target.GetCopyableFootprint({});
        const std::vector<unsigned char> padded = Read(readback, size_t(footprint.mTotalSize));
        const size_t row = size_t(footprint.mWidth) * 4;
        std::vector<unsigned char> texels(row * size_t(footprint.mHeight));
        for (size_t y = 0; y < size_t(footprint.mHeight); ++y)
            std::memcpy(&texels[y * row], &padded[y * size_t(footprint.mRowPitch)], row);
        return texels;
    }

    // Draws `text` in white at (x, y) onto opaque black and returns the RGBA texels (tight rows).
    std::vector<unsigned char> Draw(Font& font, const std::string& text, int32_t width, int32_t height, int32_t x,
                                    int32_t y, int32_t maxWidth = 0) const
    {
        Target target = MakeTarget(width, height);
        qe::UniquePtr<CommandList> list = MakeList();
        font.DrawString(*list, target.mPass, text, x, y, kWhite, maxWidth);
        qe::UniquePtr<Buffer> readback = RecordReadback(*list, *target.mTexture);
        GetQueue().ExecuteAndWait(*list);
        return TightTexels(*readback, *target.mTexture);
    }

    // The top-left corner of every quad that DrawString writes for `text`, in the text's order.
    std::vector<std::pair<float, float>> DrawnCorners(Font& font, const std::string& text, int32_t x, int32_t y,
                                                      int32_t maxWidth) const
    {
        Target target = MakeTarget(64, 64);
        qe::UniquePtr<CommandList> list = MakeList();
        font.DrawString(*list, target.mPass, text, x, y, kWhite, maxWidth);
        std::vector<std::pair<float, float>> corners;
        const auto* vertices = static_cast<const float*>(font.GetVertexBuffer()->Map(0, 0));
        const int32_t floatsPerVertex = Font::kVertexSize / 4;
        for (int32_t quad = 0; quad < font.GetUsedVertexCount() / 4; ++quad)
            corners.emplace_back(vertices[quad * 4 * floatsPerVertex], vertices[quad * 4 * floatsPerVertex + 1]);
        font.GetVertexBuffer()->Unmap();
        GetQueue().ExecuteAndWait(*list);
        return corners;
    }

    static constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// Widths of words and whitespace runs are FreeType's own advances plus its kerning within a run.
TEST_F(FontTest, BlocksFollowFreeTypeMetrics)
{
    qe::UniquePtr<Font> font = MakeFont("DejaVu Sans", 32, 256);
    ASSERT_TRUE(font->HasKerning());
    FT_Face face = font->GetFace();
    const auto advance = [&](char32_t c) {
        EXPECT_EQ(FT_Load_Char(face, c, FT_LOAD_DEFAULT), 0);
        return int32_t(face->glyph->advance.x >> 6);
    };
    const auto kerning = [&](char32_t left, char32_t right) {
        FT_Vector delta{};
        FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right), FT_KERNING_DEFAULT, &delta);
        return int32_t(delta.x >> 6);
    };
    ASSERT_NE(kerning(U'A', U'V'), 0) << "the fixture needs a kerned pair";

    const std::u32string text = U"AV \tTo\n\nA";
    const std::vector<Font::TextBlock> blocks = font->GetBlocks(text);
    ASSERT_EQ(blocks.size(), 5u);
    const struct {
        Font::BlockType type;
        size_t start, length;
        int32_t width;
    } expected[] = {
        {Font::BlockType::Word, 0, 2, advance(U'A') + kerning(U'A', U'V') + advance(U'V')},
        {Font::BlockType::Whitespace, 2, 2, advance(U' ') + kerning(U' ', U'\t') + advance(U'\t')},
        {Font::BlockType::Word, 4, 2, advance(U'T') + kerning(U'T', U'o') + advance(U'o')},
        {Font::BlockType::LineBreak, 6, 2, 0},
        {Font::BlockType::Word, 8, 1, advance(U'A')},
    };
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(blocks[i].mType, expected[i].type);
        EXPECT_EQ(blocks[i].mStart, expected[i].start);
        EXPECT_EQ(blocks[i].mLength, expected[i].length);
        EXPECT_EQ(blocks[i].mWidth, expected[i].width);
    }
    // Kerning never crosses a block: a space resets the previous glyph.
    int32_t pairKerning = -1;
    font->GetCharInfo(U'V', 0, &pairKerning);
    EXPECT_EQ(pairKerning, 0);
    EXPECT_EQ(font->GetLineHeight(), int32_t(face->size->metrics.height >> 6));
    EXPECT_EQ(font->GetTextInfo(text).mGlyphs, 8);
}

// Measured and drawn alike: with a maximum width, a word that would end past it starts the next
// line, the whitespace before it staying on the earlier line; a word wider than the maximum moves
// even from the start of a line, never broken; line breaks start lines at x again.
TEST_F(FontTest, WrappingMovesWholeWordsToTheNextLine)
{
    qe::UniquePtr<Font> font = MakeFont("Courier", 20, 256);
    ASSERT_FALSE(font->HasKerning()) << "the expected columns assume no kerning";
    const int32_t advance = font->GetCharInfo(U'a', 0, nullptr).mAdvance; // monospaced
    const int32_t w = 3 * advance;                                        // every word: 3 letters
    const int32_t space = font->GetBlocks(U" ")[0].mWidth;
    ASSERT_EQ(space, advance);
    const struct {
        const char* text;
        int32_t maxWidth;
        int32_t lines;
        int32_t width;
        std::vector<std::pair<int32_t, int32_t>> words; // line and first column of each word
    } cases[] = {
        {"abc abc abc", 0, 1, 3 * w + 2 * space, {{0, 0}, {0, 4}, {0, 8}}},        // no wrapping below 1
        {"abc abc abc", 2 * w + space, 2, 2 * w + 2 * space, {{0, 0}, {0, 4}, {1, 0}}}, // the space stays
        {"abc abc abc", w - 1, 4, w + space, {{1, 0}, {2, 0}, {3, 0}}},           // line 1 left empty
        {"abc\n\nabc", 0, 3, w, {{0, 0}, {2, 0}}},
        {"", 0, 0, 0, {}},
    };
    const int32_t x = 5, y = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Font::TextExtent extent = font->MeasureText(c.text, c.maxWidth);
        EXPECT_EQ(extent.mLines, c.lines);
        EXPECT_EQ(extent.mWidth, c.width);

        const std::vector<std::pair<float, float>> drawn = DrawnCorners(*font, c.text, x, y, c.maxWidth);
        std::vector<std::pair<float, float>> expected; // the glyphs' bearings are known once drawn
        for (const auto& [line, column] : c.words) {
            for (int32_t i = 0; i < 3; ++i) {
                const Font::CharTexturingInfo& glyph = font->GetCharInfo(U"abc"[i], 0, nullptr).mTexturingInfo;
                expected.emplace_back(float(x + (column + i) * advance + glyph.mLeft),
                                      float(y + line * font->GetLineHeight() - glyph.mTop));
            }
        }
        EXPECT_EQ(drawn, expected);
    }
}

TEST_F(FontTest, UploaderPacksGlyphsInShelvesWithBorders)
{
    const Footprint footprint = MakeFootprint(64, 64, Format::R8G8B8A8_UNORM, 0);
    Font::TextureUploader uploader(GetDevice(), footprint, 3, 64, 64);
    std::vector<uint8_t> bitmap(20 * 30, 200);
    Font::CharTexturingInfo info;
    ASSERT_TRUE(uploader.AddChar(2, 25, 20, 30, 20, bitmap.data(), info));
    EXPECT_EQ(info.mLeftU, 1.0f / 64);
    EXPECT_EQ(info.mRightU, 21.0f / 64);
    EXPECT_EQ(info.mTopV, 1.0f / 64);
    EXPECT_EQ(info.mBottomV, 31.0f / 64);
    EXPECT_EQ(info.mSlice, 3.0f);
    const auto texel = [&](int x, int y) {
        const uint8_t* t = &uploader.GetStagingBytes()[size_t(y) * footprint.mRowPitch + size_t(x) * 4];
        return std::array<int, 4>{t[0], t[1], t[2], t[3]};
    };
    EXPECT_EQ(texel(1, 1), (std::array<int, 4>{255, 255, 255, 200}));
    EXPECT_EQ(texel(20, 30), (std::array<int, 4>{255, 255, 255, 200}));
    EXPECT_EQ(texel(0, 0), (std::array<int, 4>{255, 255, 255, 0}));  // border
    EXPECT_EQ(texel(21, 31), (std::array<int, 4>{255, 255, 255, 0})); // border
    EXPECT_EQ(texel(22, 0), (std::array<int, 4>{0, 0, 0, 0}));        // untouched

    // A 0 x 0 glyph takes a 2 x 2 box; a glyph crossing the right edge starts a new shelf under the
    // tallest glyph; one that fits nowhere is refused and changes nothing.
    ASSERT_TRUE(uploader.AddChar(0, 0, 0, 0, 0, nullptr, info));
    EXPECT_EQ(info.mLeftU, info.mRightU);
    EXPECT_EQ(info.mLeftU, 23.0f / 64);
    std::vector<uint8_t> wide(40 * 4, 255);
    ASSERT_TRUE(uploader.AddChar(0, 0, 40, 4, 40, wide.data(), info));
    EXPECT_EQ(info.mLeftU, 1.0f / 64);
    EXPECT_EQ(info.mTopV, 33.0f / 64);
    const std::vector<uint8_t> before = uploader.GetStagingBytes();
    EXPECT_FALSE(uploader.AddChar(0, 0, 40, 30, 40, std::vector<uint8_t>(40 * 30).data(), info));
    EXPECT_FALSE(uploader.AddChar(0, 0, 63, 1, 63, std::vector<uint8_t>(63).data(), info));
    EXPECT_EQ(uploader.GetStagingBytes(), before);
}

// The drawn coverage lies where the atlas places the glyph, and nowhere else.
TEST_F(FontTest, DrawnCoverageLiesWhereTheLayoutPutsTheGlyph)
{
    qe::UniquePtr<Font> font = MakeFont("Courier", 32, 256);
    const int32_t x = 10, y = 40;
    const std::vector<unsigned char> texels = Draw(*font, "H", 64, 64, x, y);
    const Font::CharTexturingInfo& glyph = font->GetCharInfo(U'H', 0, nullptr).mTexturingInfo;
    ASSERT_GT(glyph.mWidth, 4);
    const int32_t x0 = x + glyph.mLeft, y0 = y - glyph.mTop;
    int inside = 0, outside = 0;
    for (int32_t row = 0; row < 64; ++row)
        for (int32_t column = 0; column < 64; ++column) {
            const unsigned char red = texels[size_t(row * 64 + column) * 4];
            const bool in = column >= x0 && column < x0 + glyph.mWidth && row >= y0 && row < y0 + glyph.mHeight;
            (in ? inside : outside) += red > 128;
            EXPECT_EQ(texels[size_t(row * 64 + column) * 4 + 3], 255);
        }
    EXPECT_GT(inside, 30);
    EXPECT_EQ(outside, 0);
    // "H": both stems are lit over the whole glyph height, the middle column between them is not.
    const auto red = [&](int32_t column, int32_t row) { return texels[size_t(row * 64 + column) * 4]; };
    EXPECT_GT(red(x0 + 1, y0 + 1), 128);
    EXPECT_GT(red(x0 + glyph.mWidth - 2, y0 + glyph.mHeight - 2), 128);
    EXPECT_LT(red(x0 + glyph.mWidth / 2, y0 + 2), 64);
}

TEST_F(FontTest, AtlasGrowsBySlicesAndKeepsEarlierGlyphs)
{
    qe::UniquePtr<Font> font = MakeFont("Courier", 24, 48);
    EXPECT_EQ(font->GetAtlas().GetDescription().mDepthOrArraySize, 1);
    Draw(*font, "AB", 48, 48, 4, 30);
    const Font::CharTexturingInfo first = font->GetCharInfo(U'A', 0, nullptr).mTexturingInfo;
    EXPECT_EQ(first.mSlice, 0.0f);
    const std::vector<unsigned char> texels = Draw(*font, "CDEFGHIJKLMN", 48, 48, 4, 30);
    EXPECT_GT(font->GetAtlas().GetDescription().mDepthOrArraySize, 2);
    const Font::CharTexturingInfo after = font->GetCharInfo(U'A', 0, nullptr).mTexturingInfo;
    EXPECT_EQ(after.mSlice, first.mSlice);
    EXPECT_EQ(after.mLeftU, first.mLeftU);
    EXPECT_EQ(font->GetCharInfo(U'N', 0, nullptr).mTexturingInfo.mSlice,
              float(font->GetAtlas().GetDescription().mDepthOrArraySize - 1));
    // Glyphs of the last slices are drawn from the grown atlas: the target is lit.
    size_t lit = 0;
    for (size_t i = 0; i < texels.size(); i += 4)
        lit += texels[i] > 128;
    EXPECT_GT(lit, 20u);
}

TEST_F(FontTest, FailuresAreClearErrors)
{
    EXPECT_THROW_512(MakeFont("NoSuchFontAtAll", 20, 64), "Failed to find the system font \"NoSuchFontAtAll\"");
    EXPECT_THROW_512(MakeFont("", 20, 64), "Failed to find the system font \"\"");

    // Bytes that FreeType cannot read as a font: its error, and the call as the font makes it.
    FontManager manager;
    Device::Context& context = GetDevice().GetCurrentThreadContext();
    EXPECT_THROW_512(Font(GetDevice(), *context.mResourceHeap, *context.mSamplerHeap, "Broken", manager,
                          std::vector<char>(64, 'x'), 20, 64),
                     ": FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(mFontData.data()), "
                     "static_cast<FT_Long>(mFontData.size()), 0, &mFace)");

    // A glyph larger than a whole slice: an error, and no useless slice added.
    qe::UniquePtr<Font> big = MakeFont("Courier", 64, 32);
    EXPECT_THROW_512(Draw(*big, "W", 32, 32, 0, 30), "Failed to add a new char to the texture of font \"Courier\"");
    EXPECT_EQ(big->GetAtlas().GetDescription().mDepthOrArraySize, 1);

    // An empty text or one of spaces draws nothing but still makes the small buffers.
    qe::UniquePtr<Font> font = MakeFont("Courier", 20, 64);
    for (const char* text : {"", "   "}) {
        const std::vector<unsigned char> texels = Draw(*font, text, 16, 16, 0, 10);
        for (size_t i = 0; i < texels.size(); i += 4)
            ASSERT_EQ(texels[i], 0);
    }
    ASSERT_NE(font->GetVertexBuffer(), nullptr);
    EXPECT_EQ(font->GetVertexBuffer()->GetSize(), 1024 * Font::kVertexSize);
    EXPECT_EQ(font->GetIndexBuffer()->GetSize(), 1024 * Font::kIndexSize);
}

// Names resolve through the platform's own font lookup to installed faces; "Courier" is a
// monospaced face in both flavours.
TEST_F(FontTest, SystemNamesResolveToInstalledFaces)
{
    const struct {
        const char* name;
        const char* family; // null: any
        const char* style;
        bool fixedWidth;
    } cases[] = {
        {"Courier", nullptr, nullptr, true},
        {"DejaVu Sans", "DejaVu Sans", "Book", false},
        {"dejavu sans bold", "DejaVu Sans", "Bold", false}, // a full name, in any case
#if BRIMLOW_FLAVOUR_METAL
        {"DejaVuSans-Bold", "DejaVu Sans", "Bold", false}, // a PostScript name
#else
        {"Courier New", nullptr, nullptr, true},         // a core face of the fonts folder
        {"Helvetica", nullptr, nullptr, false},          // a substitute for Arial
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qe::UniquePtr<Font> font = MakeFont(c.name, 20, 64);
        const FT_Face face = font->GetFace();
        EXPECT_EQ(FT_IS_FIXED_WIDTH(face) != 0, c.fixedWidth);
        if (c.family) {
            EXPECT_STREQ(face->family_name, c.family);
            EXPECT_STREQ(face->style_name, c.style);
        }
    }
    // File names and paths are no font names: nothing but a face's name finds a face.
    for (const char* name : {"cour", "cour.ttf", "DejaVuSans.ttf", "../Fonts/cour", "Courier 10,12,15"})
        EXPECT_THROW_512(MakeFont(name, 20, 64), std::string("Failed to find the system font \"") + name + "\"");
}

// Strings drawn into lists that have not run yet append to the font's buffers, several into one
// list too; every list draws its own strings, and once none is in flight the next draw fills the
// buffers from their start again.
TEST_F(FontTest, DrawsIntoListsInFlightAppend)
{
    qe::UniquePtr<Font> font = MakeFont("Courier", 24, 256);
    // The glyphs are in the atlas first, so that no list in flight changes its state.
    Draw(*font, "BC", 64, 32, 4, 24);
    const std::vector<unsigned char> a = Draw(*font, "A", 64, 32, 4, 24);
    Target first = MakeTarget(64, 32);
    Target second = MakeTarget(64, 32);
    qe::UniquePtr<CommandList> firstList = MakeList();
    font->DrawString(*firstList, first.mPass, "A", 4, 24, kWhite, 0);
    qe::UniquePtr<Buffer> firstReadback = RecordReadback(*firstList, *first.mTexture);
    EXPECT_EQ(font->GetUsedVertexCount(), 4);

    qe::UniquePtr<CommandList> secondList = MakeList();
    font->DrawString(*secondList, second.mPass, "B", 4, 24, kWhite, 0);
    RenderPassDescription onTop = second.mPass;
    onTop.mRenderTargets.mColorTargets[0].mLoadAction = LoadAction::Load;
    font->DrawString(*secondList, onTop, "C", 36, 24, kWhite, 0);
    qe::UniquePtr<Buffer> secondReadback = RecordReadback(*secondList, *second.mTexture);
    EXPECT_EQ(font->GetUsedVertexCount(), 12);
    EXPECT_EQ(font->GetUsedIndexCount(), 18);

    // Each list reads its own range of the buffers.
    GetQueue().ExecuteAndWait(*firstList);
    EXPECT_EQ(font->GetUsedVertexCount(), 12) << "the second list is still in flight";
    GetQueue().ExecuteAndWait(*secondList);
    EXPECT_EQ(TightTexels(*firstReadback, *first.mTexture), a);
    std::vector<unsigned char> expected = Draw(*font, "B", 64, 32, 4, 24);
    EXPECT_EQ(font->GetUsedVertexCount(), 4) << "with no list in flight, a draw starts from the buffers' start";
    const std::vector<unsigned char> c = Draw(*font, "C", 64, 32, 36, 24);
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = std::max(expected[i], c[i]); // the glyphs' boxes do not overlap
    EXPECT_EQ(TightTexels(*secondReadback, *second.mTexture), expected);
}

// A text of 1,500 glyphs outgrows the first buffers of 1,024 vertices and indices: the font makes
// larger ones, and every glyph is drawn where the layout puts it.
TEST_F(FontTest, LongTextGrowsTheBuffers)
{
    constexpr int32_t kColumns = 50, kLines = 30;
    qe::UniquePtr<Font> font = MakeFont("Courier", 10, 256);
    const int32_t advance = font->GetCharInfo(U'H', 0, nullptr).mAdvance;
    const int32_t lineHeight = font->GetLineHeight();
    const int32_t width = 4 + kColumns * advance + 4, height = 12 + kLines * lineHeight;
    std::string text;
    for (int32_t line = 0; line < kLines; ++line)
        text += std::string(kColumns, 'H') + "\n";
    const std::vector<unsigned char> texels = Draw(*font, text, width, height, 4, 12);

    const Font::TextInfo info = font->GetTextInfo(qe::UTF8ToUTF32(text));
    ASSERT_EQ(info.mGlyphs, kLines * (kColumns + 1)); // line breaks are counted, not drawn
    EXPECT_EQ(font->GetVertexBuffer()->GetSize(), Font::GetVertexBufferPrefferedSizeInBytes(info.mVertices));
    EXPECT_EQ(font->GetIndexBuffer()->GetSize(), Font::GetIndexBufferPrefferedSizeInBytes(info.mIndices));
    EXPECT_GT(font->GetVertexBuffer()->GetSize(), 1024 * Font::kVertexSize);
    EXPECT_EQ(font->GetUsedIndexCount(), 6 * kColumns * kLines);

    // The left stem of the first and of the last "H" of every line is lit; past the last glyph
    // the line is dark.
    const Font::CharTexturingInfo& h = font->GetCharInfo(U'H', 0, nullptr).mTexturingInfo;
    const auto red = [&](int32_t column, int32_t row) { return texels[size_t(row * width + column) * 4]; };
    for (int32_t line = 0; line < kLines; ++line) {
        SCOPED_TRACE(testing::Message() << "line " << line);
        const int32_t middle = 12 + line * lineHeight - h.mTop + h.mHeight / 2;
        for (const int32_t glyph : {0, kColumns - 1}) {
            const int32_t x0 = 4 + glyph * advance + h.mLeft;
            EXPECT_GT(std::max(red(x0, middle), red(x0 + 1, middle)), 100) << "glyph " << glyph;
        }
        EXPECT_EQ(red(width - 2, middle), 0);
    }
}

// A draw that outgrows the buffers while an earlier list is in flight replaces them: the earlier
// list keeps reading the old ones until it has finished, even when the later list is dropped
// before the earlier one runs.
TEST_F(FontTest, ReplacedBuffersOutliveEveryListInFlight)
{
    qe::UniquePtr<Font> font = MakeFont("Courier", 10, 256);
    const std::vector<unsigned char> h = Draw(*font, "H", 32, 32, 4, 20); // "H" is in the atlas
    Target first = MakeTarget(32, 32);
    qe::UniquePtr<CommandList> firstList = MakeList();
    font->DrawString(*firstList, first.mPass, "H", 4, 20, kWhite, 0);
    qe::UniquePtr<Buffer> firstReadback = RecordReadback(*firstList, *first.mTexture);
    const Buffer* firstVertices = font->GetVertexBuffer();
    const Buffer* firstIndices = font->GetIndexBuffer();

    Target second = MakeTarget(64, 64);
    qe::UniquePtr<CommandList> secondList = MakeList();
    font->DrawString(*secondList, second.mPass, std::string(300, 'H'), 0, 20, kWhite, 0);
    EXPECT_NE(font->GetVertexBuffer(), firstVertices);
    EXPECT_NE(font->GetIndexBuffer(), firstIndices);

    secondList.reset();
    GetQueue().ExecuteAndWait(*firstList);
    EXPECT_EQ(TightTexels(*firstReadback, *first.mTexture), h);
}

// A list whose finished callbacks throw still leaves the font's lists in flight: the next draw,
// with no list in flight, fills the buffers from their start and touches no destroyed list.
TEST_F(FontTest, AThrowingCallbackStillEndsTheFlightOfTheList)
{
    qe::UniquePtr<Font> font = MakeFont("Courier", 10, 256);
    Draw(*font, "H", 32, 32, 4, 20); // "H" is in the atlas
    Target target = MakeTarget(32, 32);
    qe::UniquePtr<CommandList> list = MakeList();
    list->AddFinishedCallback([] { throw std::runtime_error("an earlier callback fails"); });
    font->DrawString(*list, target.mPass, "H", 4, 20, kWhite, 0);
    EXPECT_THROW(GetQueue().ExecuteAndWait(*list), std::runtime_error);
    list.reset();
    Draw(*font, "H", 32, 32, 4, 20);
    EXPECT_EQ(font->GetUsedVertexCount(), 4);
}

TEST(FontBufferSizes, GrowInStepsOfWholeBlocks)
{
    EXPECT_EQ(Font::GetVertexBufferPrefferedSizeInBytes(0), 24576);
    EXPECT_EQ(Font::GetVertexBufferPrefferedSizeInBytes(6000), 282624);
    EXPECT_EQ(Font::GetIndexBufferPrefferedSizeInBytes(1023), 2048);
    EXPECT_EQ(Font::GetIndexBufferPrefferedSizeInBytes(9000), 35840);
}

// Render threads make, use and free fonts of one device at once, and the faces of those fonts come
// from the device's one FreeType library: faces made (under the library's lock, as a font makes its
// face), rendered and freed on several threads at once are all freed and give the glyph that one
// thread gives alone.
TEST(FontManagerTest, FacesMadeUsedAndFreedOnSeveralThreadsAtOnce)
{
    const std::vector<char> fontData = ReadFontFile(FindSystemFontFile("DejaVu Sans", 16), "DejaVu Sans");
    ASSERT_FALSE(fontData.empty());
    FontManager manager;
    const auto renderGlyph = [&] {
        FT_Face face = nullptr;
        {
            const auto [lock, library] = manager.LockLibrary();
            EXPECT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(fontData.data()),
                                         static_cast<FT_Long>(fontData.size()), 0, &face),
                      0);
        }
        std::vector<unsigned char> coverage;
        if (FT_Set_Pixel_Sizes(face, 0, 16) == 0 && FT_Load_Char(face, U'g', FT_LOAD_RENDER) == 0) {
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            coverage.assign(bitmap.buffer, bitmap.buffer + size_t(bitmap.rows) * size_t(bitmap.pitch));
        }
        EXPECT_EQ(manager.DoneFace(face), 0);
        return coverage;
    };
    const std::vector<unsigned char> alone = renderGlyph();
    ASSERT_FALSE(alone.empty());

    constexpr int kThreads = 6;
    constexpr int kRounds = 200;
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back([&, thread] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round)
                EXPECT_TRUE(renderGlyph() == alone) << "thread " << thread << ", round " << round;
        });
    for (std::thread& thread : threads)
        thread.join();
}

using ShaderErrorOverlayTest = FontTest;

// The message is drawn in light red over what the target held, starting near (20, 40).
TEST_F(ShaderErrorOverlayTest, DrawsTheMessageOverTheTarget)
{
    constexpr int32_t kSize = 128;
    std::vector<uint8_t> grey(size_t(kSize) * kSize * 4, 40);
    qe::UniquePtr<Texture> target = MakeTexture(Format::R8G8B8A8_UNORM, kSize, kSize, grey.data(),
                                                TextureFlags::RenderTarget);
    qe::DrawInfo drawInfo;
    drawInfo.mOutputInfo.mOutputWidth = kSize;
    drawInfo.mOutputInfo.mOutputHeight = kSize;
    qe::UniquePtr<CommandList> list = qe::DrawShaderCompilationError(GetDevice(), drawInfo, *target, "E:1 bad");

    qe::UniquePtr<Buffer> readback = RecordReadback(*list, *target);
    GetQueue().ExecuteAndWait(*list);
    const std::vector<unsigned char> texels = TightTexels(*readback, *target);

    // "E:1" fits the first line of 88 pixels, "bad" wraps to the second; nothing lies left of the
    // margin or below the second line, where the grey stays as it was.
    size_t firstLine = 0, secondLine = 0;
    for (int32_t row = 0; row < kSize; ++row)
        for (int32_t column = 0; column < kSize; ++column) {
            const unsigned char* t = &texels[size_t(row * kSize + column) * 4];
            if (t[0] > 200 && t[1] > 150 && t[1] < 200)
                ++(row < 45 ? firstLine : secondLine);
            if (column < 16 || row > 100) {
                ASSERT_EQ(std::vector<int>(t, t + 4), (std::vector<int>{40, 40, 40, 40})) << column << "," << row;
            }
        }
    EXPECT_GT(firstLine, 30u);
    EXPECT_GT(secondLine, 30u);
    EXPECT_NE(GetDevice().GetPluginBaseCache().mErrorFont, nullptr);
}

} // namespace
