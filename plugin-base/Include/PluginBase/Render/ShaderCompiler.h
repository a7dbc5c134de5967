#pragma once

#include "PluginBase/MakeUnique.h"
#include "PluginBase/Render/Types.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The run-time source-compile path. Nothing in the system compiles shaders at run time: every
// library ships precompiled, and the compiler below is unavailable and always throws. The
// conversions behind the path (GLSL to SPIR-V, SPIR-V to other languages) are kept as functions.
namespace qe::render {

// The options of one stage of a library compiled from source.
struct ShaderCompileOptions {
    std::string mEntryPoint;
    std::string mShaderModel; // appended to the stage's target prefix ("cs_" + "6_0")
};

// One library of a YAML shader description: per stage the entry point ("function"), the
// compile target ("target") and the source file; a stage the file does not give is empty.
struct ShaderLibraryDescription {
    struct Entry {
        std::string mFunction;
        std::string mTarget;
        std::filesystem::path mFile;
    };
    Entry mVertex;
    Entry mPixel;
    Entry mCompute;
};

class DXCompiler {
public:
    struct Bytecode {
        const void* mData = nullptr;
        int32_t mSize = 0;
        std::shared_ptr<const void> mOwner;
    };

    // Both throw qe::Exception 512 "Shader compiling unavailable".
    Bytecode CompileFromSource(const std::string& source, const std::string& name, const std::string& entryPoint,
                               const std::string& target, const std::vector<std::string>& defines);
    Bytecode CompileFromFile(const std::filesystem::path& file, const std::string& entryPoint, const std::string& target,
                             const std::vector<std::string>& defines,
                             const std::vector<std::filesystem::path>& includeDirectories);
};

enum class ShaderStageType : int32_t { Vertex = 0, Fragment = 1 };
enum class ShaderTargetType : int32_t { GLSL = 0, HLSL = 1, MSL = 2 };

// SPIR-V words cross-compiled with SPIRV-Cross: MSL 2.1, HLSL or GLSL with the library's
// defaults; another target gives "". A size that is not a multiple of 4 throws
// qe::Exception 512 "SPIR-V bytecode has wrong size".
std::string GenerateShaderSourceFromSPIRV(const void* words, size_t sizeInBytes, ShaderTargetType target);

// One GLSL vertex or fragment source compiled with glslang to SPIR-V 1.6; logs go to standard
// output. An empty result when parsing, linking or mapping fails.
std::vector<uint32_t> GlSLToSPIRV(const std::string& source, ShaderStageType stage);

} // namespace qe::render
