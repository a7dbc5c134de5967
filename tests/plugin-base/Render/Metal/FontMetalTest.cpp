/*
 * Checks text rendering on Metal from glyph metrics up to finished pixels. The early tests compare
 * block widths and wrapping with FreeType's numbers, and the glyph packer is driven directly
 * without drawing. The later ones render strings offscreen through a shared helper, which records
 * the text, copies the target into a readback buffer, waits for the GPU and returns the bytes.
 * Positions read from a font's glyph table after such a draw tell the test where lit pixels must
 * lie. The last suite applies the same readback path to the overlay that prints shader errors.
 */
#include "RenderMetalTestBase.h"

#include "PluginBase/DrawInfo.h"
#include "PluginBase/Render/DeviceCaches.h"
#include "PluginBase/Render/Font.h"
#include "PluginBase/RenderUtils/ShaderErrorOverlay.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace qe::render;
using brimlow::test::RenderMetalTest;

// Each test makes its own fonts, so atlas growth in one test can't influence another. Draw renders
// into a target it creates for that one call.
class FontMetalTest : public RenderMetalTest {
protected:
    // The atlas size is the side of a square slice in texels. Tests pick it small, such as 48 or
    // 32, to force growth or refusal with few glyphs.
    qe::UniquePtr<Font> MakeFont(const std::string& name, int32_t size, int32_t atlasSize) const
    {
        // The font takes the resource and sampler heaps of the calling thread's context, the same
        // heaps that Draw binds on its command list.
        Device::Context& context = GetDevice().GetCurrentThreadContext();
        return GetDevice().CreateSystemFont(*context.mResourceHeap, *context.mSamplerHeap, name, size, atlasSize);
    }

    // Draws `text` in white at (x, y) onto opaque black and returns the RGBA texels (tight rows).
    std::vector<unsigned char> Draw(Font& font, const std::string& text, int32_t width, int32_t height, int32_t x,
                                    int32_t y, int32_t maxWidth = 0) const
    {
        Device::Context& context = GetDevice().GetCurrentThreadContext();
        TextureDescription description;
        description.mFormat = Format::R8G8B8A8_UNORM;
        description.mWidth = width;
        description.mHeight = height;
        description.mFlags = TextureFlags::RenderTarget;
        qe::UniquePtr<Texture> target =
            GetDevice().CreateTexture("Target", description, ResourceHeapType::Default, TextureState::RenderTarget);
        qe::UniquePtr<DescriptorRange> view = context.mRenderTargetHeap->GetDescriptorRange(1);
        GetDevice().CreateRenderTargetView(*view, 0, *target);
        // The copy's size comes from the target's own footprint. Callers index the result as (row
        // * width + column) * 4, which holds only while the row pitch equals width * 4.
        const Footprint footprint = target->GetCopyableFootprint({});
        qe::UniquePtr<Buffer> readback = GetDevice().CreateBuffer("Readback", footprint.mTotalSize,
                                                                  ResourceHeapType::Readback, BufferState::CopyDest,
                                                                  BufferFlags::None);
        RenderPassDescription pass;
        pass.mRenderTargets.mNumColorTargets = 1;
        // Clearing to opaque black makes the red channel of white text a direct measure of
        // coverage, and it makes alpha 255 wherever the text blending leaves it alone.
        pass.mRenderTargets.mColorTargets[0] = {Format::R8G8B8A8_UNORM, LoadAction::Clear, {0.0, 0.0, 0.0, 1.0}};
        pass.mWidth = width;
        pass.mHeight = height;
        pass.mColorAttachments = view.get();

        qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("Text");
        // The heaps have to be set before DrawString, since the glyph atlas and its sampler are
        // bound through descriptors from them.
        list->SetDescriptorHeaps(*context.mResourceHeap, context.mSamplerHeap.get());
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        font.DrawString(*list, pass, text, x, y, white, maxWidth);
        qe::UniquePtr<CopyCommandEncoder> copy = list->CreateCopyCommandEncoder();
        // The target was created as a render target, so it has to change to a copy source between
        // the text pass and the copy. The copy is recorded after DrawString on the same list and
        // so sees the finished text.
        copy->TextureTransitionBarrier(*target, TextureState::CopySource);
        copy->CopyToBufferFromTexture(*readback, 0, *target, {});
        copy->EndEncoding();
        copy.reset();
        // Waiting here does two jobs: the readback buffer is filled before Read looks at it, and
        // the target, view and buffer, which are locals, outlive the GPU work that uses them.
        GetQueue().ExecuteAndWait(*list);
        return Read(*readback, size_t(footprint.mTotalSize));
    }
};

