/*
 * Gives editor tests a complete set of parameters without a host. Ramps and gradients are kept as
 * text under their parameter ids; the helpers convert to and from that text, while an editor
 * reaches the same values through mGetter and mSetter. A test stores a value, sends the editor
 * records built by Control and Mouse, and reads the value back.
 */
#pragma once

// A description with a show checkbox (description index 0), a Color (1), a Ramp (2) and a
// Gradient (3), values kept in memory, and event records for a control area.
#include "plugin-base/Parameters/Custom/RecordingGraphics.h"
#include "plugin-base/Parameters/ParameterFakes.h"

#include "PluginBase/Parameters/Custom/Gradient.h"
#include "PluginBase/Parameters/Custom/InteractBase.h"
#include "PluginBase/Ramp.h"

namespace qe::test {

// Indexes are positions in the array the constructor builds, and ids are the keys of the stored
// values. Reordering that array means changing these constants too.
inline constexpr int32_t kShowIndex = 0;
inline constexpr int32_t kColorIndex = 1;
inline constexpr int32_t kRampIndex = 2;
inline constexpr int32_t kGradientIndex = 3;
inline constexpr int32_t kShowId = 1;
inline constexpr int32_t kColorId = 2;
inline constexpr int32_t kRampId = 3;
inline constexpr int32_t kGradientId = 4;

class EditorFixture {
public:
    EditorFixture()
        : mManager(TestManager::Make(json::array(
              {Entry("Checkbox", kShowId), Entry("Color", kColorId),
               Entry("Custom", kRampId,
                     {{"valueType", "Ramp"},
                      {"default", json::parse(R"({"interpolation":0,"keys":[[0.0,1.0],[1.0,0.0]],"type":0})")},
                      {"showControlIndex", kShowIndex}}),
               Entry("Custom", kGradientId,
                     {{"valueType", "Gradient"},
                      {"default", json::parse(R"({"keys":[[0.0,{"color":[1.0,1.0,1.0],"type":1}]]})")},
                      {"colorIndex", kColorIndex},
                      {"showControlIndex", kShowIndex}})}))),
          mGetter(*mManager, mValues), mSetter(*mManager, mValues)
    {
    }

    // Writes straight into the store and not through mSetter, so preparing a value adds nothing to
    // mWrites and tests can check that an editor wrote nothing.
    void SetRamp(const Ramp& ramp) { mValues.mCustoms[kRampId] = ramp.ToString(); }
    Ramp GetRamp() const
    {
        Ramp ramp;
        // The lookup throws if no ramp has been stored yet; the description's default is not used
        // here.
        ramp.FromString(mValues.mCustoms.at(kRampId));
        return ramp;
    }
    void SetGradient(const Gradient& gradient) { mValues.mCustoms[kGradientId] = gradient.ToString(); }
    Gradient GetGradient() const
    {
        Gradient gradient;
        gradient.FromString(mValues.mCustoms.at(kGradientId));
        return gradient;
    }

    // A control area of the effect-control panel at (x, y) in a window whose y grows downward.
    static InteractBase::CommonInfo Control(float x, float y, float width, float height)
    {
        InteractBase::CommonInfo info;
        info.mFrame = {x, y, width, height};
        return info;
    }
    static InteractBase::InputInfo Mouse(const InteractBase::CommonInfo& common, float x, float y, int32_t modifiers = 0)
    {
        InteractBase::InputInfo input;
        // Assigns only the common part of the input record, so the mouse event has the same frame
        // and context type as the control.
        static_cast<InteractBase::CommonInfo&>(input) = common;
        input.mPosition = {x, y};
        input.mModifiers = modifiers;
        return input;
    }

    // The getter and setter are built from the manager and the values, so these two must stay
    // declared first.
    std::unique_ptr<TestManager> mManager;
    FakeValues mValues;
    FakeGetter mGetter;
    FakeSetter mSetter;
};

} // namespace qe::test
