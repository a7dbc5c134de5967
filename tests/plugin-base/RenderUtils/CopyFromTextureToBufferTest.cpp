/*
 * Compares the GPU kernels that pack texture regions into host pixel layouts with a CPU model of
 * the same packing. MakeTexels supplies the input; EncodeSRGB, ToHalf and AppendChannel turn a
 * texel's channels into the expected bytes, in the order given by ChannelOrder. The main test does
 * this for each combination from AllLayouts, clearing the staging buffer first, then copying,
 * reading back and comparing the whole output. Two smaller tests cover kernel lookup by name,
 * dispatch sizes and buffer reuse.
 */
#include "PluginBase/RenderUtils/CopyFromTextureToBuffer.h"
#include "plugin-base/Render/GpuRenderTest.h"

#include <cmath>
#include <cstring>

namespace {

using namespace qe::render;
using qe::ChannelFormat;
using qe::ColorSpace;
using qe::CopyFromTextureToBuffer;
using qe::PixelChannels;

class CopyKernelsTest : public brimlow::test::GpuRenderTest {};

// A 7 x 3 RGBA32F texture: values across [0, 1], one below and one above, so that clamping,
// rounding and the sRGB curve all show.
std::vector<float> MakeTexels(int32_t width, int32_t height)
{
    // For 7 x 3 texels the values run from -0.1 to about 2.36 and no two are equal, so a mixed-up
    // texel or channel shows. The 5 extra per row keeps rows from repeating each other's values.
    std::vector<float> texels;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < 4; ++c)
                texels.push_back(-0.1f + 1.2f * static_cast<float>((x * 4 + c) * 7 + y * 5) / 97.0f);
    return texels;
}

// Negative values encode as 0.
float EncodeSRGB(float value)
{
    value = std::fmax(value, 0.0f);
    // A straight line near zero and a power curve above it; 0.5 becomes about 0.735. Nothing is
    // capped at 1 here, as AppendChannel clamps for the integer formats.
    return value <= 0.0031308f ? value * 12.92f : 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
}

uint16_t ToHalf(float value)
{
    // Round to nearest even of a normal or zero value (the test's values are in that range).
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000;
    // Changes the exponent bias from 127 to 15. For 1.5 the exponent becomes 15 and the top
    // mantissa bits 0x200, which gives 0x3E00.
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
    // Magnitudes below the smallest normal half become a zero of the same sign.
    if (exponent <= 0)
        return static_cast<uint16_t>(sign);
    uint32_t mantissa = bits & 0x7FFFFF;
    uint32_t half = (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13);
    // The 13 mantissa bits that do not fit, where 0x1000 is exactly half a step. A tie rounds up
    // just when the kept value is odd.
    const uint32_t rest = mantissa & 0x1FFF;
    if (rest > 0x1000 || (rest == 0x1000 && (half & 1)))
        ++half;
    return static_cast<uint16_t>(sign | half);
}

// The bytes of one channel in the host's layout.
void AppendChannel(std::vector<unsigned char>& out, float value, ChannelFormat format)
{
    auto clamp01 = [](float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); };
    // The argument's type decides how many bytes are appended, so the casts in the switch below
    // set the channel's width.
    auto append = [&](auto bits) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&bits);
        out.insert(out.end(), bytes, bytes + sizeof(bits));
    };
    switch (format) {
    // Adding 0.5 before the cast rounds to nearest: 0.5 * 255 + 0.5 = 128.
    case ChannelFormat::U8: append(static_cast<uint8_t>(clamp01(value) * 255.0f + 0.5f)); break;
    case ChannelFormat::U16: append(static_cast<uint16_t>(clamp01(value) * 65535.0f + 0.5f)); break;
    // Full scale is 32768, one more than a signed 16-bit value can hold, hence the unsigned type.
    case ChannelFormat::I16: append(static_cast<uint16_t>(clamp01(value) * 32768.0f + 0.5f)); break;
    // The float formats are not clamped, so values outside [0, 1] must come through.
    case ChannelFormat::F16: append(ToHalf(value)); break;
    case ChannelFormat::F32: append(value); break;
    }
}