// Widths of words and whitespace runs are FreeType's own advances plus its kerning within a run.
TEST_F(FontMetalTest, BlocksFollowFreeTypeMetrics)
{
    qe::UniquePtr<Font> font = MakeFont("DejaVu Sans", 32, 256);
    ASSERT_TRUE(font->HasKerning());
    FT_Face face = font->GetFace();
    // FreeType reports advances in 26.6 fixed point, so the shift by 6 gives whole pixels: 1408
    // becomes 22. The call overwrites the glyph slot of the face, which belongs to the font under
    // test.
    const auto advance = [&](char32_t c) {
        EXPECT_EQ(FT_Load_Char(face, c, FT_LOAD_DEFAULT), 0);
        return int32_t(face->glyph->advance.x >> 6);
    };
    // The result is signed: a delta of -128 becomes -2 and narrows the pair. The vector starts at
    // zero, so a failed lookup counts as no kerning.
    const auto kerning = [&](char32_t left, char32_t right) {
        FT_Vector delta{};
        FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right), FT_KERNING_DEFAULT, &delta);
        return int32_t(delta.x >> 6);
    };
    // Without a kerned pair the first expected width would be the plain sum of advances, and the
    // test would pass even if the font ignored kerning.
    ASSERT_NE(kerning(U'A', U'V'), 0) << "the fixture needs a kerned pair";

    // By index: A and V are 0 and 1, space and tab 2 and 3, T and o 4 and 5, the two line feeds 6
    // and 7, the last A 8. Space and tab share one whitespace block, and consecutive line feeds
    // share one line break block of length 2 and width 0.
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
    // The variable starts at -1 so that reading 0 proves the call wrote it. A previous character
    // of 0 means there is no left neighbour, so V gets no kerning here although it has some after
    // A.
    font->GetCharInfo(U'V', 0, &pairKerning);
    EXPECT_EQ(pairKerning, 0);
    EXPECT_EQ(font->GetLineHeight(), int32_t(face->size->metrics.height >> 6));
    EXPECT_EQ(font->GetTextInfo(text).mGlyphs, 8);
}

