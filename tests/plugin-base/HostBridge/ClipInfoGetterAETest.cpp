// What the effect learns of its layers during the host's smart pre-render: each layer checkout
// under an id of its own, the extents of the chosen layers and of the effect's own input, and
// the host's refusals.
#include "HostBridgeFixture.h"

#include "BrimlowHost/render/SmartRender.h"

#include "PluginBase/AE/Exception.h"

#include <stdexcept>

namespace brimlow::test {
namespace {

using Rect = qe::ClipInfoGetter::Rect;

class ClipInfoGetterAETest : public HostBridgeTest {
protected:
    // Asks the getter inside the pre-render call; a checkout the host refuses is recorded and
    // the questions go on.
    template <class Question>
    void Ask(Question&& question)
    {
        try {
            question();
        } catch (const qe::Exception& error) {
            mFailures.emplace_back(error.GetCode(), error.what());
        }
    }

    std::vector<std::pair<int32_t, std::string>> mFailures;
};

TEST_F(ClipInfoGetterAETest, EachCheckoutOfAPreRenderHasItsOwnIdAndAFailedOneTakesNone)
{
    host::Project& project = mHost.GetProject();
    host::Item& item = project.AddFootageToProject(project.NewFootage("/models/wide.ply", 200, 100), &project.GetRootFolder());
    const PF_ParamIndex model1 = HostIndex("1 Model");
    const PF_ParamIndex model2 = HostIndex("2 Model");
    mInstance->layerIds[static_cast<size_t>(model1)] = project.AddLayer(*mComp, item).GetId();

    struct {
        bool model1Set = false;
        bool model2Set = true;
        bool sourceSet = false;
        Rect model1Rect;
        Rect sourceRect;
    } seen;
    Probe().region = [&](const qe::ClipInfoGetter& clip) {
        Ask([&] { clip.GetSourceRect(); }); // refused by the host: takes no id
        seen.model1Set = clip.IsSet(DescriptionIndex(model1));
        seen.model1Rect = clip.GetRect(DescriptionIndex(model1));
        seen.model2Set = clip.IsSet(DescriptionIndex(model2));
        Ask([&] { clip.IsSet(DescriptionIndex(HostIndex("1 Align Scale"))); }); // not a layer
        seen.sourceRect = clip.GetSourceRect();
        seen.sourceSet = clip.IsSourceSet();
        EXPECT_THROW(clip.IsSet(100000), std::out_of_range);
        return qe::PluginBaseCommon::RegionOfDefinition{2, 0, 0, 0, 0};
    };
    mHost.FailCalls("checkout_layer", PF_Err_OUT_OF_MEMORY);
    const host::RenderedFrame frame =
        host::RenderFrame(mRunner, *mInstance, {.downsampleX = {1, 2}, .downsampleY = {1, 2}});
    ASSERT_EQ(frame.preRender.error, PF_Err_NONE) << frame.preRender.message;

    EXPECT_EQ(frame.layerCheckouts,
              (std::vector<host::LayerCheckout>{{0, model1}, {1, model1}, {2, model2}, {3, 0}}));
    EXPECT_TRUE(seen.model1Set);
    EXPECT_EQ(seen.model1Rect, (Rect{0, 0, 100, 50})) << "the chosen 200 x 100 layer at half resolution";
    EXPECT_FALSE(seen.model2Set) << "no layer chosen: no extent";
    EXPECT_EQ(seen.sourceRect, (Rect{0, 0, 320, 180})) << "the effect's own 640 x 360 layer";
    EXPECT_TRUE(seen.sourceSet);

    const std::string call = "static_cast<A_long>(mRequestId), &req, in_data->current_time, in_data->time_step, "
                             "in_data->time_scale, &result)\"";
    ASSERT_EQ(mFailures.size(), 2u);
    EXPECT_EQ(mFailures[0].first, PF_Err_OUT_OF_MEMORY);
    EXPECT_NE(mFailures[0].second.find("\"Failed to call mExtra->cb->checkout_layer(in_data->effect_ref, 0, " + call),
              std::string::npos)
        << mFailures[0].second;
    EXPECT_EQ(mFailures[1].first, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_NE(mFailures[1].second.find(
                  "\"Failed to call mExtra->cb->checkout_layer(in_data->effect_ref, desc.mParameterIndex, " + call),
              std::string::npos)
        << mFailures[1].second;
}

} // namespace
} // namespace brimlow::test
