// Decoding of one splat from the splat streams of a model: positions, rotation and scale,
// colour and opacity, spherical-harmonics coefficients, relative to the chunk of 256 splats it
// belongs to. Streams are raw byte buffers bound at the model's first byte.
#ifndef SPLAT_DATA_HLSLI
#define SPLAT_DATA_HLSLI

#define FORMAT_FLOAT32X3 0
#define FORMAT_UNORM16X3 1
#define FORMAT_UNORM11_10_11 2
#define FORMAT_UNORM6_5_5 3
#define FORMAT_PACKED_VERTEX 4

#define SH_FLOAT32 0
#define SH_HALF 1
#define SH_UNORM11_10_11 2
#define SH_UNORM5_6_5 3

#define CHUNK_SPLATS 256

cbuffer SplatConstants : register(b6)
{
    uint _SplatFormat;       // position bits 0-7, scale 8-15, SH 16-23; 4: compressed input
    uint _SplatColorYOffset; // the model's first row in its colour texture
};

ByteAddressBuffer _SplatChunks : register(t1);
ByteAddressBuffer _SplatPos : register(t2);
#ifndef SPLAT_POSITION_ONLY
ByteAddressBuffer _SplatOther : register(t3);
ByteAddressBuffer _SplatSH : register(t4);
Texture2D<float4> _SplatColor : register(t5);
#endif

uint PositionFormat() { return _SplatFormat & 0xFF; }
uint ScaleFormat() { return (_SplatFormat >> 8) & 0xFF; }
uint SHFormat() { return (_SplatFormat >> 16) & 0xFF; }
bool IsCompressed() { return PositionFormat() == FORMAT_PACKED_VERTEX; }

// Streams hold 2-byte aligned values; a 32-bit word may straddle two aligned words.
uint LoadU32(ByteAddressBuffer buffer, uint address)
{
    const uint aligned = address & ~3u;
    const uint shift = (address & 3u) * 8u;
    const uint low = buffer.Load(aligned);
    return shift == 0 ? low : (low >> shift) | (buffer.Load(aligned + 4) << (32u - shift));
}

uint LoadU16(ByteAddressBuffer buffer, uint address)
{
    return (buffer.Load(address & ~3u) >> ((address & 2u) * 8u)) & 0xFFFF;
}

float2 HalfPair(uint word)
{
    return f16tof32(uint2(word & 0xFFFF, word >> 16));
}

// An n-bit field stands for field / (2^n - 1).
float3 Unpack11_10_11(uint word)
{
    return float3(word & 2047, (word >> 11) & 1023, word >> 21) / float3(2047, 1023, 2047);
}

// A vector of the format at address, each component in [0, 1] of its chunk range (floats as
// stored).
float3 LoadVector(ByteAddressBuffer buffer, uint address, uint format)
{
    switch (format) {
    case FORMAT_FLOAT32X3:
        return asfloat(uint3(LoadU32(buffer, address), LoadU32(buffer, address + 4), LoadU32(buffer, address + 8)));
    case FORMAT_UNORM16X3:
        return float3(LoadU16(buffer, address), LoadU16(buffer, address + 2), LoadU16(buffer, address + 4)) / 65535.0;
    case FORMAT_UNORM11_10_11:
        return Unpack11_10_11(LoadU32(buffer, address));
    default: {
        const uint word = LoadU16(buffer, address);
        return float3(word & 63, (word >> 6) & 31, word >> 11) / float3(63, 31, 31);
    }
    }
}

uint VectorSize(uint format)
{
    switch (format) {
    case FORMAT_FLOAT32X3: return 12;
    case FORMAT_UNORM16X3: return 6;
    case FORMAT_UNORM11_10_11: return 4;
    case FORMAT_UNORM6_5_5: return 2;
    default: return 16;
    }
}

// Compressed input: position x in bits 31-21, y 20-11, z 10-0.
float3 UnpackCompressed11_10_11(uint word)
{
    return float3(word >> 21, (word >> 11) & 1023, word & 2047) / float3(2047, 1023, 2047);
}

uint MinMaxChunk(uint splat) { return (splat / CHUNK_SPLATS) * 64; }
uint CompressedChunk(uint splat) { return (splat / CHUNK_SPLATS) * 48; }
uint4 CompressedVertex(uint splat) { return _SplatPos.Load4(splat * 16); }

// The splat's position in the model file's units.
float3 LoadSplatPosition(uint splat)
{
    if (IsCompressed()) {
        const uint chunk = CompressedChunk(splat);
        const float3 low = asfloat(_SplatChunks.Load3(chunk));
        const float3 high = asfloat(_SplatChunks.Load3(chunk + 12));
        return lerp(low, high, UnpackCompressed11_10_11(_SplatPos.Load(splat * 16)));
    }
    const uint chunk = MinMaxChunk(splat);
    const float2 x = asfloat(_SplatChunks.Load2(chunk + 16));
    const float2 y = asfloat(_SplatChunks.Load2(chunk + 24));
    const float2 z = asfloat(_SplatChunks.Load2(chunk + 32));
    const float3 v = LoadVector(_SplatPos, splat * VectorSize(PositionFormat()), PositionFormat());
    return float3(lerp(x.x, x.y, v.x), lerp(y.x, y.y, v.y), lerp(z.x, z.y, v.z));
}

