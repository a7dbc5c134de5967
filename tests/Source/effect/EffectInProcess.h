#pragma once

// The effect's plug-in object made by its own global setup in the test process, on a layer of a
// 1920 x 1080 composition, with model files written for the test and the packs of a draw.

#include "../Brimlow/PlyFixtures.h"
#include "EffectPacks.h"
#include "support/InProcessCall.h"

#include "BrimlowHost/project/Project.h"

#include "ModelDrawState.h"
#include "Plugin.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

namespace brimlow::test {

class EffectInProcess : public ::testing::Test {
protected:
    EffectInProcess()
    {
        auto& project = mCall.GetHost().GetProject();
        auto& comp = project.AddComp("Main", 1920, 1080);
        mCall.AttachTo(project.AddSolidLayer(comp, "Splats"));
        mCall.SetUpPlugin();
        InProcessCall::GetProgress().clear();
    }

    Plugin& GetPlugin() { return dynamic_cast<Plugin&>(qe::GetPluginBase()); }

    std::filesystem::path WriteModel(const std::string& name, size_t count, int degree = 1, uint32_t seed = 1)
    {
        return mFolder.Write(name, fixtures::PlainFile(fixtures::RandomSplats(count, degree, seed), degree));
    }

    static nlohmann::json DrawJson(const std::map<int, std::filesystem::path>& slots)
    {
        nlohmann::json json = nlohmann::json::object();
        for (int n = 1; n <= 10; ++n) {
            const auto it = slots.find(n);
            json[ModelKey(n)] = PathBytes(it == slots.end() ? std::filesystem::path() : it->second);
        }
        return json;
    }

    static GaussianSplatAssetCreator::Settings Settings(int quality = kDrawingQuality)
    {
        return MakeCreatorSettings(quality, 3);
    }

    InProcessCall mCall;
    TempFolder mFolder;
    EffectPacks mPacks;
};

} // namespace brimlow::test
