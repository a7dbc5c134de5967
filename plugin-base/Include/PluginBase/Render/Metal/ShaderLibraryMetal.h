#pragma once

#include "PluginBase/Render/EmbeddedShaderData.h"
#include "PluginBase/Render/Metal/MetalRef.h"
#include "PluginBase/Render/Resources.h"
#include "PluginBase/Render/ShaderCompiler.h"

#include <Metal/Metal.hpp>

#include <map>

namespace qe::render {

class DeviceMetal;

// One entry point: the library and the function, both retained.
class ShaderMetal final : public Shader {
public:
    ShaderMetal(MTL::Library* library, MTL::Function* function);
    MTL::Function* GetFunction() const { return mFunction.Get(); }

private:
    MetalRef<MTL::Library> mLibrary;
    MetalRef<MTL::Function> mFunction;
};

// A library from the plug-in's precompiled bytes.
class ShaderLibraryFromEmbeddedDataMetal final : public ShaderLibrary {
public:
    // Throws "Failed to load Metal shader with error: {}" when Metal refuses the bytes.
    ShaderLibraryFromEmbeddedDataMetal(DeviceMetal& device, std::string name, const EmbeddedShaderData& data);
    // 0 vertex, 1 pixel, 2 compute ("Unexpected shader type of {}"); "Failed to get function {}"
    // when the library lacks the stage's entry point.
    UniquePtr<Shader> GetShader(ShaderType type) override;

private:
    DeviceMetal& mDevice;
    EmbeddedShaderData mData;
    MetalRef<MTL::Library> mLibrary;
};

// A library compiled from HLSL text at run time (unavailable: the compiler always throws).
class ShaderLibraryFromHLSLSourceMetal final : public ShaderLibrary {
public:
    ShaderLibraryFromHLSLSourceMetal(DeviceMetal& device, std::string name, std::string source,
                                     std::map<ShaderType, ShaderCompileOptions> options);
    UniquePtr<Shader> GetShader(ShaderType type) override;

private:
    DeviceMetal& mDevice;
    std::string mSource;
    std::map<ShaderType, ShaderCompileOptions> mOptions;
};

// A library of the render's YAML shader description (unavailable likewise).
class ShaderLibraryFromHLSLFileMetal final : public ShaderLibrary {
public:
    ShaderLibraryFromHLSLFileMetal(DeviceMetal& device, std::string name);
    UniquePtr<Shader> GetShader(ShaderType type) override;

private:
    DeviceMetal& mDevice;
};

// SPIR-V bytecode turned into Metal shading language and compiled on the device.
UniquePtr<Shader> MakeShaderWithSPIRVBytecode(DeviceMetal& device, const DXCompiler::Bytecode& bytecode,
                                              const std::string& entryPoint);

} // namespace qe::render
