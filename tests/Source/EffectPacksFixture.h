#pragma once

// The effect's parameters manager and packer, made once per test suite, and parameter values in
// memory (custom values at their described defaults) to pack from.
#include "../plugin-base/Parameters/ParameterFakes.h"

#include "ParametersManager.h"

#include "PluginBase/Misc/TextFileLoader.h"
#include "PluginBase/Parameters/ParameterPacker.h"
#include "PluginBase/PluginState.h"

#include <gtest/gtest.h>

namespace qe::test {

class EffectPacksFixture : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sManager = new ParametersManager();
        sManager->Init();
        sLoader = new TextFileLoader();
        sPacker = new ParameterPacker(*sManager, json::parse(sManager->GetJsonDescription()), sLoader);
    }
    static void TearDownTestSuite()
    {
        delete sPacker;
        delete sLoader;
        delete sManager;
    }

    EffectPacksFixture() : mGetter(*sManager, mValues)
    {
        for (const auto& description : sManager->GetDescriptions())
            if (description.mControl == ControlType::Custom && description.mParameterIndex != -1)
                mValues.mCustoms[description.mUniqueID] =
                    sManager->GetDefaultValuesGetter().GetCustomString(description.mDescriptionIndex);
    }

    // The description whose script name is fullId ("Model1_showPivot").
    static const ParameterDescription& Desc(const std::string& fullId)
    {
        for (const auto& description : sManager->GetDescriptions())
            if (description.mScriptName == fullId)
                return description;
        throw std::out_of_range(fullId);
    }

    // The packed-parameters part of the current values.
    PluginState Pack() const
    {
        PluginState state;
        PluginStatePacker part(state, PluginStatePart::Type::PackedParameters);
        sPacker->PackFromGetter(part, mGetter);
        return state;
    }

    static inline ParametersManager* sManager = nullptr;
    static inline TextFileLoader* sLoader = nullptr;
    static inline ParameterPacker* sPacker = nullptr;
    FakeValues mValues;
    FakeGetter mGetter;
};

} // namespace qe::test
