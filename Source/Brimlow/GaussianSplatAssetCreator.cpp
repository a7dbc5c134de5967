#include "Brimlow/GaussianSplatAssetCreator.h"

#include "Brimlow/ChunkEncoder.h"
#include "Brimlow/EncodingUtils.h"
#include "Brimlow/GaussianUtils.h"
#include "Brimlow/ModelFile.h"
#include "Brimlow/MortonOrder.h"
#include "Brimlow/ParallelFor.h"
#include "Brimlow/PlainRows.h"

#include "PluginBase/AE/Exception.h"

#include <glm/common.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using splat::Clamp01;
using splat::LoadFloat;
using Asset = GaussianSplatAsset::Asset;
using VectorFormat = GaussianSplatAsset::VectorFormat;
using SHFormat = GaussianSplatAsset::SHFormat;
using ColorFormat = GaussianSplatAsset::ColorFormat;
using ChunkFormat = GaussianSplatAsset::ChunkFormat;
using PLYData = PLYFileReader::PLYData;

constexpr float kFloatMax = std::numeric_limits<float>::max();

uint64_t RoundUp8(uint64_t size) { return (size + 7) / 8 * 8; }

// Low and high corners of the usable positions of some splats, folded in order: of equal
// coordinates (+0 and -0) the first one stays, so the result does not depend on the threads;
// and the number of those splats that are never drawn.
struct Bounds {
    glm::vec3 mLow{kFloatMax};
    glm::vec3 mHigh{-kFloatMax};
    uint64_t mHidden = 0;

    void Widen(glm::vec3 low, glm::vec3 high)
    {
        mLow = glm::min(mLow, low);
        mHigh = glm::max(mHigh, high);
    }
    void Add(const Bounds& other)
    {
        Widen(other.mLow, other.mHigh);
        mHidden += other.mHidden;
    }
};

// Reads every row once, in file order, into its splat's summary; sets the bounds of the usable
// positions (zero when none is), in the layout and the asset, and the asset's hidden count.
splat::LargeVector<splat::SplatSummary> Summarise(const splat::PlainRows& rows, splat::PlainLayout& layout,
                                                  Asset& asset)
{
    const PLYData& data = rows.Data();
    splat::LargeVector<splat::SplatSummary> summaries(data.mCount);
    std::vector<Bounds> blockBounds(rows.BlockCount());
    rows.ForEachBlock([&](size_t block, uint64_t first, uint64_t count, const uint8_t* row) {
        Bounds bounds;
        for (uint64_t i = 0; i < count; ++i, row += data.mStride) {
            const splat::SplatSummary summary = splat::Summarise(layout, row);
            summaries[first + i] = summary;
            if (splat::IsUsablePosition(summary.mPosition))
                bounds.Widen(summary.mPosition, summary.mPosition);
            bounds.mHidden += splat::IsDrawn(summary) ? 0 : 1;
        }
        blockBounds[block] = bounds;
    });
    Bounds bounds;
    for (const Bounds& block : blockBounds)
        bounds.Add(block);
    if (bounds.mLow.x > bounds.mHigh.x)
        bounds.mLow = bounds.mHigh = glm::vec3(0.f);
    layout.mBoundsMin = asset.mBoundsMin = bounds.mLow;
    layout.mBoundsMax = asset.mBoundsMax = bounds.mHigh;
    asset.mHiddenCount = bounds.mHidden;
    return summaries;
}

// The asset order of the splats: Morton order of their positions within the bounds, ties in
// file order.
splat::MortonOrdering MortonOrder(const splat::Executor& executor,
                                  const splat::LargeVector<splat::SplatSummary>& summaries, glm::vec3 boundsMin,
                                  glm::vec3 boundsMax)
{
    glm::vec3 scale;
    for (int a = 0; a < 3; ++a)
        scale[a] = boundsMax[a] > boundsMin[a] ? 1.f / (boundsMax[a] - boundsMin[a]) : 0.f;
    splat::LargeVector<uint64_t> codes(summaries.size());
    splat::ParallelFor(executor, codes.size(), 65536, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            glm::uvec3 cell(0);
            for (int a = 0; a < 3; ++a) {
                const float p = summaries[i].mPosition[a];
                if (splat::IsUsableCoordinate(p))
                    cell[a] = static_cast<uint32_t>(Clamp01((p - boundsMin[a]) * scale[a]) * 2097151.f);
            }
            codes[i] = GaussianUtils::MortonEncode3(cell);
        }
    });
    return splat::SortByCode(executor, codes);
}

