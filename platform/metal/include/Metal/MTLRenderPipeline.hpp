/*
 * Collects what is fixed when a render pipeline is built: the two shader functions, the vertex
 * layout, the sample count, and the format, blending and write mask of each target. A caller fills
 * in a RenderPipelineDescriptor, reaching the color targets through its array, and passes it to
 * Device::newRenderPipelineState. The resulting state is what
 * RenderCommandEncoder::setRenderPipelineState takes; it offers no setters, so another blend mode
 * or format needs another pipeline.
 */
#pragma once

#include "Metal/MTLLibrary.hpp"
#include "Metal/MTLPixelFormat.hpp"
#include "Metal/MTLVertexDescriptor.hpp"

namespace MTL {

class Device;

// Each factor scales one side before the operation joins them. Usual transparency is SourceAlpha
// with OneMinusSourceAlpha: a source alpha of 0.25 gives 0.25 * source + 0.75 * destination.
enum BlendFactor : NS::UInteger {
    BlendFactorZero = 0,
    BlendFactorOne = 1,
    BlendFactorSourceColor = 2,
    BlendFactorOneMinusSourceColor = 3,
    BlendFactorSourceAlpha = 4,
    BlendFactorOneMinusSourceAlpha = 5,
    BlendFactorDestinationColor = 6,
    BlendFactorOneMinusDestinationColor = 7,
    BlendFactorDestinationAlpha = 8,
    BlendFactorOneMinusDestinationAlpha = 9,
    // For RGB the factor is the smaller of source alpha and 1 - destination alpha; for alpha it is
    // 1.
    BlendFactorSourceAlphaSaturated = 10,
    BlendFactorBlendColor = 11,
    BlendFactorOneMinusBlendColor = 12,
    BlendFactorBlendAlpha = 13,
    BlendFactorOneMinusBlendAlpha = 14,
};

// Subtract is source minus destination and ReverseSubtract is destination minus source, both after
// scaling. Min and Max ignore the blend factors.
enum BlendOperation : NS::UInteger {
    BlendOperationAdd = 0,
    BlendOperationSubtract = 1,
    BlendOperationReverseSubtract = 2,
    BlendOperationMin = 3,
    BlendOperationMax = 4,
};

using ColorWriteMask = NS::UInteger;
constexpr ColorWriteMask ColorWriteMaskNone = 0;
// The bits run from alpha (lowest) to red (highest), so a mask with red in bit 0, as in Vulkan,
// must be converted and not cast. RGB without alpha is 8 | 4 | 2 = 14.
constexpr ColorWriteMask ColorWriteMaskAlpha = 1;
constexpr ColorWriteMask ColorWriteMaskBlue = 2;
constexpr ColorWriteMask ColorWriteMaskGreen = 4;
constexpr ColorWriteMask ColorWriteMaskRed = 8;
constexpr ColorWriteMask ColorWriteMaskAll = 15;

// Coarser than PrimitiveType: lists and strips share a class, so both Triangle and TriangleStrip
// draws belong to Triangle.
enum PrimitiveTopologyClass : NS::UInteger {
    PrimitiveTopologyClassUnspecified = 0,
    PrimitiveTopologyClassPoint = 1,
    PrimitiveTopologyClassLine = 2,
    PrimitiveTopologyClassTriangle = 3,
};

class RenderPipelineColorAttachmentDescriptor : public NS::Referencing<RenderPipelineColorAttachmentDescriptor> {
public:
    static RenderPipelineColorAttachmentDescriptor* alloc();
    RenderPipelineColorAttachmentDescriptor* init();
    PixelFormat pixelFormat() const { return mPixelFormat; }
    void setPixelFormat(PixelFormat value) { mPixelFormat = value; }
    bool isBlendingEnabled() const { return mBlendingEnabled; }
    void setBlendingEnabled(bool value) { mBlendingEnabled = value; }
    BlendFactor sourceRGBBlendFactor() const { return mSourceRGB; }
    void setSourceRGBBlendFactor(BlendFactor value) { mSourceRGB = value; }
    BlendFactor destinationRGBBlendFactor() const { return mDestinationRGB; }
    void setDestinationRGBBlendFactor(BlendFactor value) { mDestinationRGB = value; }
    BlendOperation rgbBlendOperation() const { return mRGBOperation; }
    void setRgbBlendOperation(BlendOperation value) { mRGBOperation = value; }
    BlendFactor sourceAlphaBlendFactor() const { return mSourceAlpha; }
    void setSourceAlphaBlendFactor(BlendFactor value) { mSourceAlpha = value; }
    BlendFactor destinationAlphaBlendFactor() const { return mDestinationAlpha; }
    void setDestinationAlphaBlendFactor(BlendFactor value) { mDestinationAlpha = value; }
    BlendOperation alphaBlendOperation() const { return mAlphaOperation; }
    void setAlphaBlendOperation(BlendOperation value) { mAlphaOperation = value; }
    ColorWriteMask writeMask() const { return mWriteMask; }
    void setWriteMask(ColorWriteMask value) { mWriteMask = value; }

protected:
    RenderPipelineColorAttachmentDescriptor() = default;

private:
    // Invalid means that the slot has no color target until a format is set.
    PixelFormat mPixelFormat = PixelFormatInvalid;
    // While this is false the source replaces the destination and the factors and operations below
    // have no effect; the write mask still applies.
    bool mBlendingEnabled = false;
    // One, Zero and Add give source * 1 + destination * 0, so turning blending on without setting
    // factors still writes the plain source color.
    BlendFactor mSourceRGB = BlendFactorOne;
    BlendFactor mDestinationRGB = BlendFactorZero;
    BlendOperation mRGBOperation = BlendOperationAdd;
    BlendFactor mSourceAlpha = BlendFactorOne;
    BlendFactor mDestinationAlpha = BlendFactorZero;
    BlendOperation mAlphaOperation = BlendOperationAdd;
    ColorWriteMask mWriteMask = ColorWriteMaskAll;
};

class RenderPipelineColorAttachmentDescriptorArray : public NS::Referencing<RenderPipelineColorAttachmentDescriptorArray> {
public:
    // Valid indices are 0 to 7. An entry's format must match the texture bound at the same index
    // of the render pass.
    static constexpr NS::UInteger kCount = 8;
    RenderPipelineColorAttachmentDescriptor* object(NS::UInteger index);
    void setObject(const RenderPipelineColorAttachmentDescriptor* attachment, NS::UInteger index);
    // Null when entry `index` was never made.
    RenderPipelineColorAttachmentDescriptor* existing(NS::UInteger index) const;

protected:
    ~RenderPipelineColorAttachmentDescriptorArray() override;

private:
    // Lets the descriptor call the private constructor; callers reach the array through
    // colorAttachments().
    friend class RenderPipelineDescriptor;
    RenderPipelineColorAttachmentDescriptorArray() = default;
    // Null entries are slots nobody made, which existing() lets a reader skip.
    RenderPipelineColorAttachmentDescriptor* mEntries[kCount] = {};
};

class RenderPipelineDescriptor : public NS::Referencing<RenderPipelineDescriptor> {
public:
    static RenderPipelineDescriptor* alloc();
    RenderPipelineDescriptor* init();

