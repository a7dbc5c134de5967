#pragma once

#include "BrimlowHost/EffectModule.h"
#include "BrimlowHost/EffectRunner.h"
#include "BrimlowHost/Host.h"

#include <filesystem>
#include <string>

namespace brimlow::cli {

// What the commands that take an effect instance work on: a new host with the effect set up
// (global and parameter setup), the importer loaded and, when asked, a project opened. Every
// failure throws host::Error with a message for the user.
class EffectSession {
public:
    EffectSession(const host::EffectModule& effect, const std::filesystem::path& importer);

    EffectSession(const EffectSession&) = delete;
    EffectSession& operator=(const EffectSession&) = delete;

    void OpenProject(const std::filesystem::path& file);
    // The effect's instance on the layer of that name, or on the first layer that has one.
    host::EffectInstance& FindInstance(const std::string& layer) const;

    host::Host host;
    host::EffectRunner runner;
};

} // namespace brimlow::cli
