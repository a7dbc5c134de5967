/*
 * Works out the memory layout of the host's image so that a frame can be gathered in a GPU buffer
 * of the same layout. Sizes are checked first and computed in 64 bits, so an image that does not
 * fit is refused before any copy.
 */
#include "ImageFootprint.h"

#include "PluginBase/AE/Exception.h"

#include <limits>

namespace qe {

using render::Footprint;

namespace {

int64_t GetBytesPerPixel(PixelChannels channels, ChannelFormat format)
{
    // U8 takes 1 byte, F32 takes 4 and the remaining formats take 2, so an RGBA pixel in F16 has 4
    // * 2 = 8 bytes.
    const int64_t channelBytes = format == ChannelFormat::U8 ? 1 : format == ChannelFormat::F32 ? 4 : 2;
    switch (channels) {
    case PixelChannels::RGBA:
    case PixelChannels::ARGB: return 4 * channelBytes;
    case PixelChannels::RGB: return 3 * channelBytes;
    case PixelChannels::Alpha: return channelBytes;
    }
    QE_THROW(kErrInternalStructDamaged, "Unsupported output format");
}

} // namespace

std::optional<Footprint> GetImageFootprint(const ImageInfo& image, const OutputInfo& output)
{
    // Called before the test for four channels, so a channel layout without a name throws instead
    // of returning no footprint.
    const int64_t pixelBytes = GetBytesPerPixel(image.mPixelChannels, image.mChannelFormat);
    if (image.mPixelChannels != PixelChannels::RGBA && image.mPixelChannels != PixelChannels::ARGB)
        return std::nullopt;
    if (output.mOutputWidth > image.mWidth || output.mOutputHeight > image.mHeight)
        QE_THROW(kErrInternalStructDamaged, "The draw of {}x{} pixels does not fit the output image of {}x{} pixels",
                 output.mOutputWidth, output.mOutputHeight, image.mWidth, image.mHeight);
    // Rows may be longer than their pixels: 1920 RGBA pixels in U8 need 7680 bytes, and 7936 is
    // accepted too, being a multiple of 4.
    if (image.mRowBytes < static_cast<int64_t>(image.mWidth) * pixelBytes || image.mRowBytes % 4 != 0)
        QE_THROW(kErrInternalStructDamaged,
                 "The output image's rows of {} bytes cannot hold {} pixels of {} bytes in whole 32-bit words",
                 image.mRowBytes, image.mWidth, pixelBytes);
    // A 32768x4096 RGBA image in F32 has rows of at least 524288 bytes and so needs 2147483648
    // bytes, one more than the limit.
    const int64_t totalSize = static_cast<int64_t>(image.mRowBytes) * image.mHeight;
    if (totalSize > std::numeric_limits<int32_t>::max())
        QE_THROW(kErrInternalStructDamaged,
                 "The output image of {}x{} pixels needs {} bytes, more than a GPU buffer holds ({} bytes)",
                 image.mWidth, image.mHeight, totalSize, std::numeric_limits<int32_t>::max());
    return Footprint{image.mWidth, image.mHeight, image.mRowBytes, static_cast<int32_t>(totalSize)};
}

} // namespace qe
