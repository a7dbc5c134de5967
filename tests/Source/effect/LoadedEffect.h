#pragma once

// The effect as a compositing host renders it: loaded by the headless host with a small project
// whose every frame differs, its frames drawn through smart render in a process of their own.
#include "cli/TorusProject.h"
#include "support/Flavour.h"

#include "BrimlowHost/Host.h"
#include "BrimlowHost/memory/WorldStore.h"
#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/project/ProjectFile.h"
#include "BrimlowHost/render/EffectRunner.h"
#include "BrimlowHost/render/SmartRender.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <latch>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace brimlow::test {

// A frame as one line of text: a digest of the bytes of every row's pixels (without the row
// padding), or the failure of the call that drew it. Equal lines: equal frames.
inline std::string Describe(const host::RenderedFrame& frame)
{
    if (!frame.Succeeded() || !frame.world)
        return "failed: " + frame.Failure().message;
    const PF_EffectWorld& world = *frame.world;
    const size_t rowSize = size_t(world.width) * size_t(host::WorldStore::GetBytesPerPixel(frame.format));
    std::string bytes;
    for (A_long y = 0; y < world.height; ++y)
        bytes.append(static_cast<const char*>(world.data) + size_t(y) * size_t(world.rowbytes), rowSize);
    return std::to_string(std::hash<std::string_view>{}(bytes));
}

inline host::FrameRequest Frame(double seconds, PF_PixelFormat format, A_long downsample)
{
    host::FrameRequest request;
    request.seconds = seconds;
    request.format = format;
    request.downsampleX = request.downsampleY = {1, static_cast<A_u_long>(downsample)};
    return request;
}

// The small torus project with the model moving and turning and a light moving past it, all on
// keyframes, so that every frame differs.
inline nlohmann::json MovingTorus()
{
    const auto keyframes = [](const nlohmann::json& first, const nlohmann::json& last) {
        return nlohmann::json{{"keyframes", {{{"time", 0}, {"value", first}}, {{"time", 4}, {"value", last}}}}};
    };
    const nlohmann::json light = {{"name", "Light"}, {"type", "light"}, {"lightType", "point"},
                                  {"transform",
                                   {{"Position", keyframes({16, 36, -30}, {112, 36, -30})}, {"Falloff Distance", 80}}}};
    return TorusProject({{"1 Transform Position", keyframes({40, 30, 0}, {88, 42, 0})},
                         {"1 Transform Y Rotation", keyframes(0, 180)}},
                        nlohmann::json::array({light}));
}

// The effect freshly loaded by a host, with the moving torus project open.
class LoadedEffect {
public:
    LoadedEffect()
    {
        mHost.GetInputModules().LoadImporter(brimlow::test::QuillaryLibrary());
        const auto require = [](const host::CallResult& result, const std::string& call) {
            if (result.error != PF_Err_NONE)
                throw std::runtime_error(call + " failed: " + result.message);
        };
        require(mRunner.GlobalSetup(), "global setup");
        require(mRunner.ParamsSetup(), "parameter setup");
        host::LoadProject(MovingTorus(), "moving.json", mHost, mRunner);
        mInstance = mRunner.GetInstances().front().get();
    }

    std::string Draw(const host::FrameRequest& request)
    {
        return Describe(host::RenderFrame(mRunner, *mInstance, request));
    }

    // Every frame of `frames` drawn on each of `threads` render threads at once, each thread
    // starting at a frame of its own: thread by thread, each thread's frames in the order of `frames`.
    std::vector<std::string> DrawOnThreads(int threads, const std::vector<host::FrameRequest>& frames)
    {
        std::vector<std::string> drawn(size_t(threads) * frames.size());
        std::latch start(threads);
        std::vector<std::thread> renderThreads;
        for (int thread = 0; thread < threads; ++thread)
            renderThreads.emplace_back([&, thread] {
                start.arrive_and_wait();
                for (size_t i = 0; i < frames.size(); ++i) {
                    const size_t frame = (size_t(thread) + i) % frames.size();
                    drawn[size_t(thread) * frames.size() + frame] = Draw(frames[frame]);
                }
            });
        for (std::thread& thread : renderThreads)
            thread.join();
        return drawn;
    }

private:
    host::Host mHost;
    host::EffectModule mModule{EffectLibrary()};
    host::EffectRunner mRunner{mHost, mModule};
    host::EffectInstance* mInstance = nullptr;
};

// Whether a process that draws runs under the validation layer, which keeps records of its own
// that grow with the work: a process that measures the memory of the work draws as users do.
enum class Validation { On, Off };

// The lines `draw` makes of a freshly loaded effect in a process of its own, under the validation
// layer unless `validation` is Off (then without it, whatever the environment asks): a death test
// re-runs this test alone up to here, draws, sets the effect down, writes the lines on standard
// error, each after "drawn: ", and exits. The stand-ins write their errors and the validation
// layer's messages there too: anything else the process wrote is a failure.
inline std::vector<std::string> DrawInAProcessOfItsOwn(const std::function<std::vector<std::string>(LoadedEffect&)>& draw,
                                                       Validation validation = Validation::On)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr std::string_view kDrawn = "drawn: ";
    std::string written;
    EXPECT_EXIT(
        {
            if (validation == Validation::On)
                setenv("BRIMLOW_GPU_VALIDATION", "1", 1);
            else
                unsetenv("BRIMLOW_GPU_VALIDATION");
            std::vector<std::string> lines;
            {
                LoadedEffect effect;
                lines = draw(effect);
            } // global setdown: its reports are the process's too
            for (const std::string& line : lines)
                std::fprintf(stderr, "%s%s\n", kDrawn.data(), line.c_str());
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), ::testing::Truly([&](const std::string& text) {
            written = text; // read below
            return true;
        }));
    std::vector<std::string> drawn;
    std::vector<std::string> reports;
    std::istringstream lines(written);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(kDrawn))
            drawn.push_back(line.substr(kDrawn.size()));
        else
            reports.push_back(line);
    }
    EXPECT_THAT(reports, ::testing::IsEmpty()) << "what the process wrote on standard error besides its frames";
    return drawn;
}

} // namespace brimlow::test
