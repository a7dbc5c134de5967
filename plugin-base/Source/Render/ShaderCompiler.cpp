/*
 * Converts shaders between languages: SPIR-V to GLSL, HLSL or Metal source through SPIRV-Cross,
 * and GLSL to SPIR-V through glslang. The two directions are independent and report failure
 * differently: GenerateShaderSourceFromSPIRV throws, while GlSLToSPIRV prints its logs and returns
 * an empty vector. Both DXCompiler functions throw for every input, so a GetShader call that
 * reaches them ends in that exception.
 */
#include "PluginBase/Render/ShaderCompiler.h"

#include "PluginBase/AE/Exception.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <iostream>
#include <memory>

namespace qe::render {

DXCompiler::Bytecode DXCompiler::CompileFromSource(const std::string&, const std::string&, const std::string&,
                                                   const std::string&, const std::vector<std::string>&)
{
    QE_THROW(kErrInternalStructDamaged, "Shader compiling unavailable");
}

DXCompiler::Bytecode DXCompiler::CompileFromFile(const std::filesystem::path&, const std::string&, const std::string&,
                                                 const std::vector<std::string>&,
                                                 const std::vector<std::filesystem::path>&)
{
    QE_THROW(kErrInternalStructDamaged, "Shader compiling unavailable");
}

std::string GenerateShaderSourceFromSPIRV(const void* words, size_t sizeInBytes, ShaderTargetType target)
{
    // SPIR-V is a stream of 32-bit words, and the parser below is given a word count: 12 bytes are
    // 3 words, while 10 bytes are refused.
    if (sizeInBytes % 4 != 0)
        QE_THROW(kErrInternalStructDamaged, "SPIR-V bytecode has wrong size");
    spvc_backend backend = SPVC_BACKEND_NONE;
    switch (target) {
    case ShaderTargetType::GLSL: backend = SPVC_BACKEND_GLSL; break;
    case ShaderTargetType::HLSL: backend = SPVC_BACKEND_HLSL; break;
    case ShaderTargetType::MSL: backend = SPVC_BACKEND_MSL; break;
    }
    // A target outside the three cases yields an empty string, not an exception.
    if (backend == SPVC_BACKEND_NONE)
        return {};

    spvc_context context = nullptr;
    if (spvc_context_create(&context) != SPVC_SUCCESS)
        QE_THROW(kErrInternalStructDamaged, "Failed to create a SPIRV-Cross context");
    // The context owns the parsed IR, the compiler, the options and the generated text, so
    // destroying it frees them all on every way out, including a throw.
    const std::unique_ptr<spvc_context_s, decltype(&spvc_context_destroy)> owner(context, &spvc_context_destroy);
    // Reads the last error while the context is still alive, then throws. The string return type
    // just lets callers write "return fail()".
    auto fail = [&]() -> std::string {
        QE_THROW(kErrInternalStructDamaged, "SPIRV-Cross failed: {}", spvc_context_get_last_error_string(context));
    };
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_compiler_options options = nullptr;
    const char* source = nullptr;
    // The short-circuit keeps the order: each call uses the handle produced by the one before it.
    // The compiler takes over the IR, so the IR must not be used again afterwards.
    if (spvc_context_parse_spirv(context, static_cast<const SpvId*>(words), sizeInBytes / 4, &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(context, backend, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) != SPVC_SUCCESS ||
        spvc_compiler_create_compiler_options(compiler, &options) != SPVC_SUCCESS)
        return fail();
    // The MSL version option applies to the Metal backend, so it is set for that target alone. It
    // has to match the language version MakeShaderWithSPIRVBytecode compiles with.
    if (target == ShaderTargetType::MSL &&
        spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_MSL_VERSION, SPVC_MAKE_MSL_VERSION(2, 1, 0)) !=
            SPVC_SUCCESS)
        return fail();
    if (spvc_compiler_install_compiler_options(compiler, options) != SPVC_SUCCESS ||
        spvc_compiler_compile(compiler, &source) != SPVC_SUCCESS)
        return fail();
    // Copied into the returned string before the context, which owns this text, is destroyed.
    return source;
}

std::vector<uint32_t> GlSLToSPIRV(const std::string& source, ShaderStageType stage)
{
    // Any stage other than Vertex is compiled as a fragment shader.
    const EShLanguage language = stage == ShaderStageType::Vertex ? EShLangVertex : EShLangFragment;
    glslang::InitializeProcess();
    std::vector<uint32_t> words;
    {
        glslang::TProgram program;
        glslang::TShader shader(language);
        const char* text = source.c_str();
        shader.setStrings(&text, 1);
        // Turns separate textures into combined texture-samplers and drops the standalone
        // samplers, which OpenGL GLSL does not have.
        shader.setTextureSamplerTransformMode(EShTexSampTransUpgradeTextureRemoveSampler);
        shader.setAutoMapBindings(true);
        shader.setAutoMapLocations(true);
        shader.setDebugInfo(true);
        shader.setEnvInput(glslang::EShSourceGlsl, language, glslang::EShClientOpenGL, 450);
        shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
        shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_6);
        glslang::TShader::ForbidIncluder includer;
        // Version 110 is a fallback: a #version line in the source wins because forcing is off.
        // The includer refuses every #include.
        const bool parsed = shader.parse(GetDefaultResources(), 110, ENoProfile, false, false, EShMsgDefault, includer);
        std::cout << shader.getInfoLog() << shader.getInfoDebugLog();
        program.addShader(&shader);
        // Each step runs only if the one before it succeeded, so a failed parse is neither linked
        // nor mapped.
        const bool linked = parsed && program.link(EShMsgDefault);
        const bool mapped = linked && program.mapIO();
        if (linked)
            program.buildReflection();
        std::cout << program.getInfoLog() << program.getInfoDebugLog();
        if (parsed && linked && mapped) {
            glslang::SpvOptions options;
            options.generateDebugInfo = true;
            spv::SpvBuildLogger logger;
            glslang::GlslangToSpv(*program.getIntermediate(language), words, &logger, &options);
            std::cout << logger.getAllMessages();
        } else {
            std::cout << "SPIR-V is not generated for failed compile or link\n";
        }
    }
    // The inner block has ended by now, so the program and shader are destroyed before glslang's
    // process-wide state is shut down.
    glslang::FinalizeProcess();
    return words;
}

} // namespace qe::render