    NS::String* label() const { return mLabel; }
    void setLabel(const NS::String* label);
    Function* vertexFunction() const { return mVertexFunction; }
    void setVertexFunction(const Function* function);
    Function* fragmentFunction() const { return mFragmentFunction; }
    void setFragmentFunction(const Function* function);
    RenderPipelineColorAttachmentDescriptorArray* colorAttachments() const { return mColorAttachments; }
    NS::UInteger rasterSampleCount() const { return mRasterSampleCount; }
    void setRasterSampleCount(NS::UInteger value) { mRasterSampleCount = value; }
    NS::UInteger sampleCount() const { return mRasterSampleCount; }
    // Another name for setRasterSampleCount(): both write the same field, so the last call wins.
    void setSampleCount(NS::UInteger value) { mRasterSampleCount = value; }
    PrimitiveTopologyClass inputPrimitiveTopology() const { return mTopology; }
    void setInputPrimitiveTopology(PrimitiveTopologyClass value) { mTopology = value; }
    // Made on first use; setVertexDescriptor copies the given one.
    VertexDescriptor* vertexDescriptor();
    // Because of the copy, changes the caller makes to its own descriptor afterwards do not reach
    // this one.
    void setVertexDescriptor(const VertexDescriptor* descriptor);
    PixelFormat depthAttachmentPixelFormat() const { return mDepthFormat; }
    void setDepthAttachmentPixelFormat(PixelFormat value) { mDepthFormat = value; }
    PixelFormat stencilAttachmentPixelFormat() const { return mStencilFormat; }
    void setStencilAttachmentPixelFormat(PixelFormat value) { mStencilFormat = value; }

protected:
    RenderPipelineDescriptor();
    ~RenderPipelineDescriptor() override;

private:
    NS::String* mLabel = nullptr;
    Function* mVertexFunction = nullptr;
    Function* mFragmentFunction = nullptr;
    // No initializer here, so the constructor must set it.
    RenderPipelineColorAttachmentDescriptorArray* mColorAttachments;
    NS::UInteger mRasterSampleCount = 1;
    PrimitiveTopologyClass mTopology = PrimitiveTopologyClassUnspecified;
    // Stays null until the setter or the getter fills it. The getter is not const for that reason:
    // calling it just to look creates a descriptor.
    VertexDescriptor* mVertexDescriptor = nullptr;
    // Depth and stencil are set separately; a combined format such as Depth24Unorm_Stencil8 goes
    // into both fields when both parts are used.
    PixelFormat mDepthFormat = PixelFormatInvalid;
    PixelFormat mStencilFormat = PixelFormatInvalid;
};

class RenderPipelineState : public NS::Referencing<RenderPipelineState> {
public:
    NS::String* label() const;
    Device* device() const;
};

} // namespace MTL