// The refusals a plain conversion can meet, checked before the splats are read.
void CheckPlainFormats(const Asset& asset)
{
    if (static_cast<int32_t>(asset.mSHFormat) >= static_cast<int32_t>(SHFormat::SHPalette65536))
        QE_THROW(qe::kErrInternalStructDamaged, "Clustering is not supported yet.");
    GaussianSplatAsset::GetVectorSize(asset.mPosFormat);
    GaussianSplatAsset::GetVectorSize(asset.mScaleFormat);
    for (const VectorFormat format : {asset.mPosFormat, asset.mScaleFormat})
        if (format == VectorFormat::PackedVertex)
            QE_THROW(qe::kErrInternalStructDamaged, "The vector format {} is only for compressed models.",
                     static_cast<int32_t>(format));
    GaussianSplatAsset::CalcColorDataSize(1, asset.mColorFormat);
    if (asset.mColorFormat == ColorFormat::BlockCompressed)
        QE_THROW(qe::kErrInternalStructDamaged, "BC7 compression is not supported yet.");
    GaussianSplatAsset::CalcSHDataSize(asset.mCount, asset.mSHFormat, asset.mSHDegree);
}

splat::PlainLayout MakeLayout(const PLYData& data, const Asset& asset)
{
    splat::PlainLayout layout;
    layout.mData = &data;
    layout.mDegree = asset.mSHDegree;
    layout.mCoefficients = (asset.mSHDegree + 1) * (asset.mSHDegree + 1) - 1;
    layout.mFileCoefficients = (data.mFileShDegree + 1) * (data.mFileShDegree + 1) - 1;
    const int64_t lastChannelEnd = int64_t(data.mRestOffsets[0]) + 4 * (2 * layout.mFileCoefficients + 16);
    layout.mRestOffset = layout.mFileCoefficients > 0 && lastChannelEnd <= data.mStride ? data.mRestOffsets[0] : -1;
    for (int i = 1; i < 3 * layout.mFileCoefficients; ++i)
        if (data.mRestOffsets[size_t(i)] != data.mRestOffsets[0] + 4 * i)
            layout.mRestOffset = -1;
    layout.mPosFormat = asset.mPosFormat;
    layout.mScaleFormat = asset.mScaleFormat;
    layout.mSHFormat = asset.mSHFormat;
    layout.mColorFormat = asset.mColorFormat;
    layout.mPosBytes = GaussianSplatAsset::GetVectorSize(asset.mPosFormat);
    layout.mOtherBytes = GaussianSplatAsset::GetOtherSizeNoSHIndex(asset.mScaleFormat);
    layout.mTexelBytes = GaussianSplatAsset::CalcColorDataSize(GaussianSplatAsset::TextureSize{1, 1}, asset.mColorFormat);
    if (asset.mSHDegree > 0)
        layout.mSHItemBytes = GaussianSplatAsset::CalcSHDataSize(1, asset.mSHFormat, asset.mSHDegree) -
                              GaussianSplatAsset::CalcSHDataSize(0, asset.mSHFormat, asset.mSHDegree);
    return layout;
}

// Sizes the streams; bytes that no splat writes (tails, padding after the last SH item, texels
// of no splat) are zeroed here, the rest is written by the conversion.
void AllocateStreams(const splat::PlainLayout& layout, Asset& asset)
{
    const uint64_t n = asset.mCount;
    const auto sizeWithZeroTail = [](splat::ByteVector& stream, uint64_t used, uint64_t size) {
        stream.resize(size);
        std::memset(stream.data() + used, 0, size - used);
    };
    sizeWithZeroTail(asset.mPosData, n * layout.mPosBytes, RoundUp8(n * layout.mPosBytes));
    sizeWithZeroTail(asset.mOtherData, n * layout.mOtherBytes, RoundUp8(n * layout.mOtherBytes));
    sizeWithZeroTail(asset.mSHData, n * layout.mSHItemBytes,
                     GaussianSplatAsset::CalcSHDataSize(n, asset.mSHFormat, asset.mSHDegree));
    asset.mChunkData.resize(GaussianSplatAsset::CalcChunkDataSize(n, ChunkFormat::MinMaxRanges));
    // Every 16-row band of the colour texture but the last is filled by the splats' tiles.
    asset.mColorTextureSize = GaussianSplatAsset::CalcTextureSize(n);
    const uint64_t colorBytes = GaussianSplatAsset::CalcColorDataSize(asset.mColorTextureSize, asset.mColorFormat);
    const uint64_t lastBandBytes = 16 * GaussianSplatAsset::kTextureWidth * layout.mTexelBytes;
    sizeWithZeroTail(asset.mColorData, colorBytes - lastBandBytes, colorBytes);
}

