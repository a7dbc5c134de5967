// The host's Drawbot suites record what a plug-in draws, acquired as a plug-in acquires them.

#include "BrimlowHost/Host.h"

#include "ae/AEFXSuiteHelpers.h"
#include "support/ReplacedNew.h"

#include <gtest/gtest.h>

namespace {

using namespace brimlow::host;

// Each test begins a drawing for a context and reaches it through the plug-in's own calls, then
// reads the result from the host's side. The context's address is the key: the drawing reference
// is asked for by it and leads to a supplier, which makes the pens, paths and images, and a
// surface, which takes the strokes and fills. What reaches the surface is kept as lines of text in
// the drawing. A drawing has to be begun before its reference is asked for, and it is read before
// it is ended.
TEST(Drawbot, RecordsStrokesFillsAndImagesOfOneDrawing)
{
    Host host;
    PF_Context context{};
    PF_Context* contextP = &context;
    Drawing& drawing = host.GetDrawings().Begin(&contextP, false);

    PF_InData inData{};
    inData.pica_basicP = host.GetBasicSuite();
    PF_OutData outData{};
    DRAWBOT_Suites suites{};
    ASSERT_EQ(AEFX_AcquireDrawbotSuites(&inData, &outData, &suites), PF_Err_NONE);
    const void* customUI = nullptr;
    ASSERT_EQ(host.GetBasicSuite()->AcquireSuite(kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion2, &customUI),
              kSPNoError);

    // The same &contextP that was given to Begin has to be passed here, since the reference is
    // looked up by it.
    DRAWBOT_DrawRef reference = nullptr;
    ASSERT_EQ(static_cast<const PF_EffectCustomUISuite2*>(customUI)->PF_GetDrawingReference(&contextP, &reference),
              PF_Err_NONE);
    DRAWBOT_SupplierRef supplier = nullptr;
    DRAWBOT_SurfaceRef surface = nullptr;
    suites.drawbot_suiteP->GetSupplier(reference, &supplier);
    suites.drawbot_suiteP->GetSurface(reference, &surface);
    A_Boolean prefersARGB = FALSE;
    suites.supplier_suiteP->PrefersPixelLayoutARGB(supplier, &prefersARGB);
    EXPECT_TRUE(prefersARGB);

    const DRAWBOT_ColorRGBA red{1, 0, 0, 1};
    DRAWBOT_PenRef pen = nullptr;
    DRAWBOT_BrushRef brush = nullptr;
    DRAWBOT_PathRef path = nullptr;
    DRAWBOT_ImageRef image = nullptr;
    // Two pixels of 4 bytes make the row of 8 bytes passed below; the record keeps the image's
    // size and layout, not its pixels.
    const uint32_t pixels[2] = {};
    suites.supplier_suiteP->NewPen(supplier, &red, 2.0f, &pen);
    suites.supplier_suiteP->NewBrush(supplier, &red, &brush);
    suites.supplier_suiteP->NewPath(supplier, &path);
    suites.supplier_suiteP->NewImageFromBuffer(supplier, 2, 1, 8, kDRAWBOT_PixelLayout_32ARGB_Straight, pixels, &image);
    suites.path_suiteP->MoveTo(path, 0, 0);
    suites.path_suiteP->LineTo(path, 10, 5);
    // The path is recorded as it stands at this call: the rectangle and the close added below show
    // up in the fill's line but not in the stroke's.
    suites.surface_suiteP->StrokePath(surface, pen, path);
    const DRAWBOT_RectF32 rect{1, 2, 3, 4};
    suites.path_suiteP->AddRect(path, &rect);
    suites.path_suiteP->Close(path);
    suites.surface_suiteP->FillPath(surface, brush, path, kDRAWBOT_FillType_EvenOdd);
    const DRAWBOT_PointF32 origin{3, 4};
    suites.surface_suiteP->DrawImage(surface, image, &origin, 1.0f);
    // The pen, brush, path and image count; the supplier and the surface, which the plug-in did
    // not make, do not.
    EXPECT_EQ(drawing.GetLiveObjectCount(), 4u);
    for (DRAWBOT_ObjectRef object : {pen, brush, path, image})
        EXPECT_EQ(suites.supplier_suiteP->ReleaseObject(object), A_Err_NONE);
    EXPECT_EQ(suites.supplier_suiteP->ReleaseObject(pen), A_Err_PARAMETER); // released twice

    // Read after the objects are released, so the record cannot depend on any of them still being
    // alive.
    EXPECT_EQ(drawing.GetOperations(),
              (std::vector<std::string>{"stroke [M 0 0, L 10 5] pen (1, 0, 0, 1) 2",
                                        "fill [M 0 0, L 10 5, R 1 2 3 4, Z] brush (1, 0, 0, 1) even-odd",
                                        "image 2x1 ARGB at (3, 4) opacity 1"}));
    EXPECT_EQ(drawing.GetLiveObjectCount(), 0u);
    EXPECT_EQ(AEFX_ReleaseDrawbotSuites(&inData, &outData), PF_Err_NONE);
    host.GetBasicSuite()->ReleaseSuite(kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion2);
    // Zero only if both the helper's suites and the custom UI suite, acquired apart from them,
    // have been given back.
    EXPECT_EQ(host.GetSuites().GetOutstanding(), 0);
    EXPECT_NE(host.GetDrawings().End(&contextP), nullptr);
}

TEST(Drawbot, PreferredLayoutFollowsTheSettingsAndAContextNeedsADrawing)
{
    Host host;
    PF_Context context{};
    PF_Context* contextP = &context;
    const void* customUI = nullptr;
    host.GetBasicSuite()->AcquireSuite(kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion2, &customUI);
    DRAWBOT_DrawRef reference = nullptr;
    // The context exists but no Begin has been called for it yet, so the lookup is refused.
    EXPECT_EQ(static_cast<const PF_EffectCustomUISuite2*>(customUI)->PF_GetDrawingReference(&contextP, &reference),
              A_Err_PARAMETER); // not in a draw event
    Drawing& drawing = host.GetDrawings().Begin(&contextP, true);
    const void* suite = nullptr;
    host.GetBasicSuite()->AcquireSuite(kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1, &suite);
    const auto* supplierSuite = static_cast<const DRAWBOT_SupplierSuite1*>(suite);
    // The supplier's own address serves as its ref, which spares this test the way through the
    // drawing reference.
    auto supplier = reinterpret_cast<DRAWBOT_SupplierRef>(&drawing.GetSupplier());
    A_Boolean answer = FALSE;
    // Each expected answer differs from the one before it (FALSE at the start, then TRUE, FALSE,
    // TRUE), so a call that left the answer unwritten would fail its check.
    supplierSuite->PrefersPixelLayoutBGRA(supplier, &answer);
    EXPECT_TRUE(answer);
    supplierSuite->PrefersPixelLayoutARGB(supplier, &answer);
    EXPECT_FALSE(answer);
    // Support is wider than preference: ARGB is still accepted where BGRA is preferred.
    supplierSuite->SupportsPixelLayoutARGB(supplier, &answer);
    EXPECT_TRUE(answer);
}

// A drawing begun where memory runs out is not begun: nothing is left in its context's place, and
// the looks through every drawing, which the Drawbot suites make at each call, go on as before.
TEST(Drawbot, ADrawingBegunWhereMemoryRunsOutLeavesNothingBehind)
{
    Drawings drawings;
    PF_Context context{};
    PF_Context* contextP = &context;
    // Its address belongs to no drawing, so the lookups below have to pass over whatever is held
    // before they answer null.
    int object = 0;
    brimlow::test::WithMemoryRunningOutAtEachAllocation(
        [&] {
            drawings.Begin(&contextP, false);
            // Ending the drawing in the same attempt means the checks below also hold for a run in
            // which Begin succeeds.
            return drawings.End(&contextP);
        },
        [&](const std::exception_ptr& thrown, size_t granted) {
            SCOPED_TRACE(granted);
            EXPECT_TRUE(brimlow::test::IsTheShortage(thrown));
            EXPECT_EQ(drawings.Find(&contextP), nullptr);
            EXPECT_EQ(drawings.FindByObject(&object), nullptr);
            EXPECT_EQ(drawings.FindByReference(&object), nullptr);
        });
}

} // namespace
