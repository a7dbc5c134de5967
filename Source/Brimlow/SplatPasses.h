#pragma once

#include "RenderHelper/Buffer.h"
#include "Shapes.h"

#include "PluginBase/DrawInfo.h"
#include "PluginBase/Render/MultiformatGraphicsPipelineState.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <string>
#include <vector>

// The graphics objects every pass of the renderer holds: a precompiled library with its vertex
// and pixel stage, a root signature and one pipeline per target format.
struct RenderObjects {
    RenderObjects(qe::render::Device& device, const std::string& name);
    // Makes the pipelines' description once the root signature is complete.
    void MakePipelines(qe::render::Device& device, const std::string& name, const qe::render::BlendDescription& blend,
                       qe::render::PrimitiveTopologyType topology, qe::render::LoadAction load);

    qe::UniquePtr<qe::render::ShaderLibrary> mLibrary;
    qe::UniquePtr<qe::render::Shader> mVertexShader;
    qe::UniquePtr<qe::render::Shader> mPixelShader;
    qe::UniquePtr<qe::render::RootSignature> mRootSignature;
    qe::UniquePtr<qe::render::MultiformatGraphicsPipelineState> mPipelines;
};

// The four constants of the splat passes (register 9).
struct TextureConstants {
    float mScreenWidth;
    float mScreenHeight;
    int32_t mStartIndex;
    int32_t mCount;
};

// The debug range of drawn splat instances (from the common pack) for `count` instances.
TextureConstants MakeTextureConstants(const qe::DrawInfo& info, int32_t count);

// Draws every splat instance as one quad, in the sorted order, composited front to back into the
// target (cleared to transparent first).
class RenderSplatsPass {
public:
    explicit RenderSplatsPass(qe::render::Device& device);
    void Render(qe::render::CommandList& list, Buffer& order, Buffer& viewData, Buffer& indices, int32_t count,
                const qe::DrawInfo& info, qe::render::Texture& target);

private:
    qe::render::Device& mDevice;
    RenderObjects mObjects;
    qe::UniquePtr<qe::render::DescriptorRange> mRenderTargets;
};

// The outline of every splat instance's quad; made with the renderer, drawn by no frame.
class RenderSplatsBoxesPass {
public:
    explicit RenderSplatsBoxesPass(qe::render::Device& device);
    void Render(qe::render::CommandList& list, Buffer& order, Buffer& viewData, int32_t count, const qe::DrawInfo& info,
                qe::render::Texture& target);

private:
    qe::render::Device& mDevice;
    RenderObjects mObjects;
    qe::UniquePtr<qe::render::DescriptorRange> mRenderTargets;
};

// Gizmo shapes drawn on the GPU; made with the renderer, drawn by no frame (the composition
// window draws its gizmos itself).
class RenderShapesPass {
public:
    // Read by the gizmo shaders at fixed offsets: the shape's centre and half size in its own
    // space, its colour and its transform into the scene (column by column).
    struct ShapeShaderInfo {
        float mCenter[3];
        float mHalfSize[3];
        float mColor[4];
        float mTransform[16];
        float mReserved;
    };
    struct ConstantsWithoutPadding {
        glm::mat4 mViewProjection;
        glm::vec4 mSegments;
    };

    explicit RenderShapesPass(qe::render::Device& device);
    void Render(qe::render::CommandList& list, const glm::mat4& view, const glm::mat4& projection, const qe::DrawInfo& info,
                const std::vector<ShapeInfo>& points, const std::vector<ShapeInfo>& spheres,
                const std::vector<ShapeInfo>& boxes, const std::vector<ShapeInfo>& grids, qe::render::Texture& target);

private:
    static void FillShapesBuffer(StructuredBuffer<ShapeShaderInfo>& buffer, const std::vector<ShapeInfo>& shapes);

    qe::render::Device& mDevice;
    StructuredBuffer<AddPadding<ConstantsWithoutPadding>> mConstants;
    StructuredBuffer<ShapeShaderInfo> mPoints;
    StructuredBuffer<ShapeShaderInfo> mSpheres;
    StructuredBuffer<ShapeShaderInfo> mBoxes;
    StructuredBuffer<ShapeShaderInfo> mGrids;
    RenderObjects mSphere;
    RenderObjects mBox;
    RenderObjects mCross;
    RenderObjects mGrid;
    qe::UniquePtr<qe::render::DescriptorRange> mRenderTargets;
};
static_assert(sizeof(RenderShapesPass::ShapeShaderInfo) == 108);
