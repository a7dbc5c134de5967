/*
 * Builds PLY files in memory as byte strings for tests, in a plain layout of floats and a packed
 * one of 32-bit words. Header text and binary rows come from separate functions that list the same
 * fields in the same order, so a change to one needs the same change in the other. Append copies
 * values in the machine's byte order, which must be little-endian to match the format line.
 * Compress and Decompress form a pair around one chunk's ranges, and Decompress returns the values
 * after rounding, ready for the plain writers.
 */
#include "PlyFixtures.h"

#include "PluginBase/AE/Exception.h"

#include <gtest/gtest.h>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace fixtures {

namespace {

// Three channels of (degree + 1) squared coefficients, less the three f_dc values stored on their
// own: degree 2 gives 27 - 3 = 24.
int RestCount(int degree) { return (degree + 1) * (degree + 1) * 3 - 3; }

// The width written is that of the deduced type: 0.f adds four bytes, while 0.0 would add eight
// and shift the rest of the row.
void Append(std::string& out, auto value)
{
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

} // namespace

std::string PlainHeader(uint64_t count, int degree, bool withOpacity)
{
    std::string header = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(count) + "\n";
    for (const char* name : {"x", "y", "z", "nx", "ny", "nz", "f_dc_0", "f_dc_1", "f_dc_2"})
        header += std::string("property float ") + name + "\n";
    for (int i = 0; i < RestCount(degree); ++i)
        header += "property float f_rest_" + std::to_string(i) + "\n";
    if (withOpacity)
        header += "property float opacity\n";
    for (const char* name : {"scale_0", "scale_1", "scale_2", "rot_0", "rot_1", "rot_2", "rot_3"})
        header += std::string("property float ") + name + "\n";
    return header + "end_header\n";
}

std::string PlainRows(const std::vector<Splat>& splats, int degree, bool withOpacity)
{
    std::string rows;
    for (const Splat& s : splats) {
        for (int a = 0; a < 3; ++a)
            Append(rows, s.mPosition[a]);
        for (int a = 0; a < 3; ++a)
            Append(rows, 0.f);
        for (int a = 0; a < 3; ++a)
            Append(rows, s.mDc[a]);
        // A short mRest is padded with zeros and a long one cut, so each row has the length the
        // header announces.
        for (int i = 0; i < RestCount(degree); ++i)
            Append(rows, i < int(s.mRest.size()) ? s.mRest[size_t(i)] : 0.f);
        if (withOpacity)
            Append(rows, s.mOpacity);
        for (int a = 0; a < 3; ++a)
            Append(rows, s.mLogScale[a]);
        for (int a = 0; a < 4; ++a)
            Append(rows, s.mRotation[a]);
    }
    return rows;
}

std::string PlainFile(const std::vector<Splat>& splats, int degree, bool withOpacity)
{
    return PlainHeader(splats.size(), degree, withOpacity) + PlainRows(splats, degree, withOpacity);
}

std::string CompressedHeader(uint64_t chunks, uint64_t vertices)
{
    std::string header = "ply\nformat binary_little_endian 1.0\nelement chunk " + std::to_string(chunks) + "\n";
    for (const char* name : {"min_x", "min_y", "min_z", "max_x", "max_y", "max_z", "min_scale_x", "min_scale_y",
                             "min_scale_z", "max_scale_x", "max_scale_y", "max_scale_z"})
        header += std::string("property float ") + name + "\n";
    header += "element vertex " + std::to_string(vertices) + "\n";
    for (const char* name : {"packed_position", "packed_rotation", "packed_scale", "packed_color"})
        header += std::string("property uint ") + name + "\n";
    return header + "end_header\n";
}

// Counts come from whole groups of 12 floats and 4 words. Chunk rows go first because the header
// declares that element first.
std::string CompressedFile(const std::vector<float>& chunkFloats, const std::vector<uint32_t>& vertexWords)
{
    std::string file = CompressedHeader(chunkFloats.size() / 12, vertexWords.size() / 4);
    for (const float f : chunkFloats)
        Append(file, f);
    for (const uint32_t w : vertexWords)
        Append(file, w);
    return file;
}

namespace {

constexpr float kC0 = 0.28209479f;

// Maps each axis of the range to 0..1, then x to bits 31-21, y to 20-11 and z to 10-0. In a range
// of -1 to 1, x = 0 gives 1023.5, stored as 1024, which unpacks to about 0.0005.
uint32_t Pack111011(glm::vec3 v, glm::vec3 low, glm::vec3 high)
{
    const glm::vec3 t = glm::clamp((v - low) / (high - low), 0.0f, 1.0f);
    return uint32_t(std::lround(t.x * 2047)) << 21 | uint32_t(std::lround(t.y * 1023)) << 11 |
           uint32_t(std::lround(t.z * 2047));
}

glm::vec3 Unpack111011(uint32_t word, glm::vec3 low, glm::vec3 high)
{
    const glm::vec3 t(float(word >> 21) / 2047.f, float((word >> 11) & 1023) / 1023.f, float(word & 2047) / 2047.f);
    return low + (high - low) * t;
}

// For the identity (1, 0, 0, 0) component 0 is dropped and the others store 511.5 rounded to 512,
// so the word is 0x20080200.
uint32_t PackRotation(glm::vec4 rotation)
{
    glm::vec4 q = glm::normalize(rotation); // w, x, y, z
    int largest = 0;
    for (int i = 1; i < 4; ++i) {
        if (std::abs(q[i]) > std::abs(q[largest]))
            largest = i;
    }
    // q and -q are the same rotation; a positive dropped component lets UnpackRotation take the
    // positive root without a sign bit.
    if (q[largest] < 0)
        q = -q;
    uint32_t word = uint32_t(largest) << 30;
    int shift = 20;
    for (int i = 0; i < 4; ++i) {
        if (i == largest)
            continue;
        // Beside a larger component none of the others can exceed 1 / sqrt 2 in size, so the
        // mapping spans 0 to 1; the clamp keeps rounding from leaving the ten bits.
        word |= uint32_t(std::lround(std::clamp(q[i] / std::sqrt(2.0f) + 0.5f, 0.0f, 1.0f) * 1023)) << shift;
        shift -= 10;
    }
    return word;
}

glm::vec4 UnpackRotation(uint32_t word)
{
    const int largest = int(word >> 30);
    glm::vec4 q(0.0f);
    float sum = 0.0f;
    int shift = 20;
    for (int i = 0; i < 4; ++i) {
        if (i == largest)
            continue;
        q[i] = (float((word >> shift) & 1023) / 1023.f - 0.5f) * std::sqrt(2.0f);
        sum += q[i] * q[i];
        shift -= 10;
    }
    // Three fields of 1023 would give a sum of 1.5; the max then yields 0 instead of the NaN of a
    // negative root.
    q[largest] = std::sqrt(std::max(1.0f - sum, 0.0f));
    return q;
}

uint32_t Byte(float v)
{
    return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

} // namespace

CompressedRows Compress(const std::vector<Splat>& splats)
{
    // Inverted starts let the first splat set both ends. The ranges must be complete before
    // packing, as each packed value is a fraction of them.
    glm::vec3 low(1e9f), high(-1e9f), lowScale(1e9f), highScale(-1e9f);
    for (const Splat& s : splats) {
        low = glm::min(low, s.mPosition);
        high = glm::max(high, s.mPosition);
        lowScale = glm::min(lowScale, s.mLogScale);
        highScale = glm::max(highScale, s.mLogScale);
    }
    CompressedRows rows;
    rows.mChunk = {low.x, low.y, low.z, high.x, high.y, high.z,
                   lowScale.x, lowScale.y, lowScale.z, highScale.x, highScale.y, highScale.z};
    for (const Splat& s : splats) {
        // Red takes the top byte and opacity the lowest. An f_dc or opacity of 0 gives 0.5, stored
        // as 128; f_dc beyond about 1.77 in size saturates.
        const uint32_t color = Byte(0.5f + kC0 * s.mDc.x) << 24 | Byte(0.5f + kC0 * s.mDc.y) << 16 |
                               Byte(0.5f + kC0 * s.mDc.z) << 8 | Byte(1.0f / (1.0f + std::exp(-s.mOpacity)));
        // This order must match the packed_* properties of CompressedHeader and the w indices in
        // Decompress.
        rows.mWords.insert(rows.mWords.end(), {Pack111011(s.mPosition, low, high), PackRotation(s.mRotation),
                                               Pack111011(s.mLogScale, lowScale, highScale), color});
    }
    return rows;
}

std::vector<Splat> Decompress(const CompressedRows& rows)
{
    const std::vector<float>& c = rows.mChunk;
    const glm::vec3 low(c[0], c[1], c[2]), high(c[3], c[4], c[5]), lowScale(c[6], c[7], c[8]), highScale(c[9], c[10], c[11]);
    std::vector<Splat> splats(rows.mWords.size() / 4);
    for (size_t i = 0; i < splats.size(); ++i) {
        const uint32_t* w = &rows.mWords[4 * i];
        Splat& s = splats[i];
        s.mPosition = Unpack111011(w[0], low, high);
        s.mRotation = UnpackRotation(w[1]);
        s.mLogScale = Unpack111011(w[2], lowScale, highScale);
        for (int a = 0; a < 3; ++a)
            s.mDc[a] = (float((w[3] >> (24 - 8 * a)) & 255) / 255.f - 0.5f) / kC0;
        // Keeps the logit finite: alpha 0 would take the log of 0 and alpha 1 would divide by 0.
        const float alpha = std::clamp(float(w[3] & 255) / 255.f, 1e-6f, 1.0f - 1e-6f);
        s.mOpacity = std::log(alpha / (1.0f - alpha));
    }
    return splats;
}

std::string CompressedFile(const CompressedRows& rows)
{
    return CompressedFile(rows.mChunk, rows.mWords);
}

// The seed fixes the sequence of draws, so adding or removing one changes the values after it.
std::vector<Splat> RandomSplats(size_t count, int degree, uint32_t seed, float edge)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.f, 1.f);
    std::vector<Splat> splats(count);
    for (Splat& s : splats) {
        s.mPosition = glm::vec3(unit(random), unit(random), unit(random)) * (edge * 0.5f);
        s.mDc = glm::vec3(unit(random), unit(random), unit(random)) * 1.5f;
        s.mRest.resize(size_t(RestCount(degree)));
        for (float& r : s.mRest)
            r = unit(random) * 0.3f;
        // Within -4 to 4 the 8-bit sigmoid stays between 5 and 250, clear of the ends that
        // Decompress clamps.
        s.mOpacity = unit(random) * 4.f;
        s.mLogScale = glm::vec3(unit(random), unit(random), unit(random)) * 2.f - 4.f;
        s.mRotation = glm::vec4(unit(random), unit(random), unit(random), unit(random));
    }
    return splats;
}

// Only a view: the string must outlive it and stay unchanged.
std::span<const uint8_t> Bytes(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string FailureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const qe::Exception& e) {
        EXPECT_EQ(e.GetCode(), 512);
        return e.GetMessageText();
    }
    return "";
}

} // namespace fixtures
