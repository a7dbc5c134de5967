#pragma once

#include "Command.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brimlow::cli {

// What `brimlow render` is asked for. Options of later kinds (models, camera, parameters,
// projects) are added here and to the table in RenderOptions.cpp.
struct RenderOptions {
    int32_t width = 1920;
    int32_t height = 1080;
    bool sized = false;                      // --size was given
    double seconds = 0.0;                    // --time
    std::optional<std::pair<int32_t, int32_t>> frames; // --frames FIRST-LAST, at the composition's rate
    int32_t depth = 8;                       // bits per channel
    int32_t downsample = 1;                  // 1/N in both directions
    std::string output;                      // -o; with --frames a run of '#' takes the frame number
    // The camera of a quick look at a model, in the model file's coordinates and units.
    std::optional<std::array<double, 3>> cameraPosition; // --camera-pos X,Y,Z
    std::optional<std::array<double, 3>> cameraTarget;   // --camera-target X,Y,Z
    double fov = 50.0;                                   // --fov DEG, vertical
    std::vector<std::string> sets;                       // --set NAME=VALUE, in order
    // A project file's composition instead of a quick look; its effect instance chosen by the
    // names of its composition and layer (none: the first).
    std::string project; // --project FILE
    std::string comp;    // --comp NAME
    std::string layer;   // --layer NAME
    std::vector<std::string> inputs;         // arguments that are not options
};

// Reads the render options out of args; false with the reason on context.err for a wrong one.
// Without -o, a project renders beside its file (project.json to project.png).
bool ParseRenderOptions(Context& context, RenderOptions& options);

// The output file of one frame: the run of '#' in the name replaced by the frame number, padded
// with zeros to the run's length.
std::string FrameFileName(const std::string& pattern, int32_t frame);

} // namespace brimlow::cli
