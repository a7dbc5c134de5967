#pragma once

#include "PluginBase/Render/Metal/DeviceMetal.h"
#include "PluginBase/Render/Render.h"
#include "plugin-base/Render/ExpectThrow.h"

#include <Foundation/Foundation.hpp>

#include <cstring>
#include <vector>

namespace brimlow::test {

// A render of the build (Metal on the Vulkan stand-in) under the Vulkan validation layer; a test
// fails on any validation message. Each test runs inside an autorelease pool.
class RenderMetalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    qe::render::Device& GetDevice() const { return sRender->GetAnyDevice(); }
    qe::render::DeviceMetal& GetDeviceMetal() const;
    qe::render::CommandQueue& GetQueue() const { return *GetDevice().GetCurrentThreadContext().mCommandQueue; }

    // An upload buffer holding the bytes.
    qe::UniquePtr<qe::render::Buffer> MakeUpload(const std::string& name, const void* bytes, size_t size) const;
    // A texture of the format filled with `texels` (tight rows), through an upload buffer.
    qe::UniquePtr<qe::render::Texture> MakeTexture(qe::render::Format format, int32_t width, int32_t height,
                                                   const void* texels, qe::render::TextureFlags flags =
                                                                           qe::render::TextureFlags::ShaderResource) const;
    // The bytes of a readback buffer.
    static std::vector<unsigned char> Read(qe::render::Buffer& buffer, size_t size);

    static qe::UniquePtr<qe::render::Render> sRender;
    NS::AutoreleasePool* mPool = nullptr;
};

} // namespace brimlow::test