TEST_F(FontMetalTest, WrappingMovesWholeWordsToTheNextLine)
{
    qe::UniquePtr<Font> font = MakeFont("Courier", 20, 256);
    const int32_t w = font->GetBlocks(U"abc")[0].mWidth; // monospaced: every word of 3 letters
    const int32_t space = font->GetBlocks(U" ")[0].mWidth;
    // Take w = 36 and a space of 12. With a limit of 84, "abc abc" fits exactly, the next space
    // still joins that line and makes it 96 wide, and the third word wraps. With a limit of 35 no
    // word fits: each one starts a new line, the first included, which gives 4 lines of at most
    // 48. Two line feeds give 3 lines, and empty text has none.
    const struct {
        const char* text;
        int32_t maxWidth;
        int32_t lines;
        int32_t width;
    } cases[] = {
        {"abc abc abc", 0, 1, 3 * w + 2 * space},       // no wrapping below 1
        {"abc abc abc", 2 * w + space, 2, 2 * w + 2 * space}, // the space stays on the first line
        {"abc abc abc", w - 1, 4, w + space},          // a too-wide first word leaves line 1 empty
        {"abc\n\nabc", 0, 3, w},
        {"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Font::TextExtent extent = font->MeasureText(c.text, c.maxWidth);
        EXPECT_EQ(extent.mLines, c.lines);
        EXPECT_EQ(extent.mWidth, c.width);
    }
}

// Follows one slice of 64 x 64 texels through a series of additions. The expected places depend on
// the order of the calls, because each glyph goes behind the one before it.
TEST_F(FontMetalTest, UploaderPacksGlyphsInShelvesWithBorders)
{
    const Footprint footprint = MakeFootprint(64, 64, Format::R8G8B8A8_UNORM, 0);
    Font::TextureUploader uploader(GetDevice(), footprint, 3, 64, 64);
    std::vector<uint8_t> bitmap(20 * 30, 200);
    Font::CharTexturingInfo info;
    // The arguments are left and top bearing, width, height, bytes per bitmap row and the bitmap.
    // A one-texel border turns 20 x 30 into a 22 x 32 box at the origin, so the glyph spans 1 to
    // 21 across and 1 to 31 down, and the coordinates leave the border out.
    ASSERT_TRUE(uploader.AddChar(2, 25, 20, 30, 20, bitmap.data(), info));
    EXPECT_EQ(info.mLeftU, 1.0f / 64);
    EXPECT_EQ(info.mRightU, 21.0f / 64);
    EXPECT_EQ(info.mTopV, 1.0f / 64);
    EXPECT_EQ(info.mBottomV, 31.0f / 64);
    EXPECT_EQ(info.mSlice, 3.0f);
    // Rows are addressed by the footprint's pitch and not by width * 4, because staging rows may
    // be padded.
    const auto texel = [&](int x, int y) {
        const uint8_t* t = &uploader.GetStagingBytes()[size_t(y) * footprint.mRowPitch + size_t(x) * 4];
        return std::array<int, 4>{t[0], t[1], t[2], t[3]};
    };
    // The bitmap's coverage goes to alpha while the colour stays white, in the border too.
    // Blending a glyph texel with a border texel therefore fades the edge without darkening it.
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
    // The boxes so far end at 22 + 2 = 24. This glyph needs 42 more columns, and 66 exceeds 64, so
    // it opens a shelf at row 32, below the 32-row box, and its texels start at row 33.
    std::vector<uint8_t> wide(40 * 4, 255);
    ASSERT_TRUE(uploader.AddChar(0, 0, 40, 4, 40, wide.data(), info));
    EXPECT_EQ(info.mLeftU, 1.0f / 64);
    EXPECT_EQ(info.mTopV, 33.0f / 64);
    // This is a copy and not a reference, so the comparison at the end is against the bytes from
    // before the two refused glyphs.
    const std::vector<uint8_t> before = uploader.GetStagingBytes();
    // The current shelf is filled up to column 42, so another 42 columns don't fit. A new shelf
    // would start at 32 + 6 = 38, and 38 + 32 = 70 exceeds the height of 64. The next glyph fails
    // on width alone: 63 + 2 = 65.
    EXPECT_FALSE(uploader.AddChar(0, 0, 40, 30, 40, std::vector<uint8_t>(40 * 30).data(), info));
    EXPECT_FALSE(uploader.AddChar(0, 0, 63, 1, 63, std::vector<uint8_t>(63).data(), info));
    EXPECT_EQ(uploader.GetStagingBytes(), before);
}

// The drawn coverage lies where the atlas places the glyph, and nowhere else.
TEST_F(FontMetalTest, DrawnCoverageLiesWhereTheLayoutPutsTheGlyph)
{
    qe::UniquePtr<Font> font = MakeFont("Courier", 32, 256);
    const int32_t x = 10, y = 40;
    const std::vector<unsigned char> texels = Draw(*font, "H", 64, 64, x, y);
    const Font::CharTexturingInfo& glyph = font->GetCharInfo(U'H', 0, nullptr).mTexturingInfo;
    // The columns sampled at the end are 1, width / 2 and width - 2. They are distinct only from a
    // width of 5 up, where they are 1, 2 and 3.
    ASSERT_GT(glyph.mWidth, 4);
    // The y passed to DrawString is the baseline: mTop counts upwards from it to the glyph's first
    // row, while mLeft shifts right from x.
    const int32_t x0 = x + glyph.mLeft, y0 = y - glyph.mTop;
    int inside = 0, outside = 0;
    for (int32_t row = 0; row < 64; ++row)
        for (int32_t column = 0; column < 64; ++column) {
            const unsigned char red = texels[size_t(row * 64 + column) * 4];
            const bool in = column >= x0 && column < x0 + glyph.mWidth && row >= y0 && row < y0 + glyph.mHeight;
            (in ? inside : outside) += red > 128;
            // Alpha has to stay 255 under the glyph as well: drawing text must not make an opaque
            // target transparent.
            EXPECT_EQ(texels[size_t(row * 64 + column) * 4 + 3], 255);
        }
    EXPECT_GT(inside, 30);
    EXPECT_EQ(outside, 0);
    // "H": both stems are lit over the whole glyph height, the middle column between them is not.
    const auto red = [&](int32_t column, int32_t row) { return texels[size_t(row * 64 + column) * 4]; };
    EXPECT_GT(red(x0 + 1, y0 + 1), 128);
    EXPECT_GT(red(x0 + glyph.mWidth - 2, y0 + glyph.mHeight - 2), 128);
    // Row 2 lies near the top of the letter, above the crossbar, which would light the middle
    // column.
    EXPECT_LT(red(x0 + glyph.mWidth / 2, y0 + 2), 64);
}

TEST_F(FontMetalTest, AtlasGrowsBySlicesAndKeepsEarlierGlyphs)
{
    qe::UniquePtr<Font> font = MakeFont("Courier", 24, 48);
    EXPECT_EQ(font->GetAtlas().GetDescription().mDepthOrArraySize, 1);
    Draw(*font, "AB", 48, 48, 4, 30);
    // Taken by value, so that the comparison after the atlas has grown is against the old
    // placement and not against the same entry.
    const Font::CharTexturingInfo first = font->GetCharInfo(U'A', 0, nullptr).mTexturingInfo;
    EXPECT_EQ(first.mSlice, 0.0f);
    const std::vector<unsigned char> texels = Draw(*font, "CDEFGHIJKLMN", 48, 48, 4, 30);
    EXPECT_GT(font->GetAtlas().GetDescription().mDepthOrArraySize, 2);
    const Font::CharTexturingInfo after = font->GetCharInfo(U'A', 0, nullptr).mTexturingInfo;
    EXPECT_EQ(after.mSlice, first.mSlice);
    EXPECT_EQ(after.mLeftU, first.mLeftU);
    // New glyphs go to the newest slice, so the last letter drawn has to sit at index depth - 1.
    EXPECT_EQ(font->GetCharInfo(U'N', 0, nullptr).mTexturingInfo.mSlice,
              float(font->GetAtlas().GetDescription().mDepthOrArraySize - 1));
    // Glyphs of the last slices are drawn from the grown atlas: the target is lit.
    size_t lit = 0;
    for (size_t i = 0; i < texels.size(); i += 4)
        lit += texels[i] > 128;
    EXPECT_GT(lit, 20u);
}

TEST_F(FontMetalTest, FailuresAreClearErrors)
{
    EXPECT_THROW_512(MakeFont("NoSuchFontAtAll", 20, 64), "Failed to find the system font \"NoSuchFontAtAll\"");
    EXPECT_THROW_512(MakeFont("", 20, 64), "Failed to find the system font \"\"");

    // A glyph larger than a whole slice: an error, and no useless slice added.
    qe::UniquePtr<Font> big = MakeFont("Courier", 64, 32);
    // The exception leaves Draw before its list is executed. Unwinding drops that list, and it
    // must not hold up the queue, or the draws further down would never finish.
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

// Needs no device, as both functions are static. The smallest result holds 1024 elements: 24576
// bytes at 24 per vertex, 2048 at 2 per index. The larger ones are whole blocks of 512 elements
// with room to spare: 282624 / 24 = 11776 vertices, or 23 blocks, and 35840 / 2 = 17920 indices,
// or 35 blocks.
TEST(FontBufferSizes, GrowInStepsOfWholeBlocks)
{
    EXPECT_EQ(Font::GetVertexBufferPrefferedSizeInBytes(0), 24576);
    EXPECT_EQ(Font::GetVertexBufferPrefferedSizeInBytes(6000), 282624);
    EXPECT_EQ(Font::GetIndexBufferPrefferedSizeInBytes(1023), 2048);
    EXPECT_EQ(Font::GetIndexBufferPrefferedSizeInBytes(9000), 35840);
}

} // namespace

namespace {

using namespace qe::render;

// Adds nothing to the base fixture; the separate name only gives the overlay its own suite.
class ShaderErrorOverlayTest : public brimlow::test::RenderMetalTest {};

// The message is drawn in light red over what the target held, starting near (20, 40).
TEST_F(ShaderErrorOverlayTest, DrawsTheMessageOverTheTarget)
{
    constexpr int32_t kSize = 128;
    // All four channels hold 40, alpha included, so a pixel the overlay touched by mistake shows
    // up in the exact comparison below.
    std::vector<uint8_t> grey(size_t(kSize) * kSize * 4, 40);
    qe::UniquePtr<Texture> target = MakeTexture(Format::R8G8B8A8_UNORM, kSize, kSize, grey.data(),
                                                TextureFlags::RenderTarget);
    qe::DrawInfo drawInfo;
    // The overlay lays its text out from this size: 128 less 20 on either side leaves the 88
    // pixels in which the message wraps.
    drawInfo.mOutputInfo.mOutputWidth = kSize;
    drawInfo.mOutputInfo.mOutputHeight = kSize;
    // The returned list is recorded but not yet executed. The test appends its copy to the same
    // list, so the copy runs after the overlay's drawing.
    qe::UniquePtr<CommandList> list = qe::DrawShaderCompilationError(GetDevice(), drawInfo, *target, "E:1 bad");

    const Footprint footprint = target->GetCopyableFootprint({});
    qe::UniquePtr<Buffer> readback = GetDevice().CreateBuffer("Readback", footprint.mTotalSize,
                                                              ResourceHeapType::Readback, BufferState::CopyDest,
                                                              BufferFlags::None);
    qe::UniquePtr<CopyCommandEncoder> copy = list->CreateCopyCommandEncoder();
    copy->TextureTransitionBarrier(*target, TextureState::CopySource);
    copy->CopyToBufferFromTexture(*readback, 0, *target, {});
    copy->EndEncoding();
    copy.reset();
    GetQueue().ExecuteAndWait(*list);
    const std::vector<unsigned char> texels = Read(*readback, size_t(footprint.mTotalSize));

    // "E:1" fits the first line of 88 pixels, "bad" wraps to the second; nothing lies left of the
    // margin or below the second line, where the grey stays as it was.
    size_t firstLine = 0, secondLine = 0;
    for (int32_t row = 0; row < kSize; ++row)
        for (int32_t column = 0; column < kSize; ++column) {
            const unsigned char* t = &texels[size_t(row * kSize + column) * 4];
            // Counts only texels close to the full text colour. The green range keeps out white as
            // well as the grey of 40, and faint glyph edges are not counted.
            if (t[0] > 200 && t[1] > 150 && t[1] < 200)
                ++(row < 45 ? firstLine : secondLine);
            // The margin check stops at column 16, a few pixels short of the text's start at 20,
            // to leave room for glyphs that reach slightly to the left.
            if (column < 16 || row > 100) {
                ASSERT_EQ(std::vector<int>(t, t + 4), (std::vector<int>{40, 40, 40, 40})) << column << "," << row;
            }
        }
    EXPECT_GT(firstLine, 30u);
    EXPECT_GT(secondLine, 30u);
    // The overlay keeps its font in the device's cache, so it has to be there after the first
    // message.
    EXPECT_NE(GetDevice().GetPluginBaseCache().mErrorFont, nullptr);
}

} // namespace
