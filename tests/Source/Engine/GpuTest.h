#pragma once

#include "PluginBase/Render/Render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace brimlow::test {

// The build's render (either flavour) under the Vulkan validation layer, through the neutral GPU
// interface; a test fails on any validation message and is skipped when the flavour has no device.
class GpuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static qe::render::Device& GetDevice() { return sRender->GetAnyDevice(); }
    static qe::render::CommandQueue& GetQueue() { return *GetDevice().GetCurrentThreadContext().mCommandQueue; }

    // A default-heap buffer with unordered access holding the words, and its read-back.
    static qe::UniquePtr<qe::render::Buffer> MakeUpload(const std::string& name, const void* bytes, size_t size);
    static std::vector<unsigned char> ReadBuffer(qe::render::Buffer& buffer, size_t size);
    // A read-back buffer holding a copy of the buffer, made on the GPU and waited for.
    static qe::UniquePtr<qe::render::Buffer> CopyToReadback(qe::render::Buffer& buffer);
    // The RGBA32F texels of a texture, copied on the GPU into a read-back buffer.
    static std::vector<float> ReadTexture(qe::render::Texture& texture);

    static qe::UniquePtr<qe::render::Render> sRender;
};

} // namespace brimlow::test
