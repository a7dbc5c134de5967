/*
 * Runs the compute kernels that copy a texture region into a packed buffer, for each channel
 * format, layout and sRGB choice, and checks every byte of the result. The tables supply the parts
 * from which library and entry names are built, along with the sizes that shape the buffer and the
 * dispatch. One source texture is uploaded first and shared, while each combination gets a fresh,
 * prefilled staging buffer. Expected values are computed from the same texels on the CPU:
 * reordered and encoded per layout, then compared in the stored format.
 */
#include "platform/metal/MetalTest.h"

#include <cmath>
#include <cstring>

namespace brimlow::test {
namespace {

enum class Layout { RGBA, RGB, Alpha, ARGB };
enum class ChannelFormat { U8, U16, I16, F16, F32 };

// `channelSize` is in bytes and sets the pixel size and pitch. `pixelsPerThread` sets how many
// threads make up a group's width.
struct Kernel {
    ChannelFormat format;
    const char* formatName;
    uint32_t channelSize;
    uint32_t pixelsPerThread;
};

// In each row channel size times pixels per thread is 4, so a thread handles four bytes per
// channel. A new format has to fit the dispatch arithmetic in the test, which divides 8 by the
// pixels per thread.
constexpr Kernel kKernels[] = {{ChannelFormat::U8, "U8", 1, 4},
                               {ChannelFormat::U16, "U16", 2, 2},
                               {ChannelFormat::I16, "I16", 2, 2},
                               {ChannelFormat::F16, "F16", 2, 2},
                               {ChannelFormat::F32, "F32", 4, 1}};

const std::pair<Layout, const char*> kLayouts[] = {
    {Layout::RGBA, "RGBA"}, {Layout::RGB, "RGB"}, {Layout::Alpha, "Alpha"}, {Layout::ARGB, "ARGB"}};

uint32_t ChannelCount(Layout layout)
{
    return layout == Layout::RGB ? 3 : layout == Layout::Alpha ? 1 : 4;
}

// Negative input becomes 0 before the curve, but there is no upper limit, so values above 1 stay
// above 1 for the float formats. An input of 0.5 gives about 0.735.
float EncodeSRGB(float value)
{
    const float x = std::max(value, 0.0f);
    return x <= 0.0031308f ? x * 12.92f : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
}

// The layout's channels of a texel, in order.
std::vector<float> Channels(const float* texel, Layout layout, bool srgb)
{
    float rgba[4] = {texel[0], texel[1], texel[2], texel[3]};
    // Only the colours are encoded, and alpha stays linear. This happens before the switch
    // reorders the channels, so index 3 is still alpha here.
    if (srgb) {
        for (int c = 0; c < 3; ++c)
            rgba[c] = EncodeSRGB(rgba[c]);
    }
    switch (layout) {
    case Layout::RGBA: return {rgba[0], rgba[1], rgba[2], rgba[3]};
    case Layout::RGB: return {rgba[0], rgba[1], rgba[2]};
    case Layout::Alpha: return {rgba[3]};
    case Layout::ARGB: return {rgba[3], rgba[0], rgba[1], rgba[2]};
    }
    return {};
}

// Decodes an IEEE half by hand. Exponent 0 marks zero and subnormals, which lack the implicit
// leading bit. Otherwise that bit is added as 0x400: for 0x3C00 the exponent is 15 and the
// mantissa 0, giving 1024 * 2^-10 = 1. Infinity and NaN get no special case, and the test's values
// stay far below that range.
float HalfToFloat(uint16_t half)
{
    const int exponent = (half >> 10) & 0x1F;
    const int mantissa = half & 0x3FF;
    const float sign = half & 0x8000 ? -1.0f : 1.0f;
    if (exponent == 0)
        return sign * std::ldexp(static_cast<float>(mantissa), -24);
    return sign * std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
}

// Whether the bytes the kernel wrote for one channel hold the value, within the format's
// rounding.
bool Matches(ChannelFormat format, const uint8_t* bytes, float value)
{
    // Integer formats can't hold values outside 0 to 1, so those are clamped, then scaled and
    // rounded to nearest. For 255, -0.2 gives 0, 0.5 gives 128 and 1.2 gives 255.
    auto scaled = [&](float scale) { return std::floor(std::clamp(value, 0.0f, 1.0f) * scale + 0.5f); };
    switch (format) {
    case ChannelFormat::U8: return std::abs(bytes[0] - scaled(255)) <= 1;
    case ChannelFormat::U16: {
        uint16_t bits;
        std::memcpy(&bits, bytes, 2);
        return std::abs(bits - scaled(65535)) <= 1;
    }
    case ChannelFormat::I16: {
        uint16_t bits;
        std::memcpy(&bits, bytes, 2);
        // Full scale is 32768 here, not 65535, so 1.0 is stored as 0x8000. The bits are read as
        // unsigned because that value doesn't fit a signed 16-bit integer.
        return std::abs(bits - scaled(32768)) <= 1;
    }
    case ChannelFormat::F16: {
        uint16_t bits;
        std::memcpy(&bits, bytes, 2);
        // Float formats are compared without clamping, so negative values and values above 1 have
        // to survive the copy. The tolerance is absolute up to 1 and grows with the value beyond
        // that.
        return std::abs(HalfToFloat(bits) - value) <= 1e-3f * std::max(1.0f, std::abs(value));
    }
    case ChannelFormat::F32: {
        float stored;
        std::memcpy(&stored, bytes, 4);
        return std::abs(stored - value) <= 1e-5f * std::max(1.0f, std::abs(value));
    }
    }
    return false;
}

class CopyKernelTest : public MetalTest {};

// A 5 x 3 region at (1, 1) of a 7 x 5 texture goes to (2, 1) of a staging layout whose rows are
// 2 bytes longer than 9 pixels, so rows and pixels start at every byte alignment. Every byte
// outside the region keeps its fill.
TEST_F(CopyKernelTest, CopiesConvertTheRegionIntoTheLayout)
{
    constexpr uint32_t kTextureWidth = 7, kTextureHeight = 5, kWidth = 5, kHeight = 3;
    constexpr int32_t kSrcX = 1, kSrcY = 1, kDstX = 2, kDstY = 1;
    std::vector<float> texels(kTextureWidth * kTextureHeight * 4);
    // 37 and 29 share no factor, so neighbouring channels differ and a swapped channel or shifted
    // pixel shows up. Texel values below 0 and above 1 exercise the clamping.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = -0.2f + static_cast<float>((i * 37) % 29) / 20.0f; // -0.2 to 1.2
    MTL::TextureDescriptor* descriptor =
        MTL::TextureDescriptor::texture2DDescriptor(MTL::PixelFormatRGBA32Float, kTextureWidth, kTextureHeight, false);
    descriptor->setStorageMode(MTL::StorageModePrivate);
    MTL::Texture* texture = mDevice->newTexture(descriptor);
    MTL::Buffer* upload = NewBuffer(texels);
    MTL::CommandBuffer* commands = mQueue->commandBuffer();
    MTL::BlitCommandEncoder* blit = commands->blitCommandEncoder();
    blit->copyFromBuffer(upload, 0, kTextureWidth * 16, texels.size() * 4, MTL::Size::Make(kTextureWidth, kTextureHeight, 1),
                         texture, 0, 0, MTL::Origin::Make(0, 0, 0));
    blit->endEncoding();
    ASSERT_EQ(Run(commands), MTL::CommandBufferStatusCompleted) << ErrorText(commands->error());

    for (const Kernel& kernel : kKernels) {
        for (const auto& [layout, layoutName] : kLayouts) {
            for (bool srgb : {false, true}) {
                // Alpha is never sRGB-encoded, so this layout has no such variant to load.
                if (srgb && layout == Layout::Alpha)
                    continue;
                // The library name includes the channel format and the entry point doesn't: U8
                // with sRGB and RGB gives `CopyU8SRGB` and `CSCopySRGB`.
                const std::string name = std::string("Copy") + kernel.formatName + (srgb ? "S" : "") + layoutName;
                SCOPED_TRACE(name);
                const std::string entry = std::string("CSCopy") + (srgb ? "S" : "") + layoutName;
                MTL::Library* library = NewLibrary(name.c_str(), qe::render::GetFrameworkShaderTable());
                ASSERT_NE(library, nullptr);
                MTL::Function* function = library->newFunction(NS::String::string(entry.c_str(), NS::UTF8StringEncoding));
                ASSERT_NE(function, nullptr);
                NS::Error* error = nullptr;
                MTL::ComputePipelineState* pipeline = mDevice->newComputePipelineState(function, &error);
                ASSERT_NE(pipeline, nullptr) << ErrorText(error);

                const uint32_t pixelSize = ChannelCount(layout) * kernel.channelSize;
                // For U8 RGB a pixel is 3 bytes and the pitch 29, so each row starts one byte
                // further from a 4-byte boundary than the last.
                const int32_t pitch = static_cast<int32_t>(9 * pixelSize + 2);
                // The order is the kernel's constant layout: region size, source origin,
                // destination origin, pitch, and a last zero.
                const int32_t constants[8] = {kWidth, kHeight, kSrcX, kSrcY, kDstX, kDstY, pitch, 0};
                MTL::Buffer* constantBuffer = mDevice->newBuffer(256, MTL::ResourceStorageModeShared);
                std::memcpy(constantBuffer->contents(), constants, sizeof(constants));
                // Five rows of nine pixels leave a spare row above and below the region and two
                // spare pixels on either side, where stray writes can be seen.
                const size_t stagingSize = static_cast<size_t>(pitch) * 5;
                MTL::Buffer* staging = mDevice->newBuffer(stagingSize, MTL::ResourceStorageModeShared);
                // The buffer is filled before the dispatch, so any byte that the kernel changes by
                // mistake no longer reads 0xAB.
                std::memset(staging->contents(), 0xAB, stagingSize);

                MTL::CommandBuffer* copy = mQueue->commandBuffer();
                MTL::ComputeCommandEncoder* encoder = copy->computeCommandEncoder();
                encoder->setComputePipelineState(pipeline);
                // Buffers and textures are numbered separately, so the constants and the source
                // texture can both use index 0 while the staging buffer takes buffer index 1.
                encoder->setBuffer(constantBuffer, 0, 0);
                encoder->setTexture(texture, 0);
                encoder->setBuffer(staging, 0, 1);
                const NS::UInteger threadsX = 8 / kernel.pixelsPerThread;
                // The group count rounds up and reaches past the region. U8 has 2 threads across a
                // group and (5 + 1) / 2 = 3 groups, so 6 threads of 4 pixels span 24 pixels for a
                // width of 5. The surplus threads have to write nothing, which the fill check
                // below verifies.
                encoder->dispatchThreadgroups(MTL::Size::Make((kWidth + threadsX - 1) / threadsX, (kHeight + 7) / 8, 1),
                                              MTL::Size::Make(threadsX, 8, 1));
                encoder->endEncoding();
                ASSERT_EQ(Run(copy), MTL::CommandBufferStatusCompleted) << ErrorText(copy->error());

                const std::vector<uint8_t> bytes = Read<uint8_t>(staging, stagingSize);
                std::vector<bool> written(stagingSize, false);
                for (uint32_t y = 0; y < kHeight; ++y) {
                    for (uint32_t x = 0; x < kWidth; ++x) {
                        const float* texel = &texels[((kSrcY + y) * kTextureWidth + kSrcX + x) * 4];
                        // Source and destination have separate origins. For U8 RGB the region's
                        // first pixel starts at 1 * 29 + 2 * 3 = byte 35.
                        const size_t at = (kDstY + y) * pitch + (kDstX + x) * pixelSize;
                        const std::vector<float> channels = Channels(texel, layout, srgb);
                        for (size_t c = 0; c < channels.size(); ++c) {
                            EXPECT_TRUE(Matches(kernel.format, &bytes[at + c * kernel.channelSize], channels[c]))
                                << "pixel " << x << ", " << y << " channel " << c << " expected " << channels[c];
                        }
                        // Marks the whole pixel as expected output, so the loop below checks just
                        // the bytes around the region, including the two padding bytes of each
                        // row.
                        std::fill(written.begin() + at, written.begin() + at + pixelSize, true);
                    }
                }
                // A fatal check stops at the first stray byte, where a wrong pitch could otherwise
                // report hundreds.
                for (size_t i = 0; i < stagingSize; ++i) {
                    if (!written[i]) {
                        ASSERT_EQ(bytes[i], 0xAB) << "byte " << i << " outside the region";
                    }
                }
                for (NS::Object* object : std::initializer_list<NS::Object*>{staging, constantBuffer, pipeline, function, library})
                    object->release();
            }
        }
    }
    texture->release();
    upload->release();
}

} // namespace
} // namespace brimlow::test
