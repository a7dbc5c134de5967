#pragma once

#include "PluginBase/Render/Device.h"

#include <string>

// One stage of a precompiled shader library, opened by registry name.
class Shader {
public:
    Shader(qe::render::Device& device, const std::string& name, qe::render::ShaderType type)
        : mLibrary(device.CreateShaderLibraryWithName(name)), mShader(mLibrary->GetShader(type))
    {
    }

    qe::render::Shader& Get() const { return *mShader; }

private:
    qe::UniquePtr<qe::render::ShaderLibrary> mLibrary;
    qe::UniquePtr<qe::render::Shader> mShader;
};