// Three passes: the rows into summaries (file order); the chunks from the summaries (asset
// order): ranges, records, positions, rotations, scales, colours; the SH items (file order,
// reading the rows again). The rows are never all in memory at once, and are read in file order.
void ConvertPlain(const splat::PlainRows& rows, Asset& asset)
{
    const PLYData& data = rows.Data();
    CheckPlainFormats(asset);
    splat::PlainLayout layout = MakeLayout(data, asset);
    const splat::LargeVector<splat::SplatSummary> summaries = Summarise(rows, layout, asset);
    const splat::Executor& executor = rows.GetExecutor();
    const splat::MortonOrdering ordering = MortonOrder(executor, summaries, layout.mBoundsMin, layout.mBoundsMax);
    AllocateStreams(layout, asset);

    const uint64_t chunks = asset.mChunkData.size() / GaussianSplatAsset::kMinMaxChunkBytes;
    struct SHRanges {
        splat::Range mChannel[3];
    };
    splat::LargeVector<SHRanges> shRanges(layout.mDegree > 0 ? chunks : 0);
    splat::ParallelFor(executor, chunks, 8, [&](size_t begin, size_t end) {
        for (size_t chunk = begin; chunk < end; ++chunk) {
            const splat::ChunkRanges ranges =
                splat::EncodeChunk(layout, summaries.data(), ordering.mOrder.data(), chunk, asset);
            if (layout.mDegree > 0)
                std::copy(std::begin(ranges.mSH), std::end(ranges.mSH), shRanges[chunk].mChannel);
        }
    });
    if (layout.mDegree == 0)
        return;
    rows.ForEachBlock([&](size_t, uint64_t first, uint64_t count, const uint8_t* row) {
        constexpr uint64_t kPrefetchDistance = 16;
        const uint64_t end = first + count;
        for (uint64_t i = first; i < std::min(end, first + kPrefetchDistance); ++i)
            splat::PrefetchSH(layout, ordering.mRank[i], asset);
        for (uint64_t i = first; i < end; ++i, row += data.mStride) {
            if (i + kPrefetchDistance < end)
                splat::PrefetchSH(layout, ordering.mRank[i + kPrefetchDistance], asset);
            const uint32_t index = ordering.mRank[i];
            splat::EncodeSH(layout, shRanges[index / GaussianSplatAsset::kChunkSize].mChannel, row, index, asset);
        }
    });
}

// The opacity byte of splat i of a compressed model: the low byte of its packed_color.
uint8_t& PackedOpacity(splat::ByteVector& vertices, uint64_t i)
{
    constexpr uint64_t kOpacityByte = 12;
    return vertices[i * GaussianSplatAsset::kPackedVertexBytes + kOpacityByte];
}

