/*
 * Supplies shader bytecode for D3D12 from two kinds of library: one hands out containers already
 * embedded in the program, the other compiles source text on each GetShader call. Both wrap the
 * result in a ShaderDX12, which gets a view of the bytes and, for compiled code, an object that
 * owns them. Neither library caches shaders, so every successful call makes a new one.
 */
#include "PluginBase/Render/DX12/PipelineDX12.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Render/DX12/RenderDX12.h"

namespace qe::render {

namespace {

const char* GetTargetPrefixForShaderType(ShaderType type)
{
    switch (type) {
    case ShaderType::Vertex: return "vs_";
    case ShaderType::Pixel: return "ps_";
    case ShaderType::Compute: return "cs_";
    }
    QE_THROW(kErrInternalStructDamaged, "Failed to get target prefix for shader type {}", static_cast<int32_t>(type));
}

} // namespace

ShaderLibraryFromEmbeddedDataDX12::ShaderLibraryFromEmbeddedDataDX12(std::string name, const EmbeddedShaderData& data)
    : ShaderLibrary(std::move(name)), mData(data)
{
}

UniquePtr<Shader> ShaderLibraryFromEmbeddedDataDX12::GetShader(ShaderType type)
{
    const EmbeddedShaderData::Bytes* blob = nullptr;
    switch (type) {
    case ShaderType::Vertex: blob = &mData.mVertexContainer; break;
    case ShaderType::Pixel: blob = &mData.mPixelContainer; break;
    case ShaderType::Compute: blob = &mData.mComputeContainer; break;
    default: QE_THROW(kErrInternalStructDamaged, "Unexpected shader type of {}", static_cast<int32_t>(type));
    }
    // Null means the shader owns nothing: it points straight at the embedded bytes, which must
    // outlive it.
    return MakeUnique<ShaderDX12>(D3D12_SHADER_BYTECODE{blob->mData, static_cast<SIZE_T>(blob->mSize)}, nullptr);
}

ShaderLibraryFromSourceDX12::ShaderLibraryFromSourceDX12(RenderDX12& render, std::string name, std::string source,
                                                         const std::map<ShaderType, ShaderCompileOptions>& options)
    : ShaderLibrary(std::move(name)), mRender(render), mSource(std::move(source)), mOptions(options)
{
}

UniquePtr<Shader> ShaderLibraryFromSourceDX12::GetShader(ShaderType type)
{
    // Only stages with options can be compiled, so a missing entry is an error rather than a
    // default.
    const auto it = mOptions.find(type);
    if (it == mOptions.end())
        QE_THROW(kErrInternalStructDamaged, "Failed to get compiler options for shader of type {} with name \"{}\"",
                 static_cast<int32_t>(type), GetName());
    const std::vector<std::string> defines = mRender.GetCommonShaderDefines();
    // A vertex shader with model "6_0" gives the target "vs_6_0".
    const std::string target = GetTargetPrefixForShaderType(type) + it->second.mShaderModel;
    DXCompiler::Bytecode bytecode =
        mRender.GetCompiler().CompileFromSource(mSource, GetName(), it->second.mEntryPoint, target, defines);
    // Compiled bytes stay alive with the shader that points into them.
    const D3D12_SHADER_BYTECODE native{bytecode.mData, static_cast<SIZE_T>(bytecode.mSize)};
    // native was filled before bytecode is moved away, and its pointer has to stay valid across
    // that move.
    return MakeUnique<ShaderDX12>(native, MakeUnique<ShaderDX12::Data>(ShaderDX12::Data{std::move(bytecode)}));
}

} // namespace qe::render
