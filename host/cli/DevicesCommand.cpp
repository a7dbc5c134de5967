/*
 * Lists the GPU devices of the default graphics API on standard output, sorted by id, with their
 * name, texture limit and wave support. Having no device counts as success; an exception ends the
 * command with kExitFailure.
 */
#include "CommandLine.h"

#include "PluginBase/Render/Render.h"
#include "PluginBase/RenderUtils/WaveGetLaneCount.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

namespace brimlow::cli {

namespace {

// Declared ahead because DefineDevices returns its address as the work to run.
int RunDevices(Context& context);

// brimlow devices
Work DefineDevices(CommandLine& line)
{
    line.Example("brimlow devices");
    return &RunDevices;
}

// The devices come from the framework's own GPU layer, linked into the program from the same
// objects as the plug-in of this flavour, so the program sees exactly what the effect sees.
int RunDevices(Context& context)
{
    try {
        const qe::UniquePtr<qe::render::Render> render = qe::render::Render::Create(qe::render::GAPI::Default);
        // With no device to list, the renderer's own description is printed instead, so the output
        // is not blank.
        if (render->GetDevices().empty()) {
            context.out << render->GetDescription() << "\n";
            return kExitOk;
        }
        std::vector<std::pair<uint64_t, qe::render::Device*>> devices;
        for (const auto& [id, device] : render->GetDevices())
            devices.emplace_back(id, device.get());
        // Pairs compare by id first, so the listing ascends by id whatever order GetDevices
        // iterates in.
        std::ranges::sort(devices);
        for (const auto& [id, device] : devices) {
            const bool waves = device->GetWaveOperationsSupported();
            context.out << fmt::format("Device {}\n", id);
            context.out << fmt::format("  {:<20}{}\n", "Name", device->GetName());
            context.out << fmt::format("  {:<20}{}\n", "Max texture size", device->GetMaxTextureSize());
            context.out << fmt::format("  {:<20}{}\n", "Wave operations", waves ? "yes" : "no");
            // The lane count is queried only on a device that supports wave operations; on others
            // the row shows a dash.
            context.out << fmt::format("  {:<20}{}\n", "Wave lane count",
                                       waves ? fmt::format("{}", qe::WaveGetLaneCount(*device)) : "-");
        }
        return kExitOk;
    } catch (const std::exception& exception) {
        context.err << fmt::format("brimlow devices: {}\n", exception.what());
        return kExitFailure;
    }
}

} // namespace

extern const Command kDevicesCommand;
const Command kDevicesCommand{"devices",
                              "the GPU devices the effect sees: id, name, texture size, wave operations and lanes",
                              &DefineDevices};

} // namespace brimlow::cli
