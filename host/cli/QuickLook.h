#pragma once

#include "EffectSession.h"

#include <nlohmann/json.hpp>

#include <glm/vec3.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace brimlow::cli {

// What the program makes when it is given no project: a project in the form of a project file
// with one composition "Brimlow" of the given size and duration and the effect on a layer
// "Brimlow"; with a model file, the file imported as footage, its layer (video off) below the
// effect's layer and chosen in model slot 1. The user's parameter values are set once it is open.
struct QuickLook {
    std::filesystem::path model; // none: the effect alone
    int32_t width = 1920;
    int32_t height = 1080;
    double duration = 10.0; // seconds
    // Parameter values "NAME=VALUE" (the --set options) as the user sees them: a number (a
    // percentage where the control shows one, degrees for angles), "x,y,z" for a 3D point, on/off
    // for a checkbox, a menu's choice by its position from 1 or by its name.
    std::vector<std::string> assignments;
};

// The project without the user's parameter values.
nlohmann::json QuickLookProject(const QuickLook& look);

// Opens the quick look's project in the session, sets the user's parameter values and, with a
// model, chooses it as a user does, so that the effect checks the file at once. Throws UsageError
// quoting the --set option for a parameter the effect does not have or a value it cannot take,
// host::Error in the user's words for a file that cannot be imported or that the effect refuses
// (with the effect's message).
host::EffectInstance& OpenQuickLook(EffectSession& session, const QuickLook& look);

// After the user change `check` that chose a model in `slot` (a parameter index): throws
// host::Error in the user's words when the change failed or the effect refused the file and
// emptied the slot (with the effect's message, the reader's where it tells why).
void CheckModelChosen(const host::CallResult& check, const host::EffectInstance& instance, size_t slot,
                      const std::filesystem::path& model);

// A camera layer on top of the instance's composition, looking from `position` at
// `pointOfInterest` (composition pixels).
void AddCameraLayer(EffectSession& session, const host::EffectInstance& instance, const glm::dvec3& position,
                    const glm::dvec3& pointOfInterest, double zoom);

} // namespace brimlow::cli
