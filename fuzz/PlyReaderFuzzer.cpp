// libFuzzer target: the PLY header parser with its general data reader, the splat file reader
// (from memory and from a file, whose header is read in blocks and whose data in pieces) and the
// asset creator on arbitrary bytes. A refusal must be a PLYFileReader::LoadModelException;
// anything else that escapes, a sanitizer report, a broken size rule or a decoded value that is
// not finite or lies outside the model's bounds is a finding. Where the input's shortage of memory
// was met, a read or a conversion fails as a shortage (the reader's exception of code 4, or the
// std::bad_alloc that the header parser gives) or reads as it does without.
#include "FuzzSupport.h"

#include "Brimlow/GaussianSplatAssetCreator.h"
#include "Brimlow/HalfFloat.h"
#include "Brimlow/PLYFileReader.h"
#include "Brimlow/PlyHeader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include <unistd.h>

namespace {

using Asset = GaussianSplatAsset::Asset;
using VectorFormat = GaussianSplatAsset::VectorFormat;

using brimlow::fuzz::ReaderCall;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Ends the input: its shortage of memory was met, and refused as a shortage.
struct ShortageRefused {};

void ParseHeaderOnly(const uint8_t* data, size_t size)
{
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    tinyply::PlyFile ply;
    try {
        ply.parse_header(stream);
    } catch (const std::runtime_error&) {
        return;
    }
    for (const tinyply::PlyElement& element : ply.get_elements()) {
        for (const tinyply::PlyProperty& property : element.mProperties)
            Check(tinyply::property_type_size(property.mType) >= 0);
        if (!element.mProperties.empty()) {
            try {
                ply.request_properties_from_element(element.mName, {element.mProperties.front().mName});
            } catch (const std::invalid_argument&) {
            }
        }
    }
    // The general data reader refuses what it cannot read with a standard error.
    try {
        ply.read(stream);
    } catch (const std::runtime_error&) {
    }
}

template <class T>
T Load(const uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// A range of two halves (low 16 bits the minimum): both finite and ordered.
void CheckHalfRange(uint32_t word)
{
    const float min = HalfToFloat(uint16_t(word & 0xFFFF)), max = HalfToFloat(uint16_t(word >> 16));
    Check(std::isfinite(min) && std::isfinite(max) && min <= max);
}

// The stored fraction of a position component within its chunk range.
float PositionFraction(const Asset& asset, uint64_t i, int axis)
{
    if (asset.mPosFormat == VectorFormat::Float32x3)
        return Load<float>(asset.mPosData.data() + i * 12 + uint64_t(axis) * 4);
    const uint32_t word = Load<uint32_t>(asset.mPosData.data() + i * 4); // Unorm11_10_11
    const int shift[3] = {0, 11, 21}, bits[3] = {11, 10, 11};
    return float((word >> shift[axis]) & ((1u << bits[axis]) - 1)) / float((1u << bits[axis]) - 1);
}

// Every chunk's ranges are finite and ordered; every splat decodes to a finite position within
// the model's bounds (a hidden splat sits at the minimum corner).
void CheckDecodedValues(const Asset& asset)
{
    for (uint64_t chunk = 0; chunk * 256 < asset.mCount; ++chunk) {
        const uint8_t* record = asset.mChunkData.data() + chunk * 64;
        for (int i = 0; i < 7; ++i) // colour, opacity and scale ranges
            CheckHalfRange(Load<uint32_t>(record + (i < 4 ? 4 * i : 40 + 4 * (i - 4))));
        if (asset.mSHDegree > 0)
            for (int c = 0; c < 3; ++c)
                CheckHalfRange(Load<uint32_t>(record + 52 + 4 * c));
        for (uint64_t i = chunk * 256; i < std::min(asset.mCount, chunk * 256 + 256); ++i) {
            for (int a = 0; a < 3; ++a) {
                const float min = Load<float>(record + 16 + 8 * a), max = Load<float>(record + 20 + 8 * a);
                const float fraction = PositionFraction(asset, i, a);
                Check(fraction >= 0.f && fraction <= 1.f);
                const float p = min + fraction * (max - min);
                const float slack = 1e-5f * (std::fabs(asset.mBoundsMin[a]) + std::fabs(asset.mBoundsMax[a])) + 1e-5f;
                Check(std::isfinite(p) && p >= asset.mBoundsMin[a] - slack && p <= asset.mBoundsMax[a] + slack);
            }
        }
    }
}

// The path of this process's one file, removed when the process ends.
const std::filesystem::path& TempPath()
{
    struct TempFile {
        std::filesystem::path mPath =
            std::filesystem::temp_directory_path() / ("ply-fuzz-" + std::to_string(::getpid()) + ".ply");
        ~TempFile()
        {
            std::error_code ignored;
            std::filesystem::remove(mPath, ignored);
        }
    };
    static const TempFile file;
    return file.mPath;
}

// Converts the read, and the file TempPath() holds the same bytes of: the rows read as the
// conversion goes must give the same asset as the rows read first.
void Convert(const PLYFileReader::PLYData& read, int quality)
{
    GaussianSplatAssetCreator::Settings settings;
    settings.mQuality = quality;
    settings.ApplyQualityLevel();
    const auto create = [&settings](auto&& source) {
        const ReaderCall call;
        return GaussianSplatAssetCreator::CreateAsset(std::forward<decltype(source)>(source), settings, true);
    };
    const auto asset = create(PLYFileReader::PLYData(read));
    const auto fromFile = create(TempPath());
    Check(fromFile->mPosData == asset->mPosData && fromFile->mOtherData == asset->mOtherData &&
          fromFile->mColorData == asset->mColorData && fromFile->mSHData == asset->mSHData &&
          fromFile->mChunkData == asset->mChunkData);
    Check(asset->mCount == read.mCount);
    Check(std::isfinite(asset->mBoundsMin.x) && std::isfinite(asset->mBoundsMax.z));
    if (asset->mPosFormat == VectorFormat::PackedVertex) {
        Check(asset->mPosData.size() == read.mCount * 16);
        return;
    }
    Check(asset->mChunkData.size() == GaussianSplatAsset::CalcChunkDataSize(asset->mCount, asset->mChunkFormat));
    Check(asset->mColorData.size() ==
          GaussianSplatAsset::CalcColorDataSize(asset->mColorTextureSize, asset->mColorFormat));
    Check(asset->mSHData.size() ==
          GaussianSplatAsset::CalcSHDataSize(asset->mCount, asset->mSHFormat, asset->mSHDegree));
    CheckDecodedValues(*asset);
}

// The same bytes in TempPath(), which the file path reads: the header in blocks, the data in pieces.
void WriteTempFile(const uint8_t* data, size_t size)
{
    std::ofstream out(TempPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// Where the input's shortage of memory was met, the reader's refusal in `read` (a call of the reader)
// is one for want of memory, which ends the input, or the one it makes without the shortage.
template <class Read>
void CheckShortage(const PLYFileReader::LoadModelException& refusal, Read read)
{
    if (brimlow::fuzz::ShortageMet() && refusal.IsShortage())
        throw ShortageRefused();
    brimlow::fuzz::RequireOwnRefusal(refusal.mMessage, [&read]() -> std::optional<std::string> {
        try {
            read();
        } catch (const PLYFileReader::LoadModelException& again) {
            return again.mMessage;
        }
        return std::nullopt;
    });
}

// The refusal's text, or "" when the read succeeds (its result in `result`).
template <class Read>
std::string Refusal(Read read, PLYFileReader::PLYData& result)
{
    try {
        const ReaderCall call;
        result = read();
    } catch (const PLYFileReader::LoadModelException& e) {
        CheckShortage(e, read);
        return e.mMessage.empty() ? "(empty message)" : e.mMessage;
    }
    return "";
}

void Read(const uint8_t* data, size_t size)
{
    ParseHeaderOnly(data, size);
    PLYFileReader::PLYData header, read, fromFile;
    const std::string headerRefusal = Refusal([&] { return PLYFileReader::ReadBytes({data, size}, 3, false); }, header);
    const std::string refusal = Refusal([&] { return PLYFileReader::ReadBytes({data, size}, 3, true); }, read);
    // Reading from a file refuses exactly what reading from memory refuses, and reads the same.
    WriteTempFile(data, size);
    Check(Refusal([] { return PLYFileReader::ReadFile(TempPath(), 3, true); }, fromFile) == refusal);
    if (!refusal.empty())
        return;
    Check(headerRefusal.empty() && header.mCount == read.mCount && header.mStride == read.mStride);
    Check(read.mVertexData.size() == read.mCount * uint64_t(read.mStride));
    Check(fromFile.mVertexData == read.mVertexData && fromFile.mChunkData == read.mChunkData);
    for (const int quality : {0, 2}) {
        try {
            Convert(read, quality);
        } catch (const PLYFileReader::LoadModelException& e) {
            CheckShortage(e, [&] { Convert(read, quality); });
            break;
        }
    }
}

} // namespace

int brimlow::fuzz::TestOneInput(const uint8_t* data, size_t size)
{
    try {
        Read(data, size);
    } catch (const ShortageRefused&) {
    } catch (const std::bad_alloc&) {
        RequireShortage();
    }
    return 0;
}
