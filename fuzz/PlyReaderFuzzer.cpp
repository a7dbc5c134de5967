// libFuzzer target: the PLY header parser, the splat file reader and the asset creator on
// arbitrary bytes. A refusal must be a PLYFileReader::LoadModelException; anything else that
// escapes, a sanitizer report or a broken size rule is a finding.
#include "Brimlow/GaussianSplatAssetCreator.h"
#include "Brimlow/PLYFileReader.h"
#include "Brimlow/PlyHeader.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void ParseHeaderOnly(const uint8_t* data, size_t size)
{
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    tinyply::PlyFile ply;
    try {
        ply.parse_header(stream);
    } catch (const std::runtime_error&) {
        return;
    }
    for (const tinyply::PlyElement& element : ply.get_elements())
        for (const tinyply::PlyProperty& property : element.mProperties)
            Check(tinyply::property_type_size(property.mType) >= 0);
}

void Convert(const PLYFileReader::PLYData& read, int quality)
{
    GaussianSplatAssetCreator::Settings settings;
    settings.mQuality = quality;
    settings.ApplyQualityLevel();
    const auto asset = GaussianSplatAssetCreator::CreateAsset(PLYFileReader::PLYData(read), settings, true);
    Check(asset->mCount == read.mCount);
    Check(std::isfinite(asset->mBoundsMin.x) && std::isfinite(asset->mBoundsMax.z));
    if (asset->mPosFormat == GaussianSplatAsset::VectorFormat::PackedVertex) {
        Check(asset->mPosData.size() == read.mCount * 16);
        return;
    }
    Check(asset->mChunkData.size() == GaussianSplatAsset::CalcChunkDataSize(asset->mCount, asset->mChunkFormat));
    Check(asset->mColorData.size() ==
          GaussianSplatAsset::CalcColorDataSize(asset->mColorTextureSize, asset->mColorFormat));
    Check(asset->mSHData.size() ==
          GaussianSplatAsset::CalcSHDataSize(asset->mCount, asset->mSHFormat, asset->mSHDegree));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ParseHeaderOnly(data, size);
    try {
        const PLYFileReader::PLYData header = PLYFileReader::ReadBytes({data, size}, 3, false);
        const PLYFileReader::PLYData read = PLYFileReader::ReadBytes({data, size}, 3, true);
        Check(header.mCount == read.mCount && header.mStride == read.mStride);
        Check(read.mVertexData.size() == read.mCount * uint64_t(read.mStride));
        Convert(read, 0);
        Convert(read, 2);
    } catch (const PLYFileReader::LoadModelException&) {
    }
    return 0;
}
