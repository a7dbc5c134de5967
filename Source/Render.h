#pragma once

#include "ModelInfo.h"

#include "PluginBase/DrawInfo.h"
#include "PluginBase/Render/Device.h"

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <filesystem>
#include <vector>

class GaussianSplatRenderer;

// What the effect keeps in the device-cache slot of each render thread's device context: the
// thread's splat renderer, made on first use, and the objects of a test cube draw.
class Cache : public qe::render::DeviceCache {
public:
    struct Cube {
        qe::UniquePtr<qe::render::ShaderLibrary> mLibrary;
        qe::UniquePtr<qe::render::Shader> mVertexShader;
        qe::UniquePtr<qe::render::Shader> mPixelShader;
        qe::UniquePtr<qe::render::RootSignature> mRootSignature;
        qe::UniquePtr<qe::render::GraphicsPipelineState> mPipeline;
        qe::UniquePtr<qe::render::DescriptorRange> mRenderTargets;
        qe::UniquePtr<qe::render::Buffer> mConstants;
    };

    Cache();
    ~Cache() override;

    qe::UniquePtr<GaussianSplatRenderer> mRenderer;
    Cube mCube; // destroyed before the renderer
};

// Records the splat frame of one tile into target: the draw's projection, the calling thread's
// renderer. Nothing is executed.
qe::UniquePtr<qe::render::CommandList> Render(qe::render::Device& device, const qe::DrawInfo& drawInfo,
                                              const std::vector<ModelInfo>& models, qe::render::Texture& target);

// The effect's cache in the calling thread's context of the device, made on first use.
Cache& GetCache(qe::render::Device& device);

// The calling thread's renderer on the device, made on first use.
GaussianSplatRenderer& GetCachedGaussianSplatRenderer(qe::render::Device& device);

// Records a vertex-coloured unit cube about the origin, seen through viewProjection, into the
// target (cleared to transparent first; back faces are not drawn): a test of a device's drawing
// without any splat. Its objects are made on the calling thread's first call and kept in its
// Cache::Cube. Nothing is executed; the list must be executed and waited for before the next call.
qe::UniquePtr<qe::render::CommandList> RenderCube(qe::render::Device& device, const glm::mat4& viewProjection,
                                                  qe::render::Texture& target);

// The whole file's bytes, read from one open of it, as a model's (Brimlow/ModelFile.h): only a
// regular file, and never waiting on a named pipe. Throws qe::Exception 512 naming the file and the
// system's reason when it cannot be read (a missing file, a folder, not a regular file).
std::vector<uint8_t> ReadVector2(const std::filesystem::path& path);

// The projection of a draw (projection * view * point), shared with the gizmo overlay. The camera
// looks along +z; clip depth runs from 0 at the near plane to w at the far plane, as Metal and
// Direct3D 12 clip. Throws qe::Exception 512 for the native origin Center and unknown camera types.
glm::mat4 GetProjectionMatrix(const qe::OutputInfo& output, const qe::CameraInfo& camera);
