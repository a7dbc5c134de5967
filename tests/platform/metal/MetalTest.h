#pragma once

#include "PluginBase/Render/EmbeddedShaderTable.h"

#include <Metal/Metal.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace brimlow::test {

const qe::render::EmbeddedShaderTable& GetMetalTestShaderTable();

// A device and queue under the Vulkan validation layer; a test fails on any validation error.
// Every test runs inside an autorelease pool.
class MetalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // +1: the library of the stand-in tests' shader table, or of another table.
    MTL::Library* NewLibrary(const char* name, const qe::render::EmbeddedShaderTable& table = GetMetalTestShaderTable());
    // +1: the compute pipeline of a library's one kernel.
    MTL::ComputePipelineState* NewComputePipeline(const char* library, const char* function);
    // +1: a shared buffer holding the bytes.
    MTL::Buffer* NewBuffer(const void* bytes, size_t size);
    template <class T>
    MTL::Buffer* NewBuffer(const std::vector<T>& values) { return NewBuffer(values.data(), values.size() * sizeof(T)); }
    // Commits and waits; the buffer's status afterwards (Completed, or Error with error()).
    MTL::CommandBufferStatus Run(MTL::CommandBuffer* commands);

    template <class T>
    static std::vector<T> Read(MTL::Buffer* buffer, size_t count, size_t offset = 0)
    {
        std::vector<T> values(count);
        std::memcpy(values.data(), static_cast<const char*>(buffer->contents()) + offset, count * sizeof(T));
        return values;
    }

    static std::string ErrorText(const NS::Error* error)
    {
        return error ? error->localizedDescription()->utf8String() : "(no error)";
    }

    MTL::Device* mDevice = nullptr;
    MTL::CommandQueue* mQueue = nullptr;
    NS::AutoreleasePool* mPool = nullptr;
};

} // namespace brimlow::test
