// How the host's custom-UI event records become the interacts' drawing and input records.
#include "PluginBase/AE/Exception.h"
#include "PluginBase/Parameters/Custom/AE/InteractEventsAE.h"

#include <gtest/gtest.h>

namespace {

using qe::InteractBase;
using qe::InteractEventsAE;

// Scales a point in place by the double behind the refcon. Multiplying the raw fixed-point number
// is enough: 1.0 is 65536, and a zoom of 0.25 makes it 16384, which is 0.25.
PF_Err Zoom(void* refcon, PF_FixedPoint* point)
{
    const double zoom = *static_cast<const double*>(refcon);
    point->x = static_cast<PF_Fixed>(point->x * zoom);
    point->y = static_cast<PF_Fixed>(point->y * zoom);
    return PF_Err_NONE;
}

PF_Err Refuse(void*, PF_FixedPoint*)
{
    return PF_Err_BAD_CALLBACK_PARAM;
}

// An event record whose context handle points at the object's own contextPointer. A copy would
// still point into the original, so an Event is used where it was made.
struct Event {
    explicit Event(PF_WindowType type)
    {
        context.w_type = type;
        extra.contextH = &contextPointer;
    }
    PF_Context context{};
    PF_Context* contextPointer = &context;
    PF_EventExtra extra{};
};

TEST(InteractEventsAE, CompositionWindowsTakeTheirScaleFromTheSourceToFrameConversion)
{
    double zoom = 0.25;
    for (const PF_WindowType type : {PF_Window_COMP, PF_Window_LAYER}) {
        Event event(type);
        event.extra.cbs = {&zoom, &Zoom, nullptr};
        const InteractBase::CommonInfo info = InteractEventsAE::InitCommonInfo(event.extra);
        EXPECT_EQ(info.mContextType, InteractBase::ContextType::Window);
        EXPECT_EQ(info.mScale, glm::vec2(0.25f, 0.25f));
        EXPECT_EQ(info.mYAxisUp, 0);
        EXPECT_EQ(info.mNativeOrigin, 0);
    }
    Event refused(PF_Window_COMP);
    // The callback's error code must come out as an exception and not as some fallback scale.
    refused.extra.cbs = {nullptr, &Refuse, nullptr};
    EXPECT_THROW(InteractEventsAE::InitCommonInfo(refused.extra), qe::Exception);
}

TEST(InteractEventsAE, EffectControlsGiveTheAreasFrame)
{
    struct Case {
        PF_EffectArea area;
        InteractBase::ContextType context;
        glm::vec4 frame;
    };
    for (const Case c : {Case{PF_EA_CONTROL, InteractBase::ContextType::ControlArea, {10, 20, 150, 140}},
                         Case{PF_EA_PARAM_TITLE, InteractBase::ContextType::TitleArea, {0, 0, 160, 18}},
                         Case{PF_EA_NONE, InteractBase::ContextType::ControlArea, {0, 0, 0, 0}}}) {
        Event event(PF_Window_EFFECT);
        // The first rectangle is the control's and the second the title's, both as left, top,
        // right, bottom. The expected frames hold a width and height instead: {10, 20, 160, 160}
        // becomes 150 wide and 140 high.
        event.extra.effect_win = {7, c.area, {10, 20, 160, 160}, {0, 0, 160, 18}, 0};
        const InteractBase::CommonInfo info = InteractEventsAE::InitCommonInfo(event.extra);
        EXPECT_EQ(info.mContextType, c.context);
        EXPECT_EQ(info.mFrame, c.frame);
        EXPECT_EQ(info.mScale, glm::vec2(1.0f, 1.0f));
    }
}

TEST(InteractEventsAE, ModifierKeysMapToTheInteractsFlags)
{
    EXPECT_EQ(InteractEventsAE::MapModifiers(PF_Mod_CMD_CTRL_KEY), InteractBase::Command);
    EXPECT_EQ(InteractEventsAE::MapModifiers(PF_Mod_SHIFT_KEY), InteractBase::Shift);
    EXPECT_EQ(InteractEventsAE::MapModifiers(PF_Mod_OPT_ALT_KEY), InteractBase::Option);
    // 3 is Command and Shift together; the bit 0x1000 has no flag and is dropped.
    EXPECT_EQ(InteractEventsAE::MapModifiers(PF_Mod_CMD_CTRL_KEY | PF_Mod_SHIFT_KEY | 0x1000), 3);
}

} // namespace
