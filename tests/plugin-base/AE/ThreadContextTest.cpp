/*
 * Checks the per-thread stack of host calls on which the plug-in's global accessors rely. A guard
 * or an InProcessCall pushes the records of one call, the accessors read the top entry, and
 * leaving the scope uncovers the call below. Accessors used with no call on the thread throw,
 * except Params, which returns null. The world suite belongs to a call as well: it is acquired on
 * first use and released when the call is popped.
 */
#include "support/InProcessCall.h"

#include "PluginBase/AE/AEFX/WorldSuiteAE.h"
#include "PluginBase/AE/Exception.h"

#include "ae/AEGPSuiteHandler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <thread>

namespace {

using brimlow::test::InProcessCall;

TEST(ThreadContext, AccessorsOutsideAHostCallRefuse)
{
    // Both scale accessors report under the name 'AEGetDVecParamScale', so the text alone does not
    // tell which of the two was used.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"Accessing 'in data' from non AE thread", [] { qe::InData(); }},
        {"Accessing 'out data' from non AE thread", [] { qe::OutData(); }},
        {"Accessing 'smart render extra' from non AE thread", [] { qe::SmartRenderExtra(); }},
        {"Accessing 'mIsOverlay' from non AE thread", [] { qe::IsOverlay(); }},
        {"Accessing 'AEGetDVecParamScale' from non AE thread", [] { qe::AEGetDVecParamScale(); }},
        {"Accessing 'AEGetDVecParamScale' from non AE thread", [] { qe::AEGetDVecParamInvScale(); }},
        {"Accessing AEGP suites from non AE thread", [] { qe::AEGPSuites(); }},
        {"Accessing World suite from non AE thread", [] { qe::WorldSuite(); }},
    };
    for (const auto& [text, access] : cases) {
        try {
            access();
            ADD_FAILURE() << "no throw: " << text;
        } catch (const qe::Exception& e) {
            EXPECT_EQ(e.GetCode(), 512);
            EXPECT_NE(std::string(e.what()).find("with message \"" + std::string(text) + "\""), std::string::npos)
                << e.what();
        }
    }
    // Params is the exception among the accessors: null is a valid answer even inside a call, so
    // callers must test for it.
    EXPECT_EQ(qe::Params(), nullptr);
}

TEST(ThreadContext, NestedCallSeesItsOwnRecordsThenTheOuterOnes)
{
    InProcessCall outer;
    PF_InData innerIn{};
    PF_OutData innerOut{};
    PF_ParamDef* params[1] = {};
    {
        // A nested command brings its own records, as when the host calls the effect again in the
        // middle of another command. The inner block ends the guard's life before the outer
        // records are checked.
        const qe::ThreadContextGuard inner(PF_Cmd_ARBITRARY_CALLBACK, &innerIn, &innerOut, params, nullptr);
        EXPECT_EQ(qe::InData(), &innerIn);
        EXPECT_EQ(qe::OutData(), &innerOut);
        EXPECT_EQ(qe::Params(), params);
    }
    EXPECT_EQ(qe::InData(), &outer.GetInData());
    EXPECT_EQ(qe::OutData(), &outer.GetOutData());
    // The outer call was made without parameters, so null here shows that the inner array is no
    // longer visible.
    EXPECT_EQ(qe::Params(), nullptr);
}

TEST(ThreadContext, EachCallStartsWithAnEmptyReturnMessage)
{
    InProcessCall outer;
    PF_InData inData{};
    PF_OutData outData{};
    // Text already in the buffer would look like a first message and block the writes of this
    // call, so pushing a call has to empty it.
    std::snprintf(outData.return_msg, sizeof(outData.return_msg), "left over");
    const qe::ThreadContextGuard guard(PF_Cmd_ABOUT, &inData, &outData, nullptr, nullptr);
    EXPECT_EQ(outData.return_msg[0], 0);
}

TEST(ThreadContext, OverlayOnlyForEventsOfTheCompositionAndLayerWindows)
{
    // Two conditions must hold together: the command is an event and its window is the composition
    // or the layer window. The last two cases have the right window but the wrong command.
    const struct {
        PF_Cmd cmd;
        PF_WindowType window;
        bool overlay;
    } cases[] = {{PF_Cmd_EVENT, PF_Window_COMP, true},     {PF_Cmd_EVENT, PF_Window_LAYER, true},
                 {PF_Cmd_EVENT, PF_Window_EFFECT, false},  {PF_Cmd_EVENT, PF_Window_NONE, false},
                 {PF_Cmd_SMART_RENDER, PF_Window_COMP, false}, {PF_Cmd_USER_CHANGED_PARAM, PF_Window_COMP, false}};
    for (const auto& c : cases) {
        PF_Context context{};
        context.w_type = c.window;
        // The event holds a handle, a pointer to a pointer, so the context pointer needs a
        // variable of its own that lives as long as the call.
        PF_Context* contextP = &context;
        PF_EventExtra event{};
        event.contextH = &contextP;
        InProcessCall call(c.cmd, &event);
        EXPECT_EQ(qe::IsOverlay(), c.overlay) << c.cmd << " " << c.window;
    }
}

