/*
 * Checks the plain value logic of the render types, with no device involved. The first two tests
 * pin the byte sizes of texel and index formats and the mip-level footprints that build on texel
 * sizes. The last one walks two render target descriptions through a chain of edits, so each
 * comparison depends on the state left by the lines before it.
 */
#include "PluginBase/Render/Types.h"
#include "plugin-base/Render/ExpectThrow.h"

namespace {

using namespace qe::render;

TEST(Format, SizesInBytes)
{
    const std::pair<Format, int32_t> cases[] = {
        {Format::R32G32B32A32_FLOAT, 16}, {Format::R32G32B32_FLOAT, 12}, {Format::R32G32_FLOAT, 8},
        {Format::R16G16B16A16_FLOAT, 8},  {Format::D24_UNORM_S8_UINT, 4}, {Format::B8G8R8A8_UNORM, 4},
        {Format::B8G8R8A8_UNORM_SRGB, 4}, {Format::D16_UNORM, 2},         {Format::A8_UNORM, 1},
        {Format::R8_SINT, 1},
    };
    for (const auto& [format, size] : cases)
        EXPECT_EQ(GetFormatSizeInBytes(format), size) << static_cast<int>(format);
    EXPECT_THROW_512(GetFormatSizeInBytes(Format::Unknown), "Failed to get size of Format::Unknown");
    // A value outside the enumerators is reported by its number, while Unknown above has a message
    // of its own.
    EXPECT_THROW_512(GetFormatSizeInBytes(static_cast<Format>(42)), "Failed to get format size for the value of 42");
    EXPECT_EQ(GetIndexFormatSizeInBytes(IndexFormat::Uint16), 2);
    EXPECT_EQ(GetIndexFormatSizeInBytes(IndexFormat::Uint32), 4);
    EXPECT_THROW_512(GetIndexFormatSizeInBytes(static_cast<IndexFormat>(2)),
                     "Failed to get index format size for the value of 2");
}

TEST(Format, FootprintOfMipLevels)
{
    // Sizes are shifted right by the level and rounded down: 100 >> 3 is 12 and 20 >> 3 is 2. A
    // row is 12 texels of 8 bytes, 96, and two rows make 192, so no padding is added to the pitch.
    const Footprint level3 = MakeFootprint(100, 20, Format::R16G16B16A16_FLOAT, 3);
    EXPECT_EQ(level3.mWidth, 12);
    EXPECT_EQ(level3.mHeight, 2);
    EXPECT_EQ(level3.mRowPitch, 96);
    EXPECT_EQ(level3.mTotalSize, 192);
    const Footprint level5 = MakeFootprint(100, 20, Format::R8G8B8A8_UNORM, 5);
    EXPECT_EQ(level5.mWidth, 3);
    EXPECT_EQ(level5.mHeight, 1); // 20 >> 5 is 0: at least one row
    // 1024 >> 2 is 256 texels of 4 bytes, a pitch of 1024 bytes; times 256 rows that is 262144.
    const Footprint level2 = MakeFootprint(1024, 1024, Format::R8G8B8A8_UNORM, 2);
    EXPECT_EQ(level2.mRowPitch, 1024);
    EXPECT_EQ(level2.mTotalSize, 262144);
}

TEST(RenderTargetDescription, ClearValuesCountOnlyForClears)
{
    RenderTargetDescription a;
    a.mNumColorTargets = 1;
    a.mColorTargets[0] = {Format::R8G8B8A8_UNORM, LoadAction::Load, {0, 0, 0, 0}};
    RenderTargetDescription b = a;
    // The colours differ from here on, but both targets load their old contents, so the clear
    // colour must not matter yet.
    b.mColorTargets[0].mClearColor = {1, 0, 0, 1};
    b.mSampleCount = 4; // takes no part
    EXPECT_TRUE(a == b);
    a.mColorTargets[0].mLoadAction = LoadAction::Clear;
    b.mColorTargets[0].mLoadAction = LoadAction::Clear;
    EXPECT_FALSE(a == b);
    b.mColorTargets[0].mClearColor = a.mColorTargets[0].mClearColor;
    EXPECT_TRUE(a == b);

    a.mDepth = {true, LoadAction::Clear, 1.0};
    EXPECT_FALSE(a == b);
    b.mDepth = {true, LoadAction::Clear, 0.5};
    EXPECT_FALSE(a == b);
    b.mDepth.mClearDepth = 1.0;
    EXPECT_TRUE(a == b);
    // Stencil follows the same rule as colour: 3 and 7 are ignored under Load.
    a.mStencil = {true, LoadAction::Load, 3};
    b.mStencil = {true, LoadAction::Load, 7};
    EXPECT_TRUE(a == b);
    b.mNumColorTargets = 2;
    EXPECT_FALSE(a == b);
}

} // namespace