#ifndef SPLAT_POSITION_ONLY
struct Splat {
    float3 position; // file units
    float4 rotation; // unit quaternion x, y, z, w
    float3 scale;    // linear, file units
    float3 color;    // the degree-0 colour (0.5 + C0 * f_dc)
    float opacity;   // in [0, 1]
};

static const float kSqrt2 = 1.41421356;

// Smallest-three rotation: bits 0-9, 10-19, 20-29 the kept components in [0, 1], bits 30-31 the
// index (x, y, z, w order) of the dropped, non-negative one.
float4 UnpackSmallest3(uint word)
{
    const float3 kept = (float3(word & 1023, (word >> 10) & 1023, (word >> 20) & 1023) / 1023.0 * 2.0 - 1.0) / kSqrt2;
    const float dropped = sqrt(saturate(1.0 - dot(kept, kept)));
    switch (word >> 30) {
    case 0: return float4(dropped, kept.x, kept.y, kept.z);
    case 1: return float4(kept.x, dropped, kept.y, kept.z);
    case 2: return float4(kept.x, kept.y, dropped, kept.z);
    default: return float4(kept.x, kept.y, kept.z, dropped);
    }
}

// Compressed rotation: bits 31-30 the dropped component in file order (w, x, y, z), the others in
// that order in bits 29-20, 19-10, 9-0 as (v / 1023 - 0.5) * sqrt 2.
float4 UnpackCompressedRotation(uint word)
{
    const float3 kept = (float3((word >> 20) & 1023, (word >> 10) & 1023, word & 1023) / 1023.0 - 0.5) * kSqrt2;
    const float dropped = sqrt(saturate(1.0 - dot(kept, kept)));
    float4 wxyz;
    switch (word >> 30) {
    case 0: wxyz = float4(dropped, kept); break;
    case 1: wxyz = float4(kept.x, dropped, kept.y, kept.z); break;
    case 2: wxyz = float4(kept.x, kept.y, dropped, kept.z); break;
    default: wxyz = float4(kept, dropped); break;
    }
    return normalize(float4(wxyz.yzw, wxyz.x));
}

float InvSquareCentered01(float y)
{
    const float d = (y - 0.5) * 0.5;
    return sign(d) * sqrt(abs(d)) + 0.5;
}

// The texel of splat i: 16 x 16 tiles of 256 splats in Z order, 128 tiles per row.
int3 ColorTexel(uint splat)
{
    const uint inTile = splat & 255;
    const uint x = (inTile & 1) | ((inTile >> 1) & 2) | ((inTile >> 2) & 4) | ((inTile >> 3) & 8);
    const uint y = ((inTile >> 1) & 1) | ((inTile >> 2) & 2) | ((inTile >> 3) & 4) | ((inTile >> 4) & 8);
    const uint tile = splat / 256;
    return int3(16 * (tile % 128) + x, 16 * (tile / 128) + y + _SplatColorYOffset, 0);
}

Splat LoadSplat(uint splat)
{
    Splat s;
    s.position = LoadSplatPosition(splat);
    if (IsCompressed()) {
        const uint chunk = CompressedChunk(splat);
        const uint4 vertex = CompressedVertex(splat);
        const float3 low = asfloat(_SplatChunks.Load3(chunk + 24));
        const float3 high = asfloat(_SplatChunks.Load3(chunk + 36));
        s.rotation = UnpackCompressedRotation(vertex.y);
        s.scale = exp(lerp(low, high, UnpackCompressed11_10_11(vertex.z)));
        s.color = float3(vertex.w >> 24, (vertex.w >> 16) & 255, (vertex.w >> 8) & 255) / 255.0;
        s.opacity = (vertex.w & 255) / 255.0;
        return s;
    }
    const uint chunk = MinMaxChunk(splat);
    const uint otherSize = VectorSize(ScaleFormat()) + 4;
    s.rotation = UnpackSmallest3(LoadU32(_SplatOther, splat * otherSize));
    const float3 scale = LoadVector(_SplatOther, splat * otherSize + 4, ScaleFormat());
    const float2 sx = HalfPair(_SplatChunks.Load(chunk + 40));
    const float2 sy = HalfPair(_SplatChunks.Load(chunk + 44));
    const float2 sz = HalfPair(_SplatChunks.Load(chunk + 48));
    const float3 root8 = float3(lerp(sx.x, sx.y, scale.x), lerp(sy.x, sy.y, scale.y), lerp(sz.x, sz.y, scale.z));
    const float3 squared = root8 * root8;
    const float3 fourth = squared * squared;
    s.scale = fourth * fourth;
    const float4 texel = _SplatColor.Load(ColorTexel(splat));
    const float2 r = HalfPair(_SplatChunks.Load(chunk));
    const float2 g = HalfPair(_SplatChunks.Load(chunk + 4));
    const float2 b = HalfPair(_SplatChunks.Load(chunk + 8));
    const float2 a = HalfPair(_SplatChunks.Load(chunk + 12));
    s.color = float3(lerp(r.x, r.y, texel.r), lerp(g.x, g.y, texel.g), lerp(b.x, b.y, texel.b));
    s.opacity = saturate(InvSquareCentered01(lerp(a.x, a.y, texel.a)));
    return s;
}

