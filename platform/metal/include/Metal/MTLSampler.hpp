/*
 * Describes how a shader reads a texture: filtering, mip selection, anisotropy and what happens
 * outside the texture's edges. A caller fills in a SamplerDescriptor and Device::newSamplerState
 * turns it into a SamplerState for the encoders' sampler tables.
 */
#pragma once

#include "Foundation/Foundation.hpp"

namespace MTL {

enum SamplerMinMagFilter : NS::UInteger {
    SamplerMinMagFilterNearest = 0,
    SamplerMinMagFilterLinear = 1,
};

enum SamplerMipFilter : NS::UInteger {
    // Reads level 0 only, even when the texture has more levels, so a mipmapped texture needs one
    // of the other two.
    SamplerMipFilterNotMipmapped = 0,
    SamplerMipFilterNearest = 1,
    SamplerMipFilterLinear = 2,
};

// For a coordinate of 1.25, Repeat reads at 0.25, MirrorRepeat at 0.75 and both edge clamps at the
// edge; at -0.25, MirrorClampToEdge reads at 0.25.
enum SamplerAddressMode : NS::UInteger {
    SamplerAddressModeClampToEdge = 0,
    SamplerAddressModeMirrorClampToEdge = 1,
    SamplerAddressModeRepeat = 2,
    SamplerAddressModeMirrorRepeat = 3,
    SamplerAddressModeClampToZero = 4,
};

class SamplerDescriptor : public NS::Referencing<SamplerDescriptor> {
public:
    static SamplerDescriptor* alloc();
    SamplerDescriptor* init();

    SamplerMinMagFilter minFilter() const { return mMinFilter; }
    void setMinFilter(SamplerMinMagFilter value) { mMinFilter = value; }
    SamplerMinMagFilter magFilter() const { return mMagFilter; }
    void setMagFilter(SamplerMinMagFilter value) { mMagFilter = value; }
    SamplerMipFilter mipFilter() const { return mMipFilter; }
    void setMipFilter(SamplerMipFilter value) { mMipFilter = value; }
    NS::UInteger maxAnisotropy() const { return mMaxAnisotropy; }
    void setMaxAnisotropy(NS::UInteger value) { mMaxAnisotropy = value; }
    SamplerAddressMode sAddressMode() const { return mSAddressMode; }
    void setSAddressMode(SamplerAddressMode value) { mSAddressMode = value; }
    SamplerAddressMode tAddressMode() const { return mTAddressMode; }
    void setTAddressMode(SamplerAddressMode value) { mTAddressMode = value; }
    SamplerAddressMode rAddressMode() const { return mRAddressMode; }
    void setRAddressMode(SamplerAddressMode value) { mRAddressMode = value; }
    // Accepts the label and drops it; no field holds one.
    void setLabel(const NS::String*) {}

protected:
    SamplerDescriptor() = default;

private:
    SamplerMinMagFilter mMinFilter = SamplerMinMagFilterNearest;
    SamplerMinMagFilter mMagFilter = SamplerMinMagFilterNearest;
    SamplerMipFilter mMipFilter = SamplerMipFilterNotMipmapped;
    // 1 means no anisotropic filtering; Metal accepts 1 to 16.
    NS::UInteger mMaxAnisotropy = 1;
    SamplerAddressMode mSAddressMode = SamplerAddressModeClampToEdge;
    SamplerAddressMode mTAddressMode = SamplerAddressModeClampToEdge;
    SamplerAddressMode mRAddressMode = SamplerAddressModeClampToEdge;
};

class SamplerState : public NS::Referencing<SamplerState> {
public:
    // The word class also declares MTL::Device, which has no forward declaration in this header.
    class Device* device() const;
};

} // namespace MTL