// A compressed model keeps its rows as read: the GPU decodes them against the chunk rows
// (min_x..max_z, then the log scales' min_scale_x..max_scale_z). A chunk whose ranges are not all
// finite would give its splats positions or scales that are not (an infinite scale covers the
// frame): its splats are hidden, as a plain model's are, by an opacity of 0, and take no part in
// the bounds. The bounds come from the other chunks' two corners, either of which may be the
// lower one: the GPU interpolates from the first to the second.
void TakeCompressed(PLYData& data, Asset& asset)
{
    asset.mSHDegree = 0;
    asset.mPosFormat = VectorFormat::PackedVertex;
    asset.mChunkFormat = ChunkFormat::CompressedInput;
    asset.mColorTextureSize = GaussianSplatAsset::CalcTextureSize(1);
    asset.mColorData.assign(GaussianSplatAsset::CalcColorDataSize(asset.mColorTextureSize, asset.mColorFormat), 0);
    asset.mPosData = std::move(data.mVertexData);
    asset.mChunkData = std::move(data.mChunkData);
    asset.mOtherData.assign(8, 0);
    asset.mSHData.assign(8, 0);
    glm::vec3 low(kFloatMax), high(-kFloatMax);
    constexpr uint64_t kChunkBytes = GaussianSplatAsset::kCompressedChunkBytes;
    for (uint64_t chunk = 0; chunk < asset.mChunkData.size() / kChunkBytes; ++chunk) {
        float ranges[12];
        std::memcpy(ranges, asset.mChunkData.data() + chunk * kChunkBytes, sizeof ranges);
        const bool finite = std::all_of(std::begin(ranges), std::end(ranges), [](float v) { return std::isfinite(v); });
        const uint64_t first = chunk * GaussianSplatAsset::kChunkSize;
        for (uint64_t i = first; i < std::min<uint64_t>(first + GaussianSplatAsset::kChunkSize, asset.mCount); ++i) {
            uint8_t& opacity = PackedOpacity(asset.mPosData, i);
            opacity = finite ? opacity : 0; // opacity 0 is culled by the draw
            asset.mHiddenCount += opacity == 0 ? 1 : 0;
        }
        if (finite) {
            const glm::vec3 corner1(ranges[0], ranges[1], ranges[2]), corner2(ranges[3], ranges[4], ranges[5]);
            low = glm::min(low, glm::min(corner1, corner2));
            high = glm::max(high, glm::max(corner1, corner2));
        }
    }
    if (low.x <= high.x) {
        asset.mBoundsMin = low;
        asset.mBoundsMax = high;
    }
}

} // namespace

void GaussianSplatAssetCreator::Settings::ApplyQualityLevel()
{
    struct Level {
        VectorFormat mPos, mScale;
        SHFormat mSH;
        ColorFormat mColor;
    };
    static constexpr Level kLevels[5] = {
        {VectorFormat::Float32x3, VectorFormat::Float32x3, SHFormat::SHFloat32, ColorFormat::RGBAFloat32},
        {VectorFormat::Unorm16x3, VectorFormat::Unorm16x3, SHFormat::SHUnorm11_10_11, ColorFormat::RGBAHalf},
        {VectorFormat::Unorm11_10_11, VectorFormat::Unorm11_10_11, SHFormat::SHUnorm5_6_5, ColorFormat::RGBAUnorm8},
        {VectorFormat::Unorm11_10_11, VectorFormat::Unorm6_5_5, SHFormat::SHPalette16384, ColorFormat::RGBAUnorm8},
        {VectorFormat::Unorm11_10_11, VectorFormat::Unorm6_5_5, SHFormat::SHPalette4096, ColorFormat::BlockCompressed},
    };
    if (mQuality == 5)
        return;
    if (mQuality < 0 || mQuality > 5)
        QE_THROW(qe::kErrInternalStructDamaged, "Failed to apply quality of {}", mQuality);
    const Level& level = kLevels[mQuality];
    mPosFormat = level.mPos;
    mScaleFormat = level.mScale;
    mSHFormat = level.mSH;
    mColorFormat = level.mColor;
}