// Maps each output position to a channel of the RGBA texel; ARGB starts with index 3, the alpha.
// The length of the list is also the number of channels per pixel.
std::vector<int> ChannelOrder(PixelChannels channels)
{
    switch (channels) {
    case PixelChannels::RGBA: return {0, 1, 2, 3};
    case PixelChannels::RGB: return {0, 1, 2};
    case PixelChannels::Alpha: return {3};
    case PixelChannels::ARGB: return {3, 0, 1, 2};
    }
    return {};
}

int32_t ChannelBytes(ChannelFormat format)
{
    return format == ChannelFormat::U8 ? 1 : format == ChannelFormat::F32 ? 4 : 2;
}

struct Layout {
    PixelChannels channels;
    ChannelFormat format;
    ColorSpace colorSpace;
};

// Alpha has no sRGB variant, so each format has 4 * 2 - 1 = 7 layouts, and five formats give the
// 35 the test asserts.
std::vector<Layout> AllLayouts()
{
    std::vector<Layout> layouts;
    for (const ChannelFormat format : {ChannelFormat::U8, ChannelFormat::U16, ChannelFormat::I16, ChannelFormat::F16,
                                       ChannelFormat::F32})
        for (const PixelChannels channels :
             {PixelChannels::RGBA, PixelChannels::RGB, PixelChannels::Alpha, PixelChannels::ARGB})
            for (const ColorSpace space : {ColorSpace::Linear, ColorSpace::SRGB})
                if (!(channels == PixelChannels::Alpha && space == ColorSpace::SRGB))
                    layouts.push_back({channels, format, space});
    return layouts;
}

