/*
 * Reads the YAML file that lists the shader libraries and fills the render's description map,
 * which GetShaderDescrition later serves by name. Each library node may give a default filename
 * and holds a list of shaders, each of which fills the vertex, pixel or compute entry of that
 * library.
 */
#include "PluginBase/AE/Exception.h"
#include "PluginBase/Render/Render.h"

#include <yaml-cpp/yaml.h>

#include <fstream>

namespace qe::render {

namespace {

// Returns null for an unknown type, which the caller turns into an exception. The comparison is
// case-sensitive, so "vs" is not accepted.
ShaderLibraryDescription::Entry* GetStageEntry(ShaderLibraryDescription& library, const std::string& type)
{
    if (type == "VS")
        return &library.mVertex;
    if (type == "PS")
        return &library.mPixel;
    if (type == "CS")
        return &library.mCompute;
    return nullptr;
}

} // namespace

void Render::SetupShaders(const std::filesystem::path& descriptionFile, const std::filesystem::path& shaderDirectory,
                          const std::vector<std::filesystem::path>& includeDirectories)
{
    // These paths are appended, not replaced, and this happens before the file is opened, so they
    // remain even if loading then throws.
    mIncludeDirectories.insert(mIncludeDirectories.end(), includeDirectories.begin(), includeDirectories.end());
    mIncludeDirectories.push_back(shaderDirectory);

    const std::filesystem::path path = shaderDirectory / descriptionFile;
    std::ifstream stream(path);
    if (!stream)
        QE_THROW(kErrInternalStructDamaged, "Failed to load shaders descrition file \"{}\"", path.string());
    const YAML::Node document = YAML::Load(stream);
    for (const YAML::Node& node : document) {
        const auto name = node["name"].as<std::string>();
        const std::string defaultFile = node["filename"] ? node["filename"].as<std::string>() : std::string();
        // Names must be unique across all calls, not just within one file. Libraries added before
        // the offending one stay registered.
        if (mShaderDescriptions.contains(name))
            QE_THROW(kErrInternalStructDamaged,
                     "Failed to add a shader library with the same name \"{}\" in descrition file \"{}\"", name,
                     path.string());
        ShaderLibraryDescription library;
        for (const YAML::Node& shader : node["shaders"]) {
            const auto type = shader["type"].as<std::string>();
            const auto function = shader["function"].as<std::string>();
            const auto target = shader["target"].as<std::string>();
            // A shader's own filename overrides the library's. With "Blur.hlsl" on the library and
            // "BlurPS.hlsl" on its PS shader, VS uses the first and PS the second; with neither
            // given, the load throws.
            const std::string file = shader["filename"] ? shader["filename"].as<std::string>() : defaultFile;
            if (file.empty())
                QE_THROW(kErrInternalStructDamaged,
                         "Failed to determine a filename for shader \"{}\" from library \"{}\" in descrition file \"{}\"",
                         type, name, path.string());
            // If a type is listed twice in one library, the later shader overwrites the earlier.
            ShaderLibraryDescription::Entry* entry = GetStageEntry(library, type);
            if (!entry)
                QE_THROW(kErrInternalStructDamaged, "Unknown shader type \"{}\" in library \"{}\" in descrition file \"{}\"",
                         type, name, path.string());
            *entry = {function, target, shaderDirectory / file};
        }
        mShaderDescriptions.emplace(name, std::move(library));
    }
}

} // namespace qe::render