namespace {

// The colour texture holds one texel per splat; a model that needs more rows than a GPU
// texture can have is refused here rather than when it is drawn.
void CheckTextureLimit(uint64_t count)
{
    const int32_t rows = GaussianSplatAsset::CalcTextureSize(count).mHeight;
    if (rows > GaussianSplatAsset::kMaxTextureHeight)
        QE_THROW(qe::kErrInternalStructDamaged,
                 "The model has {} splats, more than the {} that fit in the colour texture of at most {} rows.", count,
                 uint64_t(GaussianSplatAsset::kMaxTextureHeight) * GaussianSplatAsset::kTextureWidth,
                 GaussianSplatAsset::kMaxTextureHeight);
}

// Megabytes (rounded up) of the asset the settings make of `count` splats; 0 when the
// settings have no size rule.
uint64_t AssetMegabytes(uint64_t count, int32_t degree, const GaussianSplatAssetCreator::Settings& settings)
{
    Asset sized;
    sized.mCount = count;
    sized.mSHDegree = degree;
    sized.mPosFormat = settings.mPosFormat;
    sized.mScaleFormat = settings.mScaleFormat;
    sized.mSHFormat = settings.mSHFormat;
    sized.mColorFormat = settings.mColorFormat;
    try {
        return (GaussianSplatAsset::GetSizeInfo(sized).mTotalSize + (1 << 20) - 1) >> 20;
    } catch (const qe::Exception&) {
        return 0;
    }
}

[[noreturn]] void ThrowOutOfMemory(uint64_t count, int32_t degree, const GaussianSplatAssetCreator::Settings& settings)
{
    QE_THROW_LOAD_SHORTAGE("Not enough memory to convert {} splats ({} MB).", count,
                           AssetMegabytes(count, degree, settings));
}

// Converts a read; the rows of a plain model come from `file` when it is given (the read then
// holds only the header), else from the read.
std::unique_ptr<Asset> Convert(PLYData data, const GaussianSplatAssetCreator::Settings& settings, bool readData,
                               const splat::ModelFile* file, const splat::Executor& executor)
{
    auto asset = std::make_unique<Asset>();
    asset->mCount = data.mCount;
    asset->mSHDegree = data.mShDegree;
    asset->mPosFormat = settings.mPosFormat;
    asset->mScaleFormat = settings.mScaleFormat;
    asset->mSHFormat = settings.mSHFormat;
    asset->mColorFormat = settings.mColorFormat;
    asset->mChunkFormat = ChunkFormat::MinMaxRanges;
    if (!data.mChunkData.empty()) {
        TakeCompressed(data, *asset);
        return asset;
    }
    CheckTextureLimit(data.mCount);
    if (!readData)
        return asset;
    ConvertPlain(file ? splat::PlainRows(data, *file, executor) : splat::PlainRows(data, executor), *asset);
    return asset;
}

// Every failure reaches the caller as a load error with a text for the user, so that a model
// that cannot be loaded is reported and never stops a frame. The reader's refusals pass as they
// are; the conversion's own failures are failures of another kind, which keep the exception they
// stand for as their cause.
std::unique_ptr<Asset> ConvertGuarded(PLYData data, const GaussianSplatAssetCreator::Settings& settings, bool readData,
                                      const splat::ModelFile* file, const splat::Executor& executor)
{
    const uint64_t count = data.mCount;
    const int32_t degree = data.mShDegree;
    try {
        return Convert(std::move(data), settings, readData, file, executor);
    } catch (const PLYFileReader::LoadModelException&) {
        throw;
    } catch (const qe::Exception& e) {
        QE_THROW_LOAD_FAILURE(e.GetCode(), "{}", e.GetMessageText());
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory(count, degree, settings);
    } catch (const std::length_error&) { // a stream larger than a vector can hold
        ThrowOutOfMemory(count, degree, settings);
    } catch (const std::exception& e) {
        QE_THROW_LOAD_FAILURE(qe::kErrInternalStructDamaged, "Failed to convert the model: {}", e.what());
    }
}

} // namespace

std::unique_ptr<GaussianSplatAsset::Asset> GaussianSplatAssetCreator::CreateAsset(const std::filesystem::path& path,
                                                                                  const Settings& settings,
                                                                                  bool readData,
                                                                                  const splat::Executor& executor)
{
    return CreateAsset(splat::ModelFile(path), settings, readData, executor);
}

// A plain model's rows stay in the file and are read block by block as the conversion goes; a
// compressed model's rows are read whole, since the asset keeps them.
std::unique_ptr<GaussianSplatAsset::Asset> GaussianSplatAssetCreator::CreateAsset(const splat::ModelFile& file,
                                                                                  const Settings& settings,
                                                                                  bool readData,
                                                                                  const splat::Executor& executor)
{
    PLYData header = PLYFileReader::ReadFile(file, settings.mMaxSHDegree, false, executor);
    if (!readData)
        return ConvertGuarded(std::move(header), settings, false, nullptr, executor);
    if (header.mCompressed)
        return ConvertGuarded(PLYFileReader::ReadFile(file, settings.mMaxSHDegree, true, executor), settings, true,
                              nullptr, executor);
    return ConvertGuarded(std::move(header), settings, true, &file, executor);
}

std::unique_ptr<GaussianSplatAsset::Asset> GaussianSplatAssetCreator::CreateAsset(PLYFileReader::PLYData data,
                                                                                  const Settings& settings,
                                                                                  bool readData,
                                                                                  const splat::Executor& executor)
{
    return ConvertGuarded(std::move(data), settings, readData, nullptr, executor);
}
