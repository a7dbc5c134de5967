// Texture-to-buffer copy kernels: the region (width x height at srcX, srcY) of the source
// texture goes into the staging buffer at (dstX, dstY) of a layout of rowPitch bytes per row,
// converted to the host's channel format and pixel layout. Each thread converts the
// PIXELS_PER_THREAD consecutive pixels of one row that make whole 32-bit words for aligned
// layouts; bytes of a word that the region shares with a neighbour are written with atomics.
//
// Defines of the including file:
//   CHANNEL_SIZE       1 (U8), 2 (U16, I16, F16) or 4 (F32) bytes per channel
//   CONVERT(value)     the channel's bits from a float
//   PIXELS_PER_THREAD  4, 2 or 1
cbuffer CopyConstants : register(b0)
{
    int4 regionAndSource; // width, height, srcX, srcY
    int4 destination;     // dstX, dstY, rowPitch (bytes)
};
Texture2D<float4> source : register(t0);
RWByteAddressBuffer staging : register(u1);

#define LAYOUT_RGBA 0
#define LAYOUT_RGB 1
#define LAYOUT_ALPHA 2
#define LAYOUT_ARGB 3

float EncodeSRGB(float value)
{
    const float x = max(value, 0.0);
    return x <= 0.0031308 ? x * 12.92 : 1.055 * pow(x, 1.0 / 2.4) - 0.055;
}

uint ChannelCount(uint pixelLayout)
{
    return pixelLayout == LAYOUT_RGB ? 3 : pixelLayout == LAYOUT_ALPHA ? 1 : 4;
}

// Channel c of a pixel in the pixelLayout's order.
float Channel(float4 texel, uint pixelLayout, uint c)
{
    if (pixelLayout == LAYOUT_ALPHA)
        return texel.a;
    if (pixelLayout == LAYOUT_ARGB)
        return c == 0 ? texel.a : texel[c - 1];
    return texel[c];
}

uint ByteOf(uint4 bytes, uint index)
{
    return (bytes[index >> 2] >> ((index & 3) * 8)) & 0xFF;
}

// Writes `count` bytes (little-endian in `bytes`) at `address`: whole aligned words directly,
// the others byte by byte with atomics, since a neighbouring thread may own the same word.
void WriteBytes(uint address, uint4 bytes, uint count)
{
    uint i = 0;
    while (i < count) {
        const uint at = address + i;
        if ((at & 3) == 0 && i + 4 <= count) {
            staging.Store(at, ByteOf(bytes, i) | ByteOf(bytes, i + 1) << 8 | ByteOf(bytes, i + 2) << 16 |
                                  ByteOf(bytes, i + 3) << 24);
            i += 4;
        } else {
            const uint shift = (at & 3) * 8;
            uint previous;
            staging.InterlockedAnd(at & ~3u, ~(0xFFu << shift), previous);
            staging.InterlockedOr(at & ~3u, ByteOf(bytes, i) << shift, previous);
            i += 1;
        }
    }
}

void Copy(uint2 thread, uint pixelLayout, bool srgb)
{
    const uint width = regionAndSource.x;
    const uint height = regionAndSource.y;
    const uint y = thread.y;
    const uint firstX = thread.x * PIXELS_PER_THREAD;
    if (y >= height || firstX >= width)
        return;
    const uint channels = ChannelCount(pixelLayout);
    const uint pixelSize = channels * CHANNEL_SIZE;
    const uint pixels = min(PIXELS_PER_THREAD, width - firstX);
    uint4 bytes = uint4(0, 0, 0, 0);
    for (uint p = 0; p < pixels; ++p) {
        float4 texel = source.Load(int3(regionAndSource.z + firstX + p, regionAndSource.w + y, 0));
        if (srgb)
            texel.rgb = float3(EncodeSRGB(texel.r), EncodeSRGB(texel.g), EncodeSRGB(texel.b));
        for (uint c = 0; c < channels; ++c) {
            const uint offset = p * pixelSize + c * CHANNEL_SIZE; // never crosses a word
            bytes[offset >> 2] |= CONVERT(Channel(texel, pixelLayout, c)) << ((offset & 3) * 8);
        }
    }
    const uint address = (destination.y + y) * destination.z + (destination.x + firstX) * pixelSize;
    WriteBytes(address, bytes, pixels * pixelSize);
}

#define COPY_KERNEL(name, pixelLayout, srgb)                                   \
    [numthreads(8 / PIXELS_PER_THREAD, 8, 1)]                             \
    void name(uint3 thread : SV_DispatchThreadID) { Copy(thread.xy, pixelLayout, srgb); }

// The kernels of one source file: the linear layouts, the sRGB ones, or both.
#define COPY_LINEAR_KERNELS                          \
    COPY_KERNEL(CSCopyRGBA, LAYOUT_RGBA, false)      \
    COPY_KERNEL(CSCopyRGB, LAYOUT_RGB, false)        \
    COPY_KERNEL(CSCopyAlpha, LAYOUT_ALPHA, false)    \
    COPY_KERNEL(CSCopyARGB, LAYOUT_ARGB, false)
#define COPY_SRGB_KERNELS                            \
    COPY_KERNEL(CSCopySRGBA, LAYOUT_RGBA, true)      \
    COPY_KERNEL(CSCopySRGB, LAYOUT_RGB, true)        \
    COPY_KERNEL(CSCopySARGB, LAYOUT_ARGB, true)
