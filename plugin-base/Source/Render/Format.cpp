/*
 * Answers size questions about formats and compares render target descriptions. MakeFootprint
 * builds on GetFormatSizeInBytes to lay out one mip level, while the comparison lets callers such
 * as the font code decide whether a pipeline still fits a pass. Values outside the known formats
 * throw instead of yielding a size.
 */
#include "PluginBase/Render/Format.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Render/Types.h"

#include <algorithm>
#include <array>

namespace qe::render {

namespace {

// Bytes per element, indexed by the format's value (0 for Unknown).
constexpr std::array<int32_t, 42> kFormatSizes = {
    0,  16, 16, 16, 12, 8, 8, 8, 8, 8, 8, 8, 8, 4, 4, 4, 4, 4, 4, 4, 4,
    4,  4,  4,  4,  4,  4, 4, 4, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 4, 4,
};

} // namespace

int32_t GetFormatSizeInBytes(Format format)
{
    const auto value = static_cast<size_t>(format);
    if (format == Format::Unknown)
        QE_THROW(kErrInternalStructDamaged, "Failed to get size of Format::Unknown");
    // A negative value would turn into a huge size_t, so this one comparison covers both ends of
    // the table.
    if (value >= kFormatSizes.size())
        QE_THROW(kErrInternalStructDamaged, "Failed to get format size for the value of {}", value);
    return kFormatSizes[value];
}

int32_t GetIndexFormatSizeInBytes(IndexFormat format)
{
    switch (format) {
    case IndexFormat::Uint16: return 2;
    case IndexFormat::Uint32: return 4;
    }
    // Reached by a value cast from outside the enumerators; the switch has no default.
    QE_THROW(kErrInternalStructDamaged, "Failed to get index format size for the value of {}", static_cast<int32_t>(format));
}

Footprint MakeFootprint(int32_t width, int32_t height, Format format, int32_t mipLevel)
{
    Footprint footprint;
    // Each level halves the size, rounding down but not below 1. A 10 by 3 texture with 4 bytes
    // per element is 5 by 1 at level 1, with a row pitch and total of 20 bytes. Rows are packed
    // without padding.
    footprint.mWidth = std::max(width >> mipLevel, 1);
    footprint.mHeight = std::max(height >> mipLevel, 1);
    footprint.mRowPitch = footprint.mWidth * GetFormatSizeInBytes(format);
    footprint.mTotalSize = footprint.mRowPitch * footprint.mHeight;
    return footprint;
}

bool RenderTargetDescription::operator==(const RenderTargetDescription& other) const
{
    if (mNumColorTargets != other.mNumColorTargets)
        return false;
    // Slots past the count are ignored, and the second bound keeps a too large count from reading
    // past the array.
    for (int32_t i = 0; i < mNumColorTargets && i < kMaxColorTargets; ++i) {
        const ColorTarget& a = mColorTargets[i];
        const ColorTarget& b = other.mColorTargets[i];
        if (a.mFormat != b.mFormat || a.mLoadAction != b.mLoadAction)
            return false;
        // Clear values matter just when the target is cleared, so two descriptions that load their
        // contents stay equal whatever clear colour they hold. Depth and stencil follow the same
        // rule.
        if (a.mLoadAction == LoadAction::Clear && a.mClearColor != b.mClearColor)
            return false;
    }
    if (mDepth.mPresent != other.mDepth.mPresent)
        return false;
    if (mDepth.mPresent && (mDepth.mLoadAction != other.mDepth.mLoadAction ||
                            (mDepth.mLoadAction == LoadAction::Clear && mDepth.mClearDepth != other.mDepth.mClearDepth)))
        return false;
    if (mStencil.mPresent != other.mStencil.mPresent)
        return false;
    return !mStencil.mPresent ||
           (mStencil.mLoadAction == other.mStencil.mLoadAction &&
            (mStencil.mLoadAction != LoadAction::Clear || mStencil.mClearStencil == other.mStencil.mClearStencil));
}

} // namespace qe::render
