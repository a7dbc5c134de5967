/*
 * Turns fixed-size export records into a packed binary PLY file. WriteSplatPly counts the records
 * to keep, packs them into one buffer, then writes header and buffer through a replacing file. The
 * property order in MakeSplatPlyHeader and the copy order in WriteSplatPly describe the same
 * vertex, so a change to one needs the same change in the other. Degrees must lie between 0 and 3,
 * because a record has room for 15 rest coefficients per channel.
 */
#include "SplatPlyWriter.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Misc/ReplacingFile.h"
#include "PluginBase/StringUtils.h"

#include <fmt/format.h>

#include <cstring>
#include <system_error>
#include <vector>

namespace {

// Float positions in the record (after the 4-byte skip word).
constexpr size_t kRestPerChannel = 15;
// Byte offsets that follow on from each other: 4 + 6 * 4 = 28, 28 + 3 * 4 = 40, 40 + 45 * 4 = 220,
// and 220 + 8 * 4 = 252, the record size.
constexpr size_t kPosition = 4;      // position and normal: 6 floats
constexpr size_t kDc = 28;           // 3 floats
constexpr size_t kRest = 40;         // 45 floats: red, green, blue
constexpr size_t kOpacity = 220;     // opacity, scale, rotation: 8 floats

uint32_t SkipWord(const std::byte* record)
{
    uint32_t skip;
    std::memcpy(&skip, record, sizeof(skip));
    return skip;
}

[[noreturn]] void ThrowFileError(const char* what, const std::filesystem::path& path, const std::error_code& error)
{
    QE_THROW(qe::kErrInternalStructDamaged, "Failed to {} file \"{}\": {}", what, qe::PathToUTF8(path),
             error.message());
}

} // namespace

std::string MakeSplatPlyHeader(uint64_t count, int32_t degree)
{
    const int32_t coefficients = (degree + 1) * (degree + 1);
    std::string header = fmt::format("ply\nformat binary_little_endian 1.0\nelement vertex {}\n", count);
    header += "property float x\nproperty float y\nproperty float z\nproperty float nx\nproperty float ny\n"
              "property float nz\nproperty float f_dc_0\nproperty float f_dc_1\nproperty float f_dc_2\n";
    // The three DC values are already listed above, hence the minus 3: degree 2 has 9 coefficients
    // per channel and so 3 * 9 - 3 = 24 rest properties.
    for (int32_t k = 0; k < 3 * coefficients - 3; ++k)
        header += fmt::format("property float f_rest_{}\n", k);
    header += "property float opacity\nproperty float scale_0\nproperty float scale_1\nproperty float scale_2\n"
              "property float rot_0\nproperty float rot_1\nproperty float rot_2\nproperty float rot_3\nend_header\n";
    return header;
}

uint64_t CountExportedSplats(std::span<const std::byte> records)
{
    uint64_t count = 0;
    // Bytes at the end that do not fill a whole record are ignored, here and in the loops below.
    for (size_t offset = 0; offset + kExportRecordSize <= records.size(); offset += kExportRecordSize)
        count += SkipWord(records.data() + offset) == 0 ? 1 : 0;
    return count;
}

void WriteSplatPly(const std::filesystem::path& path, std::span<const std::byte> records, int32_t degree)
{
    const size_t rest = static_cast<size_t>((degree + 1) * (degree + 1) - 1); // per channel
    // 14 floats for position, normal, opacity, scale and rotation, plus DC and rest for three
    // channels. Degree 3 gives (14 + 3 * 16) * 4 = 248 bytes, degree 0 gives 68.
    const size_t vertexBytes = (14 + 3 * (rest + 1)) * sizeof(float);
    const uint64_t count = CountExportedSplats(records);

    // Sized by the same skip test that the loop applies, so the copies fill the buffer exactly.
    std::vector<std::byte> body(count * vertexBytes);
    std::byte* out = body.data();
    for (size_t offset = 0; offset + kExportRecordSize <= records.size(); offset += kExportRecordSize) {
        const std::byte* record = records.data() + offset;
        if (SkipWord(record) != 0)
            continue;
        std::memcpy(out, record + kPosition, 9 * sizeof(float)); // position, normal, DC colour
        out += 9 * sizeof(float);
        for (size_t channel = 0; channel < 3; ++channel) {
            // The source steps by 15 floats per channel whatever the degree, while the output
            // closes the gaps: at degree 1, 12 bytes each are read from offsets 40, 100 and 160
            // and land side by side.
            std::memcpy(out, record + kRest + channel * kRestPerChannel * sizeof(float), rest * sizeof(float));
            out += rest * sizeof(float);
        }
        std::memcpy(out, record + kOpacity, 8 * sizeof(float)); // opacity, scale, rotation
        out += 8 * sizeof(float);
    }
    static_assert(kDc == kPosition + 6 * sizeof(float));

    const std::string header = MakeSplatPlyHeader(count, degree);
    // Written beside the target and renamed over it once whole: a partial model never takes its name.
    qe::ReplacingFile file(path);
    if (const std::error_code error = file.GetOpenError())
        ThrowFileError("open", path, error);
    std::error_code error = file.Write(header.data(), header.size());
    if (!error)
        error = file.Write(body.data(), body.size());
    if (error)
        ThrowFileError("write", path, error);
    // Close comes before Commit so that an error reported on closing still stops the rename.
    if ((error = file.Close()))
        ThrowFileError("close", path, error);
    if ((error = file.Commit()))
        ThrowFileError("replace", path, error);
}

void ClearRestAboveDegree(std::span<std::byte> records, int32_t degree)
{
    const size_t kept = static_cast<size_t>((degree + 1) * (degree + 1) - 1);
    for (size_t offset = 0; offset + kExportRecordSize <= records.size(); offset += kExportRecordSize)
        for (size_t channel = 0; channel < 3; ++channel) {
            std::byte* rest = records.data() + offset + kRest + channel * kRestPerChannel * sizeof(float);
            // The lower bands come first in each channel, so the tail is what goes: degree 1 keeps
            // 3 floats and zeroes 12, degree 3 zeroes none.
            std::memset(rest + kept * sizeof(float), 0, (kRestPerChannel - kept) * sizeof(float));
        }
}