// Every kernel converts a region of the texture into its place in a larger output, leaving the
// bytes around it untouched, exactly as the host's pixel layout wants it. The region starts at
// odd columns on both sides, so that words shared with neighbouring pixels are merged. Outputs
// of 3 rows end in the region's last row: their totals that are not whole words (27 bytes of
// 8-bit alpha, 81 of 8-bit RGB, 54 of 16-bit alpha) still get their last bytes.
TEST_F(CopyKernelsTest, EveryLayoutMatchesTheHostsPixels)
{
    constexpr int32_t kTextureWidth = 7, kTextureHeight = 3;
    constexpr int32_t kSrcX = 1, kSrcY = 1, kWidth = 5, kHeight = 2; // region of the texture
    constexpr int32_t kOutWidth = 9, kDstX = 3, kDstY = 1;
    const std::vector<float> texels = MakeTexels(kTextureWidth, kTextureHeight);
    const qe::UniquePtr<Texture> texture =
        MakeTexture(Format::R32G32B32A32_FLOAT, kTextureWidth, kTextureHeight, texels.data());
    const std::vector<Layout> layouts = AllLayouts();
    ASSERT_EQ(layouts.size(), 35u);

    // Starting at row 1, two rows end at row 3: the taller output keeps an untouched row below
    // them, the shorter one ends with them.
    for (const int32_t kOutHeight : {4, 3})
    for (const Layout& layout : layouts) {
        const std::string name = CopyFromTextureToBuffer::GetKernelName(layout.channels, layout.format, layout.colorSpace);
        SCOPED_TRACE(name + " into " + std::to_string(kOutHeight) + " rows");
        const std::vector<int> order = ChannelOrder(layout.channels);
        const int32_t pixelBytes = static_cast<int32_t>(order.size()) * ChannelBytes(layout.format);
        // Output rows are packed without padding. For 16-bit RGB a pixel is 6 bytes, a row 54 and
        // three rows 162.
        const Footprint footprint{kOutWidth, kOutHeight, kOutWidth * pixelBytes, kOutWidth * pixelBytes * kOutHeight};

        // A fresh pair of buffers per layout, so that the bytes around the region are zeros.
        CopyFromTextureToBuffer layoutCopier(GetDevice(), "CopyUtil" + name);
        layoutCopier.CreateTmpBufferIfRequired(footprint);
        {
            qe::UniquePtr<CommandList> clear = GetQueue().CreateCommandList("Clear");
            // Sized by the staging buffer, not the footprint, because the buffer is rounded up to
            // whole words: 27 bytes of pixels need 28.
            const std::vector<unsigned char> zeros(static_cast<size_t>(layoutCopier.GetStagingBuffer()->GetSize()), 0);
            const qe::UniquePtr<Buffer> upload = MakeUpload("Zeros", zeros.data(), zeros.size());
            qe::UniquePtr<CopyCommandEncoder> encoder = clear->CreateCopyCommandEncoder();
            encoder->CopyBuffer(*layoutCopier.GetStagingBuffer(), *upload);
            encoder->EndEncoding();
            // The wait also keeps the upload buffer alive until the GPU has read it, as it is
            // destroyed at the end of this scope.
            GetQueue().ExecuteAndWait(*clear);
        }
        qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList(name);
        // The kernel's texture table lies in the thread's heap, which the list must bind first.
        Device::Context& context = GetDevice().GetCurrentThreadContext();
        list->SetDescriptorHeaps(*context.mResourceHeap, context.mSamplerHeap.get());
        layoutCopier.CopyFromTexture(*list, footprint, layout.channels, layout.format, layout.colorSpace, kDstX, kDstY,
                                     *texture, kSrcX, kSrcY, kWidth, kHeight, true, TextureState::CopyDest);
        // Has to follow the kernel's work on the same list and precede its execution, so that
        // ReadbackToPtr finds the new pixels.
        layoutCopier.PrepareToReadback(*list);
        GetQueue().ExecuteAndWait(*list);
        std::vector<unsigned char> actual(static_cast<size_t>(footprint.mTotalSize));
        layoutCopier.ReadbackToPtr(footprint, actual.data());

        std::vector<unsigned char> expected(static_cast<size_t>(footprint.mTotalSize), 0);
        const bool srgb = layout.colorSpace == ColorSpace::SRGB && layout.channels != PixelChannels::Alpha;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                std::vector<unsigned char> pixel;
                // The region's first texel starts at float (1 * 7 + 1) * 4 = 32.
                const float* texel = &texels[static_cast<size_t>(((kSrcY + y) * kTextureWidth + kSrcX + x) * 4)];
                // The sRGB curve applies to the colour channels, while alpha stays linear.
                for (const int c : order)
                    AppendChannel(pixel, srgb && c < 3 ? EncodeSRGB(texel[c]) : texel[c], layout.format);
                // For 8-bit RGB the first pixel lands at byte 1 * 27 + 3 * 3 = 36, in the middle
                // of no word but with a last byte sharing its word with the next pixel.
                std::memcpy(&expected[static_cast<size_t>((kDstY + y) * footprint.mRowPitch + (kDstX + x) * pixelBytes)],
                            pixel.data(), pixel.size());
            }
        if (layout.format == ChannelFormat::F16 || srgb) {
            // Half rounding and the GPU's pow may differ from the CPU's by one unit in the last place.
            ASSERT_EQ(actual.size(), expected.size());
            const int32_t bytes = ChannelBytes(layout.format);
            for (size_t i = 0; i < actual.size(); i += static_cast<size_t>(bytes)) {
                // Zeroed 64-bit integers take the 1, 2 or 4 bytes of a channel, so the unused
                // upper bytes do not disturb the difference.
                int64_t a = 0, e = 0;
                std::memcpy(&a, &actual[i], static_cast<size_t>(bytes));
                std::memcpy(&e, &expected[i], static_cast<size_t>(bytes));
                if (layout.format == ChannelFormat::F32) {
                    float fa, fe;
                    std::memcpy(&fa, &actual[i], 4);
                    std::memcpy(&fe, &expected[i], 4);
                    EXPECT_NEAR(fa, fe, 1e-5f) << "byte " << i;
                } else {
                    // Neighbouring half values of one sign have neighbouring bit patterns, so a
                    // difference of 1 is one unit in the last place; for integer formats it is one
                    // step.
                    EXPECT_LE(std::llabs(a - e), 1) << "byte " << i;
                }
            }
        } else {
            // Linear integer and 32-bit float layouts must match byte for byte, including the
            // zeros around the region.
            EXPECT_EQ(actual, expected);
        }
    }
}