TEST(ThreadContext, DownsampleScalesPerAxisAndOneInOverlays)
{
    {
        InProcessCall call;
        // The factors are set after the call was pushed and are still honoured, so the scales
        // cannot be fixed at the push. Half width gives 1/2 = 0.5 with inverse 2, and quarter
        // height gives 1/4 = 0.25 with inverse 4.
        call.GetInData().downsample_x = PF_RationalScale{1, 2};
        call.GetInData().downsample_y = PF_RationalScale{1, 4};
        EXPECT_EQ(qe::AEGetDVecParamScale(), std::make_pair(0.5, 0.25));
        EXPECT_EQ(qe::AEGetDVecParamInvScale(), std::make_pair(2.0, 4.0));
    }
    PF_Context context{};
    context.w_type = PF_Window_COMP;
    PF_Context* contextP = &context;
    PF_EventExtra event{};
    event.contextH = &contextP;
    InProcessCall overlay(PF_Cmd_EVENT, &event);
    // The same downsampling as above, but in an overlay event it is ignored and both scales stay
    // 1.
    overlay.GetInData().downsample_x = PF_RationalScale{1, 2};
    overlay.GetInData().downsample_y = PF_RationalScale{1, 4};
    EXPECT_EQ(qe::AEGetDVecParamScale(), std::make_pair(1.0, 1.0));
    EXPECT_EQ(qe::AEGetDVecParamInvScale(), std::make_pair(1.0, 1.0));
}

TEST(ThreadContext, WorldSuiteIsAcquiredOncePerCallAndReleasedWithIt)
{
    auto call = std::make_unique<InProcessCall>();
    brimlow::host::Host& host = call->GetHost();
    // The first access acquires the suite and the second returns the same object, so the acquire
    // count stays at 1 however often a call asks.
    qe::AEFX::WorldSuiteAE& first = qe::WorldSuite();
    EXPECT_EQ(&qe::WorldSuite(), &first);
    EXPECT_EQ(host.GetSuites().GetAcquireCount(kPFWorldSuite, kPFWorldSuiteVersion2), 1);
    PF_EffectWorld* world = host.GetWorlds().New(4, 2, PF_PixelFormat_ARGB64);
    // Reading the format back through the acquired suite shows that the wrapper holds a working
    // suite and not just an address.
    EXPECT_EQ(first.GetPixelFormat(world), PF_PixelFormat_ARGB64);
    EXPECT_EQ(host.GetSuites().GetOutstanding(), 1);
    // Popping the call releases it (the host outlives the call here to count).
    qe::ThreadContext::Deinit();
    EXPECT_EQ(host.GetSuites().GetOutstanding(), 0);
    const qe::ThreadContextGuard keepBalanced(PF_Cmd_ABOUT, &call->GetInData(), &call->GetOutData(), nullptr, nullptr);
}

TEST(ThreadContext, WorldSuiteMissingIsReportedWithTheHostsCode)
{
    InProcessCall call;
    call.GetHost().GetSuites().Remove(kPFWorldSuite, kPFWorldSuiteVersion2);
    try {
        qe::WorldSuite();
        FAIL() << "no throw";
    } catch (const qe::Exception& e) {
        // The exception takes over the host's code. Its text quotes the acquiring call as written
        // in the source, so changing that call's arguments changes the expected string too.
        EXPECT_EQ(e.GetCode(), 516);
        EXPECT_NE(std::string(e.what()).find("with message \"Failed to call AEFX_AcquireSuite(qe::InData(), "
                                             "qe::OutData(), kPFWorldSuite, kPFWorldSuiteVersion2, \"Failed to "
                                             "load the AEFX world suite.\", "
                                             "reinterpret_cast<void**>(&mWorldSuite))\""),
                  std::string::npos)
            << e.what();
    }
    // The failed acquisition also writes a short text of its own to the return message, apart from
    // the longer text of the exception.
    EXPECT_EQ(call.GetMessage(), "Failed to load the AEFX world suite.");
    EXPECT_TRUE(call.IsErrorShown());
}

TEST(ThreadContext, EachThreadHasItsOwnStack)
{
    InProcessCall call;
    bool otherThreadSawNoCall = false;
    // The thread is joined before the flag is read, so a plain bool is enough. A new thread starts
    // with an empty stack even while this thread is inside a call.
    std::thread([&] { otherThreadSawNoCall = qe::ThreadContext::Current() == nullptr; }).join();
    EXPECT_TRUE(otherThreadSawNoCall);
    EXPECT_EQ(qe::InData(), &call.GetInData());
}

} // namespace
