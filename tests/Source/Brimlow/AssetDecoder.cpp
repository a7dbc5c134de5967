/*
 * Rebuilds splat values from an asset's byte streams and states how far each may lie from its
 * source. Decode and ErrorBounds both start from the ranges ReadChunk finds for the splat's chunk:
 * stored values are mostly fractions of those ranges, and the error bounds scale with them.
 * Nothing checks indices or stream sizes, so the splat must exist and its data must have been
 * loaded.
 */
#include "AssetDecoder.h"

#include <glm/common.hpp>
#include <glm/vec2.hpp>

#include <cmath>
#include <cstring>

namespace decoder {

namespace {

using VF = GaussianSplatAsset::VectorFormat;
using SF = GaussianSplatAsset::SHFormat;
using CF = GaussianSplatAsset::ColorFormat;

// Copies the bytes because fields may lie at addresses not aligned for T; they are taken in the
// host's byte order.
template <class T>
T Load(const uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Maps a bit field to 0..1, with all bits set giving exactly 1. `bits` must stay below 32 or the
// mask's shift is undefined.
float Bits(uint32_t word, int shift, int bits) { return float((word >> shift) & ((1u << bits) - 1)) / float((1u << bits) - 1); }

glm::vec3 DecodeVector(const uint8_t* p, VF format)
{
    switch (format) {
    case VF::Float32x3: return {Load<float>(p), Load<float>(p + 4), Load<float>(p + 8)};
    case VF::Unorm16x3: return {Load<uint16_t>(p) / 65535.f, Load<uint16_t>(p + 2) / 65535.f, Load<uint16_t>(p + 4) / 65535.f};
    case VF::Unorm11_10_11: {
        const uint32_t w = Load<uint32_t>(p);
        return {Bits(w, 0, 11), Bits(w, 11, 10), Bits(w, 21, 11)};
    }
    default: {
        // Only two bytes are read here, with the extra bit going to x.
        const uint32_t w = Load<uint16_t>(p);
        return {Bits(w, 0, 6), Bits(w, 6, 5), Bits(w, 11, 5)};
    }
    }
}

// The step of one stored unit of each component, as a fraction of the chunk range.
glm::vec3 VectorStep(VF format)
{
    // These steps are the reciprocals of DecodeVector's divisors, so the two must change together.
    // Floats have no fixed step and get a small allowance instead.
    switch (format) {
    case VF::Float32x3: return glm::vec3(1e-6f);
    case VF::Unorm16x3: return glm::vec3(1.f / 65535.f);
    case VF::Unorm11_10_11: return {1.f / 2047.f, 1.f / 1023.f, 1.f / 2047.f};
    default: return {1.f / 63.f, 1.f / 31.f, 1.f / 31.f};
    }
}

glm::vec2 Half2(uint32_t word) { return {HalfToFloat(uint16_t(word & 0xFFFF)), HalfToFloat(uint16_t(word >> 16))}; }

glm::vec3 Mix(glm::vec3 min, glm::vec3 max, glm::vec3 t) { return min + t * (max - min); }

} // namespace

float HalfToFloat(uint16_t half)
{
    const int exponent = (half >> 10) & 31;
    const int mantissa = half & 1023;
    const float sign = (half & 0x8000) ? -1.f : 1.f;
    // Zero and subnormals have no implicit leading bit; multiplying by the sign keeps -0 distinct
    // from +0.
    if (exponent == 0)
        return sign * std::ldexp(float(mantissa), -24);
    if (exponent == 31)
        return mantissa ? NAN : sign * INFINITY;
    // Adds the implicit bit as 1024: 0x3C00 has exponent 15 and mantissa 0, giving 1024 * 2^-10 =
    // 1.
    return sign * std::ldexp(float(mantissa + 1024), exponent - 25);
}

// Splats fill 16 x 16 tiles in Morton order, 128 tiles to a row of the 2048-wide texture. Splat
// 259 is entry 3 of tile 1: x = 1, y = 1, so its texel is 2048 + 16 + 1 = 2065.
uint64_t TexelOf(uint64_t i)
{
    uint64_t x = 0, y = 0;
    for (int bit = 0; bit < 4; ++bit) {
        x |= ((i >> (2 * bit)) & 1) << bit;
        y |= ((i >> (2 * bit + 1)) & 1) << bit;
    }
    const uint64_t tile = i / 256;
    return (16 * (tile / 128) + y) * 2048 + 16 * (tile % 128) + x;
}

ChunkRanges ReadChunk(const GaussianSplatAsset::Asset& asset, uint64_t chunk)
{
    // A record is 64 bytes: colour ranges at 0, position at 16, scale at 40 and SH at 52.
    // Positions are full floats with min and max alternating per axis; the rest are half pairs
    // with the minimum in the low half.
    const uint8_t* record = asset.mChunkData.data() + chunk * 64;
    ChunkRanges r;
    for (int c = 0; c < 4; ++c) {
        const glm::vec2 range = Half2(Load<uint32_t>(record + 4 * c));
        r.mColorMin[c] = range.x;
        r.mColorMax[c] = range.y;
    }
    for (int a = 0; a < 3; ++a) {
        r.mPosMin[a] = Load<float>(record + 16 + 8 * a);
        r.mPosMax[a] = Load<float>(record + 20 + 8 * a);
        const glm::vec2 scale = Half2(Load<uint32_t>(record + 40 + 4 * a));
        r.mScaleMin[a] = scale.x;
        r.mScaleMax[a] = scale.y;
        const glm::vec2 sh = Half2(Load<uint32_t>(record + 52 + 4 * a));
        r.mSHMin[a] = sh.x;
        r.mSHMax[a] = sh.y;
    }
    return r;
}

Splat Decode(const GaussianSplatAsset::Asset& asset, uint64_t i)
{
    // A chunk covers 256 consecutive splats, so splat 600 uses chunk 2.
    const ChunkRanges r = ReadChunk(asset, i / 256);
    Splat s;
    const uint64_t posBytes = GaussianSplatAsset::GetVectorSize(asset.mPosFormat);
    s.mPosition = Mix(r.mPosMin, r.mPosMax, DecodeVector(asset.mPosData.data() + i * posBytes, asset.mPosFormat));
    const uint64_t otherBytes = GaussianSplatAsset::GetOtherSizeNoSHIndex(asset.mScaleFormat);
    const uint8_t* other = asset.mOtherData.data() + i * otherBytes;
    // The scale follows the four bytes of packed rotation.
    s.mScaleRoot8 = Mix(r.mScaleMin, r.mScaleMax, DecodeVector(other + 4, asset.mScaleFormat));

    const uint32_t word = Load<uint32_t>(other);
    // The top two bits name the component left out; the other three follow in x, y, z, w order,
    // ten bits each.
    const int dropped = int(word >> 30);
    float q[4];
    float sum = 0.f;
    // k counts stored fields and c components, so k falls one behind after the dropped one: with z
    // dropped, w comes from field 2.
    for (int k = 0, c = 0; c < 4; ++c) {
        if (c == dropped)
            continue;
        // Fields span -1/sqrt(2) to 1/sqrt(2), which is enough when the dropped component is the
        // largest of a unit quaternion.
        q[c] = (Bits(word, 10 * k, 10) * 2.f - 1.f) / std::sqrt(2.f);
        sum += q[c] * q[c];
        ++k;
    }
    // Rounding can push the sum past 1, and the clamp keeps the root from becoming NaN. The root
    // is never negative, so the result may be the source quaternion negated, which is the same
    // rotation.
    q[dropped] = std::sqrt(std::max(0.f, 1.f - sum));
    s.mRotation = {q[0], q[1], q[2], q[3]};

    const uint8_t* texel = asset.mColorData.data();
    const uint64_t t = TexelOf(i);
    glm::vec4 stored;
    switch (asset.mColorFormat) {
    case CF::RGBAFloat32: std::memcpy(&stored, texel + t * 16, 16); break;
    case CF::RGBAHalf:
        for (int c = 0; c < 4; ++c)
            stored[c] = HalfToFloat(Load<uint16_t>(texel + t * 8 + 2 * c));
        break;
    default:
        for (int c = 0; c < 4; ++c)
            stored[c] = float(texel[t * 4 + uint64_t(c)]) / 255.f;
        break;
    }
    s.mColor = r.mColorMin + stored * (r.mColorMax - r.mColorMin);

    const int coefficients = (asset.mSHDegree + 1) * (asset.mSHDegree + 1) - 1;
    if (coefficients == 0)
        return s;
    // Subtracting the size for zero entries cancels any fixed part and leaves one splat's stride,
    // which can include padding beyond its coefficients.
    const uint64_t item = GaussianSplatAsset::CalcSHDataSize(1, asset.mSHFormat, asset.mSHDegree) -
                          GaussianSplatAsset::CalcSHDataSize(0, asset.mSHFormat, asset.mSHDegree);
    const uint8_t* p = asset.mSHData.data() + i * item;
    for (int m = 0; m < coefficients; ++m) {
        glm::vec3 v;
        switch (asset.mSHFormat) {
        case SF::SHFloat32: v = {Load<float>(p), Load<float>(p + 4), Load<float>(p + 8)}; p += 12; break;
        case SF::SHHalf: {
            const uint32_t rg = Load<uint32_t>(p);
            v = {HalfToFloat(uint16_t(rg & 0xFFFF)), HalfToFloat(uint16_t(rg >> 16)), HalfToFloat(Load<uint16_t>(p + 4))};
            p += 6;
            break;
        }
        case SF::SHUnorm11_10_11: {
            const uint32_t w = Load<uint32_t>(p);
            v = {Bits(w, 0, 11), Bits(w, 11, 10), Bits(w, 21, 11)};
            p += 4;
            break;
        }
        default: {
            const uint32_t w = Load<uint16_t>(p);
            // Here green has the extra bit, unlike the 6-5-5 vector layout.
            v = {Bits(w, 0, 5), Bits(w, 5, 6), Bits(w, 11, 5)};
            p += 2;
            break;
        }
        }
        // Float coefficients are stored as they are; the other formats hold fractions of the
        // chunk's SH range.
        s.mSH.push_back(asset.mSHFormat == SF::SHFloat32 ? v : Mix(r.mSHMin, r.mSHMax, v));
    }
    return s;
}

Bounds ErrorBounds(const GaussianSplatAsset::Asset& asset, uint64_t i)
{
    const ChunkRanges r = ReadChunk(asset, i / 256);
    Bounds b;
    // A whole step covers truncation as well as rounding, and the 1% and 1e-6 leave room for float
    // arithmetic. An 11-bit axis with a range of 2.047 has a step of 0.001 and a bound of
    // 0.001011.
    b.mPosition = VectorStep(asset.mPosFormat) * (r.mPosMax - r.mPosMin) * 1.01f + 1e-6f;
    b.mScaleRoot8 = VectorStep(asset.mScaleFormat) * (r.mScaleMax - r.mScaleMin) * 1.01f + 1e-6f;
    const glm::vec4 colorStep = asset.mColorFormat == CF::RGBAUnorm8 ? glm::vec4(1.f / 255.f)
                                : asset.mColorFormat == CF::RGBAHalf ? glm::vec4(1.f / 1024.f)
                                                                     : glm::vec4(1e-6f);
    b.mColor = colorStep * (r.mColorMax - r.mColorMin) * 1.01f + 1e-6f;
    glm::vec3 shStep(0.f);
    switch (asset.mSHFormat) {
    case SF::SHFloat32: break;
    case SF::SHHalf: shStep = glm::vec3(1.f / 1024.f); break;
    case SF::SHUnorm11_10_11: shStep = {1.f / 2047.f, 1.f / 1023.f, 1.f / 2047.f}; break;
    default: shStep = {1.f / 31.f, 1.f / 63.f, 1.f / 31.f}; break;
    }
    // Float SH does not depend on the chunk range, so its bound is a constant.
    b.mSH = asset.mSHFormat == SF::SHFloat32
                ? glm::vec3(1e-7f)
                : shStep * (r.mSHMax - r.mSHMin) * 1.01f + 1e-6f;
    return b;
}

} // namespace decoder
