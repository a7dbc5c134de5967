/*
 * Supplies Metal shader functions from three kinds of source: a precompiled library held in
 * memory, HLSL text and HLSL files. The embedded variant loads its Metal library once, in the
 * constructor, and GetShader then looks functions up in it. The two HLSL variants keep no Metal
 * library: on each GetShader call they ask the render's compiler for bytecode and hand it to
 * MakeShaderWithSPIRVBytecode. Both routes end in MakeShader, which wraps the function in a
 * ShaderMetal or throws if the library has no function of that name.
 */
#include "PluginBase/Render/Metal/ShaderLibraryMetal.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Render/Metal/DeviceMetal.h"
#include "PluginBase/Render/Render.h"

#include <dispatch/dispatch.h>

namespace qe::render {

namespace {

// The result is autoreleased, not owned by the caller, so it must not be released or adopted into
// a MetalRef.
NS::String* MakeString(const std::string& text)
{
    return NS::String::string(text.c_str(), NS::UTF8StringEncoding);
}

// The function of the name; throws "Failed to get function {}".
UniquePtr<Shader> MakeShader(MTL::Library* library, const std::string& entryPoint)
{
    MTL::Function* function = library->newFunction(MakeString(entryPoint));
    if (!function)
        QE_THROW(kErrInternalStructDamaged, "Failed to get function {}", entryPoint);
    // newFunction returned an owned reference and ShaderMetal retains one of its own, so the
    // release that follows balances the first and leaves the shader as the holder.
    UniquePtr<Shader> shader = MakeUnique<ShaderMetal>(library, function);
    function->release();
    return shader;
}

} // namespace

// Retains both objects, so a shader does not depend on the lifetime of whoever made it.
// MakeShaderWithSPIRVBytecode relies on this: its library is a local that goes away on return.
ShaderMetal::ShaderMetal(MTL::Library* library, MTL::Function* function)
    : mLibrary(MetalRef<MTL::Library>::Retain(library)), mFunction(MetalRef<MTL::Function>::Retain(function))
{
}

ShaderLibraryFromEmbeddedDataMetal::ShaderLibraryFromEmbeddedDataMetal(DeviceMetal& device, std::string name,
                                                                       const EmbeddedShaderData& data)
    : ShaderLibrary(std::move(name)), mDevice(device), mData(data)
{
    // With the default destructor, dispatch makes its own copy of the bytes. The release after
    // newLibrary drops this function's reference and comes before the check, so the failure path
    // does not leak it.
    dispatch_data_t bytes = dispatch_data_create(data.mMetalLibrary.mData, data.mMetalLibrary.mSize, nullptr,
                                                 DISPATCH_DATA_DESTRUCTOR_DEFAULT);
    NS::Error* error = nullptr;
    mLibrary = MetalRef<MTL::Library>::Adopt(device.GetMetalDevice()->newLibrary(bytes, &error));
    dispatch_release(bytes);
    if (!mLibrary)
        QE_THROW(kErrInternalStructDamaged, "Failed to load Metal shader with error: {}",
                 error ? error->localizedDescription()->utf8String() : "");
    mLibrary->setLabel(MakeString(GetName()));
}

UniquePtr<Shader> ShaderLibraryFromEmbeddedDataMetal::GetShader(ShaderType type)
{
    std::string_view entryPoint;
    switch (type) {
    case ShaderType::Vertex: entryPoint = mData.mVertexEntry.View(); break;
    case ShaderType::Pixel: entryPoint = mData.mPixelEntry.View(); break;
    case ShaderType::Compute: entryPoint = mData.mComputeEntry.View(); break;
    default: QE_THROW(kErrInternalStructDamaged, "Unexpected shader type of {}", static_cast<int32_t>(type));
    }
    // Copied into a std::string because a string_view need not end in a null character, while
    // MakeString reads a C string.
    return MakeShader(mLibrary.Get(), std::string(entryPoint));
}

ShaderLibraryFromHLSLSourceMetal::ShaderLibraryFromHLSLSourceMetal(DeviceMetal& device, std::string name,
                                                                   std::string source,
                                                                   std::map<ShaderType, ShaderCompileOptions> options)
    : ShaderLibrary(std::move(name)), mDevice(device), mSource(std::move(source)), mOptions(std::move(options))
{
}

// Options must exist for the requested type, otherwise this throws before the compiler is reached.
// The compile target is the stage prefix joined to the shader model: a vertex shader with model
// "6_0" asks for "vs_6_0".
UniquePtr<Shader> ShaderLibraryFromHLSLSourceMetal::GetShader(ShaderType type)
{
    const auto it = mOptions.find(type);
    if (it == mOptions.end())
        QE_THROW(kErrInternalStructDamaged, "Failed to get compiler options for shader of type {} with name \"{}\"",
                 static_cast<int32_t>(type), GetName());
    const char* prefix = nullptr;
    switch (type) {
    case ShaderType::Vertex: prefix = "vs_"; break;
    case ShaderType::Pixel: prefix = "ps_"; break;
    case ShaderType::Compute: prefix = "cs_"; break;
    default: QE_THROW(kErrInternalStructDamaged, "Failed to get target prefix for shader type {}", static_cast<int32_t>(type));
    }
    const ShaderCompileOptions& options = it->second;
    Render& render = mDevice.GetRender();
    const DXCompiler::Bytecode bytecode = render.GetCompiler().CompileFromSource(
        mSource, GetName(), options.mEntryPoint, prefix + options.mShaderModel, render.GetCommonShaderDefines());
    return MakeShaderWithSPIRVBytecode(mDevice, bytecode, options.mEntryPoint);
}

ShaderLibraryFromHLSLFileMetal::ShaderLibraryFromHLSLFileMetal(DeviceMetal& device, std::string name)
    : ShaderLibrary(std::move(name)), mDevice(device)
{
}

UniquePtr<Shader> ShaderLibraryFromHLSLFileMetal::GetShader(ShaderType type)
{
    Render& render = mDevice.GetRender();
    const ShaderLibraryDescription& description = render.GetShaderDescrition(GetName());
    // Points into the description stored in the render, so nothing is copied; file, function and
    // target all come from the one stage entry chosen below.
    const ShaderLibraryDescription::Entry* entry = nullptr;
    switch (type) {
    case ShaderType::Vertex: entry = &description.mVertex; break;
    case ShaderType::Pixel: entry = &description.mPixel; break;
    case ShaderType::Compute: entry = &description.mCompute; break;
    default: QE_THROW(kErrInternalStructDamaged, "Failed to get shader description of type {}", static_cast<int32_t>(type));
    }
    const DXCompiler::Bytecode bytecode = render.GetCompiler().CompileFromFile(
        entry->mFile, entry->mFunction, entry->mTarget, render.GetCommonShaderDefines(), render.GetIncludeDirectories());
    return MakeShaderWithSPIRVBytecode(mDevice, bytecode, entry->mFunction);
}

UniquePtr<Shader> MakeShaderWithSPIRVBytecode(DeviceMetal& device, const DXCompiler::Bytecode& bytecode,
                                              const std::string& entryPoint)
{
    const std::string source = GenerateShaderSourceFromSPIRV(bytecode.mData, static_cast<size_t>(bytecode.mSize),
                                                             ShaderTargetType::MSL);
    MetalRef<MTL::CompileOptions> options = MetalRef<MTL::CompileOptions>::Adopt(MTL::CompileOptions::alloc()->init());
    // Must agree with the MSL version that GenerateShaderSourceFromSPIRV sets, 2.1 in both places;
    // raise them together, or the generated source may use features this compile rejects.
    options->setLanguageVersion(MTL::LanguageVersion2_1);
    NS::Error* error = nullptr;
    MetalRef<MTL::Library> library =
        MetalRef<MTL::Library>::Adopt(device.GetMetalDevice()->newLibrary(MakeString(source), options.Get(), &error));
    // The library decides success, not the error, since Metal can report warnings through the
    // error and still return a library. The exception carries the compiler's text twice: inside
    // the full message and on its own.
    if (!library) {
        const std::string description = error ? error->localizedDescription()->utf8String() : "";
        throw ShaderCompilationException(QE_HERE, kErrInternalStructDamaged,
                                         fmt::format("Failed to compile generated Metal shader with error: {}", description),
                                         description);
    }
    return MakeShader(library.Get(), entryPoint);
}

} // namespace qe::render
