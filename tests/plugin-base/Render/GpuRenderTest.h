#pragma once

#include "PluginBase/Render/Render.h"
#include "plugin-base/Render/ExpectThrow.h"
#include "support/GpuMessages.h"

#include <cstring>
#include <memory>
#include <vector>

namespace brimlow::test {

// A render of the build's flavour (Metal or Direct3D 12 on the Vulkan stand-in) under the Vulkan
// validation layer and, for Direct3D 12, the stand-in's debug layer: a test fails on any message
// of either. Metal tests run inside an autorelease pool.
class GpuRenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    qe::render::Device& GetDevice() const { return sRender->GetAnyDevice(); }
    qe::render::CommandQueue& GetQueue() const { return *GetDevice().GetCurrentThreadContext().mCommandQueue; }

    // An upload buffer holding the bytes.
    qe::UniquePtr<qe::render::Buffer> MakeUpload(const std::string& name, const void* bytes, size_t size) const;
    // A texture of the format filled with `texels` (tight rows), through an upload buffer laid out
    // as the back end's copyable footprint; left in the copy-destination state.
    qe::UniquePtr<qe::render::Texture> MakeTexture(qe::render::Format format, int32_t width, int32_t height,
                                                   const void* texels, qe::render::TextureFlags flags =
                                                                           qe::render::TextureFlags::ShaderResource) const;
    // The bytes of a readback buffer.
    static std::vector<unsigned char> Read(qe::render::Buffer& buffer, size_t size);

    static qe::UniquePtr<qe::render::Render> sRender;

private:
    struct Pool;
    std::shared_ptr<Pool> mPool;
};

} // namespace brimlow::test
