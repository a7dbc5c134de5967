/*
 * Turns a splat count and a set of formats into the byte size of each stream, and packs the
 * formats into the word the GPU programs read. The functions keep no state: the per-item sizes
 * feed the per-stream rules, and GetSizeInfo adds those up for a whole asset. The creator
 * allocates by the same rules, so a change to one moves the stream layout too.
 */
#include "Brimlow/GaussianSplatAsset.h"

#include "PluginBase/AE/Exception.h"

namespace {

int32_t Number(auto format) { return static_cast<int32_t>(format); }

// Tests the remainder instead of adding b - 1 first, so a large a cannot overflow; b must not be
// 0.
uint64_t DivideRoundingUp(uint64_t a, uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

// Bytes of one splat's SH item, by format (0 to 3) and degree (1 to 3).
constexpr uint64_t kSHItemBytes[4][3] = {{48, 96, 192}, {32, 48, 96}, {12, 32, 60}, {8, 16, 32}};

} // namespace

uint64_t GaussianSplatAsset::GetVectorSize(VectorFormat format)
{
    switch (format) {
    case VectorFormat::Float32x3: return 12;
    case VectorFormat::Unorm16x3: return 6;
    case VectorFormat::Unorm11_10_11: return 4;
    case VectorFormat::Unorm6_5_5: return 2;
    case VectorFormat::PackedVertex: return kPackedVertexBytes;
    }
    QE_THROW(qe::kErrInternalStructDamaged, "Failed to get size of the VectorFormat {}", Number(format));
}

uint64_t GaussianSplatAsset::GetOtherSizeNoSHIndex(VectorFormat scaleFormat) { return GetVectorSize(scaleFormat) + 4; }

// A palette has a fixed number of entries, so its count ignores the splats: 10 splats still give
// 4096 for SHPalette4096.
uint64_t GaussianSplatAsset::GetSHCount(SHFormat format, uint64_t count)
{
    switch (format) {
    case SHFormat::SHFloat32:
    case SHFormat::SHHalf:
    case SHFormat::SHUnorm11_10_11:
    case SHFormat::SHUnorm5_6_5: return count;
    case SHFormat::SHPalette65536: return 65536;
    case SHFormat::SHPalette32768: return 32768;
    case SHFormat::SHPalette16384: return 16384;
    case SHFormat::SHPalette8192: return 8192;
    case SHFormat::SHPalette4096: return 4096;
    }
    QE_THROW(qe::kErrInternalStructDamaged, "Failed to get the count of SH format {}", Number(format));
}

GaussianSplatAsset::TextureSize GaussianSplatAsset::CalcTextureSize(uint64_t count)
{
    uint64_t height = DivideRoundingUp(count, kTextureWidth);
    // Rows come in bands of 16, at least one: 40,000 splats need 20 rows and get 32, and 0 splats
    // get 16.
    height = std::max<uint64_t>(16, DivideRoundingUp(height, 16) * 16);
    return {kTextureWidth, static_cast<int32_t>(height)};
}

uint64_t GaussianSplatAsset::CalcPosDataSize(uint64_t count, VectorFormat format) { return count * GetVectorSize(format); }

uint64_t GaussianSplatAsset::CalcOtherDataSize(uint64_t count, VectorFormat scaleFormat)
{
    return count * GetOtherSizeNoSHIndex(scaleFormat);
}

uint64_t GaussianSplatAsset::CalcColorDataSize(TextureSize size, ColorFormat format)
{
    const uint64_t texels = static_cast<uint64_t>(size.mWidth) * static_cast<uint64_t>(size.mHeight);
    switch (format) {
    case ColorFormat::RGBAFloat32: return texels * 16;
    case ColorFormat::RGBAHalf: return texels * 8;
    case ColorFormat::RGBAUnorm8: return texels * 4;
    case ColorFormat::BlockCompressed: return texels;
    }
    QE_THROW(qe::kErrInternalStructDamaged, "Failed to get the color data size of format {}", Number(format));
}

uint64_t GaussianSplatAsset::CalcColorDataSize(uint64_t count, ColorFormat format)
{
    return CalcColorDataSize(CalcTextureSize(count), format);
}

uint64_t GaussianSplatAsset::CalcSHDataSize(uint64_t count, SHFormat format, int32_t degree)
{
    // Returns before the format is looked at, so an unknown format does not throw at degree 0.
    if (degree == 0)
        return 32;
    const uint64_t items = GetSHCount(format, count);
    const int32_t f = Number(format);
    // Palette formats pass GetSHCount but have no row in the item table, so they are refused here,
    // before the table is indexed.
    if (f < 0 || f > 3 || degree < 1 || degree > 3)
        QE_THROW(qe::kErrInternalStructDamaged, "Failed to get the SH data size of format {}", f);
    // For example, 100 splats of SHUnorm11_10_11 at degree 1 take 100 * 12 + 60 = 1260 bytes.
    const uint64_t padding = degree < 3 ? kSHItemBytes[f][2] : 0;
    return items * kSHItemBytes[f][degree - 1] + padding;
}

uint64_t GaussianSplatAsset::CalcChunkDataSize(uint64_t count, ChunkFormat format)
{
    // A partly filled last chunk still takes a whole record: 257 splats make 2 chunks.
    const uint64_t chunks = DivideRoundingUp(count, kChunkSize);
    switch (format) {
    case ChunkFormat::MinMaxRanges: return chunks * kMinMaxChunkBytes;
    case ChunkFormat::CompressedInput: return chunks * kCompressedChunkBytes;
    }
    QE_THROW(qe::kErrInternalStructDamaged, "Failed to get the chunk data size of format {}", Number(format));
}

GaussianSplatAsset::SizeInfo GaussianSplatAsset::GetSizeInfo(const Asset& asset)
{
    const uint64_t n = asset.mCount;
    SizeInfo info;
    // This is the size without padding. The creator rounds the position and other streams up to 8
    // bytes, so 3 splats of Unorm6_5_5 count 6 bytes here but fill a stream of 8.
    info.mPosSize = n * GetVectorSize(asset.mPosFormat);
    // A compressed model's other, colour and SH streams are placeholders: they count nothing.
    if (asset.mPosFormat != VectorFormat::PackedVertex) {
        info.mOtherSize = n * GetOtherSizeNoSHIndex(asset.mScaleFormat);
        info.mColorSize = CalcColorDataSize(CalcTextureSize(n), asset.mColorFormat);
        info.mSHSize = CalcSHDataSize(n, asset.mSHFormat, asset.mSHDegree);
    }
    info.mChunkSize = CalcChunkDataSize(n, asset.mChunkFormat);
    info.mTotalSize = info.mPosSize + info.mOtherSize + info.mColorSize + info.mSHSize + info.mChunkSize;
    return info;
}

uint32_t GaussianSplatAsset::GetFormatWord(const Asset& asset)
{
    if (asset.mPosFormat == VectorFormat::PackedVertex)
        return 4;
    // The default formats, each numbered 2, give 2 + 512 + 131072 = 131586.
    return static_cast<uint32_t>(asset.mPosFormat) | static_cast<uint32_t>(asset.mScaleFormat) << 8 |
           static_cast<uint32_t>(asset.mSHFormat) << 16;
}
