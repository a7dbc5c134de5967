#pragma once

#include "BrimlowHost/EffectModule.h"
#include "BrimlowHost/EffectRunner.h"
#include "BrimlowHost/Host.h"
#include "BrimlowHost/Project.h"

#include <glm/vec3.hpp>

#include <filesystem>
#include <string>

namespace brimlow::cli {

// The scene of a quick look at one model file: the file imported through the importer, a
// composition with the effect on a layer "Brimlow", and the file's layer chosen in model slot 1
// as a user chooses it (the effect checks the file at once). Throws host::Error with the
// effect's message when it refuses the file.
class ModelScene {
public:
    ModelScene(const std::filesystem::path& effectLibrary, const std::filesystem::path& importerLibrary,
               const std::filesystem::path& model, A_long width, A_long height);

    // The host index of the parameter the effect named so (a button by its text); the buttons of
    // the model groups share their texts, so `occurrence` picks model n's. -1 when there is none.
    PF_ParamIndex FindParameter(const std::string& name, int occurrence = 1) const;

    // Presses a button as a user does; throws host::Error with the effect's message on failure.
    host::CallResult Press(const std::string& button, int occurrence = 1);

    // Sets a parameter from "NAME=VALUE" as the user sees it: a number (a percentage where the
    // control shows one, degrees for angles), "x,y,z" for a 3D point, on/off for a checkbox, the
    // choice's position from 1 for a menu. Throws host::Error for a name or value it cannot take.
    void SetParameter(const std::string& assignment);

    // A camera layer of the composition looking from `position` at `pointOfInterest`.
    void AddCamera(const glm::dvec3& position, const glm::dvec3& pointOfInterest, double zoom);

    host::Host& GetHost() { return mHost; }
    host::EffectRunner& GetRunner() { return mRunner; }
    host::EffectInstance& GetInstance() { return *mInstance; }
    host::Comp& GetComp() { return *mComp; }

private:
    host::Host mHost;
    host::EffectModule mModule;
    host::EffectRunner mRunner;
    host::Comp* mComp = nullptr;
    host::EffectInstance* mInstance = nullptr;
};

} // namespace brimlow::cli