TEST_F(CopyKernelsTest, KernelsByNameMadeOnce)
{
    CopyFromTextureToBuffer copier(GetDevice(), "CopyUtil");
    CopyFromTextureToBuffer::ComputeShader& first = copier.GetShader(PixelChannels::RGBA, ChannelFormat::U8, ColorSpace::Linear);
    EXPECT_EQ(first.mPipelineState->GetName(), "CopyU8RGBA");
    // The same address shows that a second request returns the stored shader instead of building
    // another.
    EXPECT_EQ(&copier.GetShader(PixelChannels::RGBA, ChannelFormat::U8, ColorSpace::Linear), &first);
    EXPECT_EQ(copier.GetShader(PixelChannels::RGBA, ChannelFormat::U8, ColorSpace::SRGB).mPipelineState->GetName(),
              "CopyU8SRGBA");
    // Colour space is ignored for alpha, so the name has no S before the channels.
    EXPECT_EQ(copier.GetShader(PixelChannels::Alpha, ChannelFormat::F32, ColorSpace::SRGB).mPipelineState->GetName(),
              "CopyF32Alpha");
    EXPECT_THROW_512(copier.GetShader(PixelChannels::RGBA, static_cast<ChannelFormat>(5), ColorSpace::Linear),
                     "Unknown ChannelFormat of 5");
    EXPECT_THROW_512(copier.GetShader(static_cast<PixelChannels>(4), ChannelFormat::U8, ColorSpace::Linear),
                     "Unknown PixelChannels of 4");
}

TEST_F(CopyKernelsTest, DispatchAndBufferSizes)
{
    // Three group counts, then the group size. U8 groups are 2 pixels wide, so 5 columns need 3
    // groups; F32 groups are 8 wide and need 1; F16 groups are 4 wide, so 9 x 9 takes 3 x 2 groups
    // of 8 rows.
    EXPECT_EQ(CopyFromTextureToBuffer::GetDispatch(ChannelFormat::U8, 5, 3), (std::array<int32_t, 6>{3, 1, 1, 2, 8, 1}));
    EXPECT_EQ(CopyFromTextureToBuffer::GetDispatch(ChannelFormat::F32, 5, 3), (std::array<int32_t, 6>{1, 1, 1, 8, 8, 1}));
    EXPECT_EQ(CopyFromTextureToBuffer::GetDispatch(ChannelFormat::F16, 9, 9), (std::array<int32_t, 6>{3, 2, 1, 4, 8, 1}));

    CopyFromTextureToBuffer copier(GetDevice(), "CopyUtil");
    copier.CreateTmpBufferIfRequired({10, 10, 400, 4000});
    Buffer* staging = copier.GetStagingBuffer();
    Buffer* readback = copier.GetReadbackBuffer();
    EXPECT_EQ(staging->GetName(), "CopyUtilRW");
    EXPECT_EQ(readback->GetName(), "CopyUtilReadback");
    // 1000 bytes fit in the existing 4000, so both buffers must be kept, whatever the new row
    // pitch.
    copier.CreateTmpBufferIfRequired({10, 1, 1000, 1000});
    EXPECT_EQ(copier.GetStagingBuffer(), staging);
    EXPECT_EQ(copier.GetReadbackBuffer(), readback);
    // Four bytes more than the current size force a new staging buffer.
    copier.CreateTmpBufferIfRequired({10, 2, 4004, 4004});
    EXPECT_EQ(copier.GetStagingBuffer()->GetSize(), 4004);
    copier.CreateTmpBufferIfRequired({9, 3, 9, 27}); // 3 rows of 9 bytes: rounded up to whole words
    // 3 rows of 1667 bytes make 5001, which rounds up to 5004, the next multiple of 4.
    copier.CreateTmpBufferIfRequired({9, 3, 1667, 5001});
    EXPECT_EQ(copier.GetStagingBuffer()->GetSize(), 5004);
    EXPECT_EQ(copier.GetReadbackBuffer()->GetSize(), 5004);
}

} // namespace
