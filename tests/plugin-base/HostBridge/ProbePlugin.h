#pragma once

// The host-bridge tests' effect: the real effect, except that a test runs its own code where the
// effect's runs inside the host's calls (the about command, the UI rules, the region of
// definition), chooses whether the effect needs the camera and the lights, and sees which of the
// effect's state operations the frame called. The hooks are the process's: a test sets them
// while it runs, and the fixture of HostBridgeFixture.h clears them.
#include "PluginBase/Parameters/ClipInfoGetter.h"
#include "PluginBase/Parameters/ParameterProperties.h"
#include "PluginBase/Parameters/ParameterValueGetter.h"
#include "PluginBase/PluginBase.h"

#include <functional>
#include <string>
#include <vector>

namespace brimlow::test {

struct ProbeHooks {
    // Runs inside PF_Cmd_ABOUT, the host's call on an instance with its parameter records.
    std::function<void(qe::PluginBase&)> about;
    // Runs after the effect's UI rules, inside PF_Cmd_UPDATE_PARAMS_UI.
    std::function<void(const qe::ParameterCurrentValueGetter&, qe::ParameterProperties&)> updateUI;
    // Answers the region of definition, inside PF_Cmd_SMART_PRE_RENDER; none: the effect answers.
    std::function<qe::PluginBaseCommon::RegionOfDefinition(const qe::ClipInfoGetter&)> region;
    bool needCamera = true;
    bool needLights = true;
    // The effect's state operations called, in order: "NeedCamera", "NeedLights", "PreDraw",
    // "Draw", "DrawBinary".
    std::vector<std::string> calls;
};

ProbeHooks& Probe();

} // namespace brimlow::test