// Bytes of one splat's SH item, and of one coefficient in it. Branches rather than tables: a
// table indexed at run time lives in per-thread memory, slow on CPU devices.
uint SHItemSize(uint format, uint degree)
{
    const uint d = clamp(degree, 1, 3);
    switch (min(format, 3)) {
    case SH_FLOAT32: return d == 1 ? 48 : (d == 2 ? 96 : 192);
    case SH_HALF: return d == 1 ? 32 : (d == 2 ? 48 : 96);
    case SH_UNORM11_10_11: return d == 1 ? 12 : (d == 2 ? 32 : 60);
    default: return d == 1 ? 8 : (d == 2 ? 16 : 32);
    }
}

uint SHCoefficientSize(uint format)
{
    switch (min(format, 3)) {
    case SH_FLOAT32: return 12;
    case SH_HALF: return 6;
    case SH_UNORM11_10_11: return 4;
    default: return 2;
    }
}

// The chunk's ranges of the SH coefficients: minimum and maximum of red, green and blue. Plain
// (min-max) chunks only: compressed input has no SH and its chunk rows are 48 bytes.
struct SHRanges {
    float2 r, g, b;
};

// The word at byte `address` of the chunk rows, read for the SH ranges of `splat`. A kernel built
// with NOTE_SH_RANGE_READ(splat, address) defined calls it at each such read (a test notes them).
uint LoadSHRangeWord(uint splat, uint address)
{
#ifdef NOTE_SH_RANGE_READ
    NOTE_SH_RANGE_READ(splat, address);
#endif
    return _SplatChunks.Load(address);
}

SHRanges LoadSHRanges(uint splat)
{
    const uint chunk = MinMaxChunk(splat);
    SHRanges ranges;
    ranges.r = HalfPair(LoadSHRangeWord(splat, chunk + 52));
    ranges.g = HalfPair(LoadSHRangeWord(splat, chunk + 56));
    ranges.b = HalfPair(LoadSHRangeWord(splat, chunk + 60));
    return ranges;
}

// Coefficient m (1 to 15) of splat i as (r, g, b).
float3 LoadSHCoefficient(uint splat, uint degree, uint m, SHRanges ranges)
{
    const uint format = SHFormat();
    const uint address = splat * SHItemSize(format, degree) + (m - 1) * SHCoefficientSize(format);
    float3 v;
    switch (format) {
    case SH_FLOAT32:
        return asfloat(uint3(LoadU32(_SplatSH, address), LoadU32(_SplatSH, address + 4), LoadU32(_SplatSH, address + 8)));
    case SH_HALF:
        v = f16tof32(uint3(LoadU16(_SplatSH, address), LoadU16(_SplatSH, address + 2), LoadU16(_SplatSH, address + 4)));
        break;
    case SH_UNORM11_10_11:
        v = Unpack11_10_11(LoadU32(_SplatSH, address));
        break;
    default: {
        const uint word = LoadU16(_SplatSH, address);
        v = float3(word & 31, (word >> 5) & 63, word >> 11) / float3(31, 63, 31);
        break;
    }
    }
    return float3(lerp(ranges.r.x, ranges.r.y, v.x), lerp(ranges.g.x, ranges.g.y, v.y), lerp(ranges.b.x, ranges.b.y, v.z));
}

// The view-dependent part of the colour for a unit direction d from the camera to the splat,
// in the model file's frame, with the real SH basis of bands 1 to degree. One loop over the
// coefficients keeps the kernel small: the format is the same for every splat of a dispatch.
float3 EvaluateSH(uint splat, uint degree, float3 d)
{
    if (degree == 0 || IsCompressed())
        return 0;
    const SHRanges ranges = LoadSHRanges(splat);
    const float x = d.x, y = d.y, z = d.z;
    const float xx = x * x, yy = y * y, zz = z * z;
    const float basis[15] = {
        -0.4886025 * y, 0.4886025 * z, -0.4886025 * x,
        1.0925484 * x * y, -1.0925484 * y * z, 0.3153916 * (2.0 * zz - xx - yy), -1.0925484 * x * z,
        0.5462742 * (xx - yy),
        -0.5900436 * y * (3.0 * xx - yy), 2.8906114 * x * y * z, -0.4570458 * y * (4.0 * zz - xx - yy),
        0.3731763 * z * (2.0 * zz - 3.0 * xx - 3.0 * yy), -0.4570458 * x * (4.0 * zz - xx - yy),
        1.4453057 * z * (xx - yy), -0.5900436 * x * (xx - 3.0 * yy)};
    const uint count = (degree + 1) * (degree + 1) - 1;
    float3 c = 0;
    for (uint m = 0; m < count; ++m)
        c += basis[m] * LoadSHCoefficient(splat, degree, m + 1, ranges);
    return c;
}
#endif

#endif
