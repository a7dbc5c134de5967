#include "ModelInfoCommand.h"

#include "PoolExecutor.h"

#include "Brimlow/GaussianSplatAssetCreator.h"
#include "Brimlow/ModelFile.h"
#include "Brimlow/PLYFileReader.h"
#include "Brimlow/PlyHeader.h"

#include "BrimlowHost/files/ReadFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <sstream>

namespace brimlow::cli {

namespace {

using Asset = GaussianSplatAsset;

std::string_view Name(Asset::VectorFormat format)
{
    switch (format) {
    case Asset::VectorFormat::Float32x3: return "Float32x3";
    case Asset::VectorFormat::Unorm16x3: return "Unorm16x3";
    case Asset::VectorFormat::Unorm11_10_11: return "Unorm11_10_11";
    case Asset::VectorFormat::Unorm6_5_5: return "Unorm6_5_5";
    case Asset::VectorFormat::PackedVertex: return "PackedVertex";
    }
    return "?";
}

std::string_view Name(Asset::SHFormat format)
{
    static constexpr std::string_view kNames[] = {"SHFloat32",      "SHHalf",         "SHUnorm11_10_11",
                                                  "SHUnorm5_6_5",   "SHPalette65536", "SHPalette32768",
                                                  "SHPalette16384", "SHPalette8192",  "SHPalette4096"};
    const auto index = static_cast<size_t>(format);
    return index < std::size(kNames) ? kNames[index] : "?";
}

std::string_view Name(Asset::ColorFormat format)
{
    switch (format) {
    case Asset::ColorFormat::RGBAFloat32: return "RGBAFloat32";
    case Asset::ColorFormat::RGBAHalf: return "RGBAHalf";
    case Asset::ColorFormat::RGBAUnorm8: return "RGBAUnorm8";
    case Asset::ColorFormat::BlockCompressed: return "BlockCompressed";
    }
    return "?";
}

std::string_view Name(Asset::ChunkFormat format)
{
    return format == Asset::ChunkFormat::CompressedInput ? "CompressedInput" : "MinMaxRanges";
}

// The bytes of a model's start in which its header's format line is looked for.
constexpr uint64_t kHeaderStart = 64 << 10;

// Why the reader refused the file it read (`input`, read as `file`), where its message does not
// say: the system's reason where the file cannot be read; for "Unexpected file format." alone (the
// header names no binary format), what the header names instead, read again from the same file.
std::optional<std::string> WhyRefused(const host::InputFile& input, const splat::ModelFile& file,
                                      const std::string& message)
{
    if (std::optional<std::string> reason = host::WhyUnreadable(input))
        return reason;
    if (message != "Unexpected file format.")
        return std::nullopt;
    try {
        // The format line opens a header: its start is enough.
        std::string start(static_cast<size_t>(std::min<uint64_t>(file.Size(), kHeaderStart)), '\0');
        if (!file.Read(0, reinterpret_cast<uint8_t*>(start.data()), start.size()))
            return std::nullopt;
        std::istringstream stream(start);
        tinyply::PlyFile header;
        header.parse_header(stream);
        return header.is_ascii_file() ? "text PLY files are not read" : "the header names no binary format";
    } catch (const std::exception&) {
        return std::nullopt; // the file was written to since the reader parsed its header
    }
}

// The report of the model opened once (`input`): read, converted and described through that one
// open file, and a refusal explained from it too. Returns the exit code.
int DescribeModel(const host::InputFile& input, int quality, std::ostream& out, std::ostream& err)
{
    const splat::ModelFile file(input.Path(), input.Descriptor());
    try {
        host::ThreadPool pool;
        WriteModelInfo(file, quality, PoolExecutor(pool), out);
        return 0;
    } catch (const PLYFileReader::LoadModelException& e) {
        // The reader's text names neither the file nor the system's reason for not reading it.
        const std::optional<std::string> reason = WhyRefused(input, file, e.mMessage);
        err << fmt::format("brimlow info: {}: {}{}\n", file.Path().string(), e.mMessage,
                           reason ? " (" + *reason + ")" : "");
    }
    return 1;
}

} // namespace

void WriteModelInfo(const splat::ModelFile& model, int quality, const splat::Executor& executor, std::ostream& out)
{
    GaussianSplatAssetCreator::Settings settings;
    settings.mQuality = quality;
    settings.mMaxSHDegree = 3;
    settings.ApplyQualityLevel();
    const auto asset = GaussianSplatAssetCreator::CreateAsset(model, settings, true, executor);
    const bool compressed = asset->mChunkFormat == Asset::ChunkFormat::CompressedInput;
    const Asset::SizeInfo sizes = Asset::GetSizeInfo(*asset);
    const glm::vec3 low = asset->mBoundsMin, high = asset->mBoundsMax;
    out << fmt::format("Model: {}\n", model.Path().string());
    out << fmt::format("Form: {}\n", compressed ? "compressed" : "plain");
    out << fmt::format("Splats: {}\n", asset->mCount);
    if (asset->mHiddenCount > 0)
        out << fmt::format("Hidden splats: {} (never drawn: a position, scale or opacity that is not a usable "
                           "number, or no opacity)\n",
                           asset->mHiddenCount);
    out << fmt::format("Spherical-harmonics degree: {}\n", asset->mSHDegree);
    if (asset->mHiddenCount == asset->mCount)
        out << "Bounds: none, no splat can be drawn\n";
    else
        out << fmt::format("Bounds: min ({}, {}, {}), max ({}, {}, {})\n", low.x, low.y, low.z, high.x, high.y,
                           high.z);
    out << fmt::format("Asset at quality {}:\n", quality);
    const auto line = [&](std::string_view stream, std::string_view format, uint64_t bytes) {
        out << fmt::format("  {:<9}{:<17}{:>12} bytes\n", stream, format, bytes);
    };
    line("position", Name(asset->mPosFormat), sizes.mPosSize);
    line("other", compressed ? "-" : Name(asset->mScaleFormat), sizes.mOtherSize);
    line("colour",
         fmt::format("{} {}x{}", Name(asset->mColorFormat), asset->mColorTextureSize.mWidth,
                     asset->mColorTextureSize.mHeight),
         sizes.mColorSize);
    line("SH", compressed ? "-" : Name(asset->mSHFormat), sizes.mSHSize);
    line("chunks", Name(asset->mChunkFormat), sizes.mChunkSize);
    line("total", "", sizes.mTotalSize);
}

int RunModelInfo(const std::filesystem::path& model, int quality, std::ostream& out, std::ostream& err)
{
    try {
        // Opened once: every read of the model, and of its header again to say why it is refused,
        // is of the file that was looked at and checked.
        return DescribeModel(host::InputFile(model), quality, out, err);
    } catch (const PLYFileReader::LoadModelException& e) { // no descriptor left for the reader's own
        err << fmt::format("brimlow info: {}: {}\n", model.string(), e.mMessage);
    } catch (const qe::Exception& e) {
        err << "brimlow info: " << e.GetMessageText() << "\n";
    } catch (const std::exception& e) {
        err << "brimlow info: " << e.what() << "\n";
    }
    return 1;
}

} // namespace brimlow::cli
