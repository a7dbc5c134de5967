#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

// Writes exported splat records as a binary little-endian PLY model that the effect can load
// again. A record is the 252-byte export record of one splat instance: a skip word, then
// position, normal, DC colour, 15 rest coefficients per channel (red, green, blue), opacity,
// scale and rotation, all 32-bit floats.
inline constexpr size_t kExportRecordSize = 252;

// The header for `count` vertices with spherical harmonics up to `degree` (0 to 3).
std::string MakeSplatPlyHeader(uint64_t count, int32_t degree);

// The number of records whose skip word is 0.
uint64_t CountExportedSplats(std::span<const std::byte> records);

// Writes every record whose skip word is 0, replacing the file: written beside it and renamed over
// it once complete. Throws qe::Exception 512 when the file cannot be opened, written, closed or
// renamed; the target is then as it was.
void WriteSplatPly(const std::filesystem::path& path, std::span<const std::byte> records, int32_t degree);

// Zeroes the rest coefficients above `degree` in every record, for a model of a lower degree
// than the file's.
void ClearRestAboveDegree(std::span<std::byte> records, int32_t degree);
