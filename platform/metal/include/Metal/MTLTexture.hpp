/*
 * Describes a texture before it exists and reads its properties back afterwards. A caller sets
 * type, format, size, memory options and usage on a TextureDescriptor and passes it to
 * Device::newTexture. The Texture that comes back has only getters for these, so another size or
 * usage means another texture.
 */
#pragma once

#include "Metal/MTLPixelFormat.hpp"
#include "Metal/MTLResource.hpp"

namespace MTL {

enum TextureType : NS::UInteger {
    TextureType1D = 0,
    TextureType1DArray = 1,
    TextureType2D = 2,
    TextureType2DArray = 3,
    TextureType2DMultisample = 4,
    TextureTypeCube = 5,
    TextureTypeCubeArray = 6,
    TextureType3D = 7,
    TextureType2DMultisampleArray = 8,
    TextureTypeTextureBuffer = 9,
};

using TextureUsage = NS::UInteger;
constexpr TextureUsage TextureUsageUnknown = 0;
// Single bits that combine with |: a target that is sampled later needs 4 | 1 = 5.
constexpr TextureUsage TextureUsageShaderRead = 1;
constexpr TextureUsage TextureUsageShaderWrite = 2;
constexpr TextureUsage TextureUsageRenderTarget = 4;
constexpr TextureUsage TextureUsagePixelFormatView = 0x10;

class TextureDescriptor : public NS::Referencing<TextureDescriptor> {
public:
    static TextureDescriptor* alloc();
    TextureDescriptor* init();
    // Autoreleased.
    static TextureDescriptor* texture2DDescriptor(PixelFormat pixelFormat, NS::UInteger width, NS::UInteger height,
                                                  bool mipmapped);

    TextureType textureType() const { return mTextureType; }
    void setTextureType(TextureType value) { mTextureType = value; }
    PixelFormat pixelFormat() const { return mPixelFormat; }
    void setPixelFormat(PixelFormat value) { mPixelFormat = value; }
    NS::UInteger width() const { return mWidth; }
    void setWidth(NS::UInteger value) { mWidth = value; }
    NS::UInteger height() const { return mHeight; }
    void setHeight(NS::UInteger value) { mHeight = value; }
    NS::UInteger depth() const { return mDepth; }
    void setDepth(NS::UInteger value) { mDepth = value; }
    NS::UInteger mipmapLevelCount() const { return mMipmapLevelCount; }
    // A full chain halves the larger edge down to 1: 256 x 64 has 9 levels (256, 128, ... 1).
    void setMipmapLevelCount(NS::UInteger value) { mMipmapLevelCount = value; }
    NS::UInteger sampleCount() const { return mSampleCount; }
    void setSampleCount(NS::UInteger value) { mSampleCount = value; }
    NS::UInteger arrayLength() const { return mArrayLength; }
    // For a cube array Metal counts cubes, not faces: a length of 2 holds 12 faces.
    void setArrayLength(NS::UInteger value) { mArrayLength = value; }
    // The storage and CPU cache modes are also the low bits of the resource options; setting
    // either updates the other, as in Metal.
    ResourceOptions resourceOptions() const { return mResourceOptions; }
    // Replaces the whole word, including modes set earlier through setStorageMode() or
    // setCpuCacheMode(), so call it before them.
    void setResourceOptions(ResourceOptions value) { mResourceOptions = value; }
    StorageMode storageMode() const { return static_cast<StorageMode>((mResourceOptions >> 4) & 0xF); }
    // Clears bits 4 to 7 and puts the new mode there, leaving the cache and hazard bits alone:
    // 0x201 with Private (2) becomes 0x221.
    void setStorageMode(StorageMode value) { mResourceOptions = (mResourceOptions & ~ResourceOptions{0xF0}) | (value << 4); }
    CPUCacheMode cpuCacheMode() const { return static_cast<CPUCacheMode>(mResourceOptions & 0xF); }
    // The cache mode is in the lowest four bits, so it needs no shift: 0x20 with WriteCombined (1)
    // becomes 0x21.
    void setCpuCacheMode(CPUCacheMode value) { mResourceOptions = (mResourceOptions & ~ResourceOptions{0xF}) | value; }
    TextureUsage usage() const { return mUsage; }
    void setUsage(TextureUsage value) { mUsage = value; }

protected:
    TextureDescriptor() = default;

private:
    TextureType mTextureType = TextureType2D;
    PixelFormat mPixelFormat = PixelFormatRGBA8Unorm;
    NS::UInteger mWidth = 1;
    NS::UInteger mHeight = 1;
    NS::UInteger mDepth = 1;
    NS::UInteger mMipmapLevelCount = 1;
    NS::UInteger mSampleCount = 1;
    NS::UInteger mArrayLength = 1;
    // Zero is shared storage with the default cache and hazard tracking modes.
    ResourceOptions mResourceOptions = 0;
    // Shader reads only; a texture that is drawn into or written by a shader must have its usage
    // set.
    TextureUsage mUsage = TextureUsageShaderRead;
};

// Deriving through Resource gives a texture its label, device and memory mode getters.
class Texture : public NS::Referencing<Texture, Resource> {
public:
    TextureType textureType() const;
    PixelFormat pixelFormat() const;
    NS::UInteger width() const;
    NS::UInteger height() const;
    NS::UInteger depth() const;
    NS::UInteger mipmapLevelCount() const;
    NS::UInteger sampleCount() const;
    NS::UInteger arrayLength() const;
    TextureUsage usage() const;
};

} // namespace MTL
