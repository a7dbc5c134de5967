#pragma once

#include "PluginBase/Render/Format.h"

#include <array>
#include <cstdint>
#include <string>

// The value types of the GPU layer: heap types, resource states, flags and the descriptions
// from which resources, samplers and passes are made. Enumerations keep Direct3D 12's order;
// a back end refuses values it cannot map with qe::Exception 512 naming the kind and value.
namespace qe::render {

class DescriptorRange;

enum class ResourceHeapType : int32_t { Default = 0, Upload = 1, Readback = 2 };

enum class BufferState : int32_t { Common = 0, CopyDest = 1, CopySource = 2, GenericRead = 3, UnorderedAccess = 4 };

enum class TextureState : int32_t {
    Common = 0,
    PixelShaderResource = 1,
    NonPixelShaderResource = 2,
    ShaderResource = 3,
    RenderTarget = 4,
    DepthWrite = 5,
    DepthRead = 6,
    CopyDest = 7,
    CopySource = 8,
    ResolveDest = 9,
    ResolveSource = 10,
    UnorderedAccess = 11,
};

// One value each, not bit sets.
enum class BufferFlags : int32_t { None = 0, AllowUnorderedAccess = 1, DenyShaderResource = 2 };
enum class TextureFlags : int32_t {
    ShaderResource = 0,
    RenderTarget = 1,
    RenderTargetShaderResource = 2,
    DepthStencil = 3,
    UnorderedAccess = 4,
    DenyShaderResource = 5,
};

enum class TextureType : int32_t { Texture1D = 0, Texture2D = 1, Texture3D = 2 };

struct TextureDescription {
    TextureType mType = TextureType::Texture2D;
    Format mFormat = Format::Unknown;
    int32_t mWidth = 1;
    int32_t mHeight = 1;
    int32_t mDepthOrArraySize = 1;
    bool mIsArray = false;
    int32_t mMipLevels = 1;
    int32_t mSampleCount = 1;
    int32_t mSampleQuality = 0;
    TextureFlags mFlags = TextureFlags::ShaderResource;
    // The value a target is best cleared to (Direct3D 12's optimised clear value); other back
    // ends ignore it.
    std::array<double, 4> mClearColor{0.0, 0.0, 0.0, 0.0};
    double mClearDepth = 1.0;
    uint8_t mClearStencil = 0;
};

struct TextureSubresource {
    int32_t mMipLevel = 0;
    int32_t mArraySlice = 0;
};

// One subresource copied into a buffer as tightly packed rows.
struct Footprint {
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mRowPitch = 0;   // bytes: width times the format's size
    int32_t mTotalSize = 0;  // bytes: row pitch times height
};

// The footprint of a mip level of a width x height texture of the format (each edge shifted
// right by the level, at least 1).
Footprint MakeFootprint(int32_t width, int32_t height, Format format, int32_t mipLevel);

enum class SamplerFilter : int32_t { Nearest = 0, Linear = 1 };
enum class TextureAddressMode : int32_t { Wrap = 0, Mirror = 1, Clamp = 2 };

struct SamplerDescription {
    SamplerFilter mMinFilter = SamplerFilter::Linear;
    SamplerFilter mMagFilter = SamplerFilter::Linear;
    SamplerFilter mMipFilter = SamplerFilter::Linear;
    int32_t mMaxAnisotropy = 1;
    TextureAddressMode mAddressU = TextureAddressMode::Clamp;
    TextureAddressMode mAddressV = TextureAddressMode::Clamp;
    TextureAddressMode mAddressW = TextureAddressMode::Clamp;
};

enum class ShaderType : int32_t { Vertex = 0, Pixel = 1, Compute = 2 };
enum class ShaderVisibility : int32_t { All = 0, Vertex = 1, Pixel = 2 };

enum class PrimitiveTopology : int32_t { Undefined = 0, PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5 };
enum class PrimitiveTopologyType : int32_t { Point = 0, Line = 1, Triangle = 2 };

enum class Blend : int32_t {
    Zero = 0,
    One = 1,
    SrcColor = 2,
    InvSrcColor = 3,
    SrcAlpha = 4,
    InvSrcAlpha = 5,
    DestAlpha = 6,
    InvDestAlpha = 7,
    DestColor = 8,
    InvDestColor = 9,
};
enum class BlendOp : int32_t { Add = 0, Subtract = 1, RevSubtract = 2, Min = 3, Max = 4 };

// What a render pass does with an attachment's old contents; attachments are always stored.
enum class LoadAction : int32_t { DontCare = 0, Load = 1, Clear = 2 };
enum class FillMode : int32_t { Solid = 0, Wireframe = 1 };
enum class CullMode : int32_t { None = 0, Front = 1, Back = 2 };
enum class FrontFace : int32_t { Clockwise = 0, CounterClockwise = 1 };

// One vertex attribute. A back end that fixes strides in the pipeline (Metal) takes a slot's
// stride as the largest end (offset plus format size) of that slot's attributes.
struct InputLayout {
    std::string mSemanticName;
    int32_t mSemanticIndex = 0;
    Format mFormat = Format::Unknown;
    int32_t mInputSlot = 0;
    int32_t mOffset = 0;
};

struct RenderTargetDescription {
    static constexpr int32_t kMaxColorTargets = 8;

    struct ColorTarget {
        Format mFormat = Format::Unknown;
        LoadAction mLoadAction = LoadAction::Load;
        std::array<double, 4> mClearColor{0.0, 0.0, 0.0, 0.0};
    };
    struct DepthTarget {
        bool mPresent = false;
        LoadAction mLoadAction = LoadAction::Load;
        double mClearDepth = 1.0;
    };
    struct StencilTarget {
        bool mPresent = false;
        LoadAction mLoadAction = LoadAction::Load;
        uint32_t mClearStencil = 0;
    };

    int32_t mNumColorTargets = 0;
    std::array<ColorTarget, kMaxColorTargets> mColorTargets{};
    DepthTarget mDepth;
    StencilTarget mStencil;
    int32_t mSampleCount = 1;
    int32_t mSampleQuality = 0;

    // Targets, load actions and the clear values that a clear uses; not the sample count
    // or quality.
    bool operator==(const RenderTargetDescription& other) const;
};

// The targets of one render pass: view i of mColorAttachments is colour target i (written with
// Device::CreateRenderTargetView before the pass begins).
struct RenderPassDescription {
    RenderTargetDescription mRenderTargets;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    const DescriptorRange* mColorAttachments = nullptr;
    const DescriptorRange* mDepthAttachment = nullptr;
    const DescriptorRange* mStencilAttachment = nullptr;
};

struct Viewport {
    float mX = 0.0f;
    float mY = 0.0f;
    float mWidth = 0.0f;
    float mHeight = 0.0f;
    float mMinDepth = 0.0f;
    float mMaxDepth = 1.0f;
};

// Right and bottom exclusive.
struct Rect {
    int32_t mLeft = 0;
    int32_t mTop = 0;
    int32_t mRight = 0;
    int32_t mBottom = 0;
};

} // namespace qe::render
