#pragma once

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// Small PLY files for tests, written byte by byte here (not by the code under test).
namespace fixtures {

// One splat as a file stores it: log scales, the rotation scalar first, raw opacity.
struct Splat {
    glm::vec3 mPosition{0.f};
    glm::vec3 mDc{0.f};
    std::vector<float> mRest; // per channel, all red first, then green, then blue
    float mOpacity = 0.f;
    glm::vec3 mLogScale{0.f};
    glm::vec4 mRotation{1.f, 0.f, 0.f, 0.f}; // rot_0 (scalar) .. rot_3
};

// Property lines of a plain file in the order the scene export writes: x y z nx ny nz f_dc_*
// f_rest_* opacity scale_* rot_*; 0, 9, 24 or 45 rest properties for degrees 0 to 3.
std::string PlainHeader(uint64_t count, int degree, bool withOpacity = true);

// The rows of those properties (normals 0).
std::string PlainRows(const std::vector<Splat>& splats, int degree, bool withOpacity = true);

std::string PlainFile(const std::vector<Splat>& splats, int degree, bool withOpacity = true);

// A compressed file with the given chunk rows (12 floats each) and vertex words (4 each).
std::string CompressedFile(const std::vector<float>& chunkFloats, const std::vector<uint32_t>& vertexWords);
std::string CompressedHeader(uint64_t chunks, uint64_t vertices);

// The rows of a compressed file of one chunk (at most 256 splats), by the common compressed-PLY
// convention: positions and log scales as 11-10-11 bits within the chunk's ranges, the rotation
// with its largest component dropped (bits 31-30 its index in w, x, y, z order; the other three
// in that order as 10 bits of q / sqrt 2 + 0.5), the colour as 8 bits of 0.5 + C0 f_dc and the
// opacity as 8 bits of its sigmoid.
struct CompressedRows {
    std::vector<float> mChunk;     // 12 floats: position minimum, maximum, log-scale minimum, maximum
    std::vector<uint32_t> mWords;  // 4 per splat
};
CompressedRows Compress(const std::vector<Splat>& splats);
// What the rows mean, as a file of plain splats would store it (degree 0); opacities whose
// 8-bit value is 0 or 255 come back as the logits of 1e-6 and 1 - 1e-6.
std::vector<Splat> Decompress(const CompressedRows& rows);
std::string CompressedFile(const CompressedRows& rows);

// Splats with varied, reproducible values (positions in a cube of the given edge).
std::vector<Splat> RandomSplats(size_t count, int degree, uint32_t seed, float edge = 2.f);

std::span<const uint8_t> Bytes(const std::string& text);

// The message of the qe::Exception (code 512) the call throws, without the framework's
// formatting; "" when it throws none.
std::string FailureOf(const std::function<void()>& call);

} // namespace fixtures
