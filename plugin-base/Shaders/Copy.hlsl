// Converts a region of a texture into the host's pixel layout in a byte buffer. One source for
// every layout, specialised by the build:
//   CHANNEL_FORMAT 0 U8, 1 U16, 2 I16 (0 to 32768), 3 F16, 4 F32
//   CHANNELS       0 RGBA, 1 RGB, 2 Alpha, 3 ARGB (channel order in memory)
//   SRGB           1: red, green and blue are encoded from linear to sRGB (alpha stays linear)
//   KERNEL         the entry point's name
// Each thread converts PIXELS consecutive pixels of one row (whole 32-bit words of output when
// the region starts on a word); pixels outside the region are neither read nor written.
cbuffer Constants : register(b0)
{
    int4 region;      // width, height, source x, source y
    int4 destination; // x, y, row pitch in bytes
};
Texture2D<float4> source : register(t0);
RWByteAddressBuffer output : register(u1);

#if CHANNEL_FORMAT == 0
#define CHANNEL_BYTES 1
#define PIXELS 4
#elif CHANNEL_FORMAT == 4
#define CHANNEL_BYTES 4
#define PIXELS 1
#else
#define CHANNEL_BYTES 2
#define PIXELS 2
#endif

#if CHANNELS == 1
#define CHANNEL_COUNT 3
#elif CHANNELS == 2
#define CHANNEL_COUNT 1
#else
#define CHANNEL_COUNT 4
#endif

#define PIXEL_BYTES (CHANNEL_COUNT * CHANNEL_BYTES)

float EncodeSRGB(float value)
{
    return value <= 0.0031308 ? value * 12.92 : 1.055 * pow(value, 1.0 / 2.4) - 0.055;
}

// The channel's bits, in the low CHANNEL_BYTES bytes.
uint ConvertChannel(float value)
{
#if CHANNEL_FORMAT == 0
    return uint(saturate(value) * 255.0 + 0.5);
#elif CHANNEL_FORMAT == 1
    return uint(saturate(value) * 65535.0 + 0.5);
#elif CHANNEL_FORMAT == 2
    return uint(saturate(value) * 32768.0 + 0.5);
#elif CHANNEL_FORMAT == 3
    return f32tof16(value);
#else
    return asuint(value);
#endif
}

float ChannelAt(float4 rgba, uint channel)
{
#if CHANNELS == 2
    return rgba.a;
#elif CHANNELS == 3
    return channel == 0 ? rgba.a : rgba[channel - 1];
#else
    return rgba[channel];
#endif
}

// Output bytes collect in one word at a time. A word the thread fills whole is stored; a word it
// shares with a neighbour (at the region's edges) is merged with atomics on its own bytes only.
static uint gWordAddress = 0xFFFFFFFF;
static uint gWordBits = 0;
static uint gWordMask = 0;

void FlushWord()
{
    if (gWordMask == 0xFFFFFFFF) {
        output.Store(gWordAddress, gWordBits);
    } else if (gWordMask != 0) {
        uint previous;
        output.InterlockedAnd(gWordAddress, ~gWordMask, previous);
        output.InterlockedOr(gWordAddress, gWordBits, previous);
    }
    gWordBits = 0;
    gWordMask = 0;
}

void WriteValue(uint address, uint bits)
{
    const uint word = address & ~3u;
    if (word != gWordAddress) {
        FlushWord();
        gWordAddress = word;
    }
    const uint shift = (address & 3u) * 8;
#if CHANNEL_BYTES == 4
    const uint mask = 0xFFFFFFFF;
#else
    const uint mask = ((1u << (CHANNEL_BYTES * 8)) - 1u) << shift;
#endif
    gWordBits |= (bits << shift) & mask;
    gWordMask |= mask;
}

[numthreads(8 / PIXELS, 8, 1)]
void KERNEL(uint3 id : SV_DispatchThreadID)
{
    const int y = int(id.y);
    const int firstX = int(id.x) * PIXELS;
    if (y >= region.y || firstX >= region.x)
        return;
    const uint rowStart = uint(destination.y + y) * uint(destination.z);
    [unroll]
    for (int p = 0; p < PIXELS; ++p) {
        const int x = firstX + p;
        if (x >= region.x)
            break;
        float4 rgba = source.Load(int3(region.z + x, region.w + y, 0));
#if SRGB
        rgba.rgb = float3(EncodeSRGB(rgba.r), EncodeSRGB(rgba.g), EncodeSRGB(rgba.b));
#endif
        const uint pixelAddress = rowStart + uint(destination.x + x) * PIXEL_BYTES;
        [unroll]
        for (uint c = 0; c < CHANNEL_COUNT; ++c)
            WriteValue(pixelAddress + c * CHANNEL_BYTES, ConvertChannel(ChannelAt(rgba, c)));
    }
    FlushWord();
}
