// The drawing surface over the host's Drawbot suites, inside a draw event of the headless host,
// whose canvas shows what was drawn.
#include "support/InProcessCall.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Parameters/Custom/AE/GraphicsAE.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

using namespace brimlow;
using qe::ui::Color;
using qe::ui::GraphicsAE;

// Sets up one draw event for each test. The event record, the host's drawing and the surface under
// test are tied together by one context handle, the address of mContextPointer. Tests build a
// GraphicsAE from mExtra, draw, and then read the operations from mDrawing and the pixels from
// mCanvas.
class GraphicsAETest : public ::testing::Test {
protected:
    // The default argument lets TEST_F construct the fixture without arguments; a derived fixture
    // passes true to get the other pixel layout.
    explicit GraphicsAETest(bool prefersBGRA = false)
    {
        mContext.w_type = PF_Window_EFFECT;
        mExtra.contextH = &mContextPointer;
        mExtra.e_type = PF_Event_DRAW;
        mCall = std::make_unique<test::InProcessCall>(PF_Cmd_EVENT, &mExtra);
        mCall->GetHost().GetSettings().drawbotPrefersBGRA = prefersBGRA;
        // Begin is given the same handle as mExtra.contextH, because the surface looks its drawing
        // up by the event's context.
        mDrawing = &mCall->GetHost().GetDrawings().Begin(&mContextPointer, prefersBGRA, &mCanvas);
    }

    host::Host& GetHost() { return mCall->GetHost(); }

    PF_Context mContext{};
    PF_Context* mContextPointer = &mContext;
    PF_EventExtra mExtra{};
    host::Canvas mCanvas{200, 60, {0.0f, 0.0f, 0.0f, 1.0f}};
    // Declared after the records and the canvas, so it is destroyed before them and they outlive
    // the host that was given their addresses.
    std::unique_ptr<test::InProcessCall> mCall;
    host::Drawing* mDrawing = nullptr;
};

TEST_F(GraphicsAETest, LinesRectanglesAndPolygonsBecomeHostPathsAndPixels)
{
    {
        // The inner scope ends the surface, pen, brush and polygon before the counts of live
        // objects and outstanding suites are checked.
        const GraphicsAE graphics(&mExtra);
        const auto pen = graphics.MakePen({1.0f, 0.0f, 0.0f, 1.0f}, 2.0f);
        const auto brush = graphics.MakeBrush({0.0f, 1.0f, 0.0f, 1.0f});
        graphics.DrawLine({10.0f, 10.0f}, {50.0f, 10.0f}, *pen);
        graphics.DrawLineStrip({}, *pen); // draws nothing
        graphics.FillRect({100.0f, 20.0f, 20.0f, 20.0f}, *brush);
        const auto polygon = graphics.MakePolygon();
        polygon->AddPoint({150.0f, 20.0f});
        polygon->AddPoint({170.0f, 20.0f});
        polygon->AddPoint({160.0f, 40.0f});
        polygon->Close();
        graphics.FillPolygon(*polygon, *brush);
        graphics.DrawPolygon(*polygon, *pen);
    }
    // The empty line strip leaves no entry. One polygon object serves both the fill and the
    // stroke, and polygons fill by the even-odd rule while the rectangle fills by winding.
    EXPECT_EQ(mDrawing->GetOperations(),
              (std::vector<std::string>{"stroke [M 10 10, L 50 10] pen (1, 0, 0, 1) 2",
                                        "fill [R 100 20 20 20] brush (0, 1, 0, 1) winding",
                                        "fill [M 150 20, L 170 20, L 160 40, Z] brush (0, 1, 0, 1) even-odd",
                                        "stroke [M 150 20, L 170 20, L 160 40, Z] pen (1, 0, 0, 1) 2"}));
    EXPECT_EQ(mDrawing->GetLiveObjectCount(), 0u); // every pen, brush and path went back
    EXPECT_EQ(mCanvas.GetPixel(30, 10), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(mCanvas.GetPixel(110, 30), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    // At y = 30 the triangle reaches from x = 155 to 165, so its centre shows the fill and not the
    // stroke of width 2.
    EXPECT_EQ(mCanvas.GetPixel(160, 30), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(mCanvas.GetPixel(30, 30), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(GetHost().GetSuites().GetOutstanding(), 0);
}

TEST_F(GraphicsAETest, AGradientRectIsOneImageOfWholePixelsWithOpaqueChannelBytes)
{
    // One colour for each whole pixel column: a width of 138.7 gives 138. The rows share this one
    // line of colours, so the caller must supply as many as the width has whole pixels.
    std::vector<Color> colors(138, Color{0.5f, 1.0f, 0.0f, 0.0f});
    colors[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    colors[1] = {1.5f, -0.25f, 0.0f, 1.0f}; // outside [0, 1]: held at the ends
    {
        const GraphicsAE graphics(&mExtra);
        // Sizes are cut down to whole pixels, 138 x 33, which covers columns 10 to 147 and rows 5
        // to 37.
        graphics.FillGradientRect({10.0f, 5.0f, 138.7f, 33.2f}, colors.data());
        // A width of 0.9 becomes 0 pixels and no image is made, hence the single operation below.
        graphics.FillGradientRect({10.0f, 5.0f, 0.9f, 33.0f}, colors.data()); // narrower than a pixel
    }
    EXPECT_EQ(mDrawing->GetOperations(), std::vector<std::string>{"image 138x33 ARGB at (10, 5) opacity 1"});
    EXPECT_EQ(mCanvas.GetPixel(10, 5), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(mCanvas.GetPixel(11, 5), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    // Column 147 takes the last colour, index 137. Its red of 0.5 gives 127.5, which is cut to 127
    // and not rounded up.
    EXPECT_EQ(mCanvas.GetPixel(147, 37), (std::array<uint8_t, 4>{127, 255, 0, 255})); // alpha is not used
    // The first column past the image, and below it the first row past it, keep the black
    // background.
    EXPECT_EQ(mCanvas.GetPixel(148, 37), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(mCanvas.GetPixel(147, 38), (std::array<uint8_t, 4>{0, 0, 0, 255}));
}

class GraphicsAEPrefersBGRATest : public GraphicsAETest {
protected:
    GraphicsAEPrefersBGRATest() : GraphicsAETest(true) {}
};

TEST_F(GraphicsAEPrefersBGRATest, AGradientRectUsesTheSuppliersLayout)
{
    const std::vector<Color> colors(4, Color{0.0f, 0.0f, 1.0f, 1.0f});
    {
        const GraphicsAE graphics(&mExtra);
        graphics.FillGradientRect({0.0f, 0.0f, 4.0f, 2.0f}, colors.data());
    }
    // Four colours are enough for both rows, and the operation names the layout the image was made
    // with.
    EXPECT_EQ(mDrawing->GetOperations(), std::vector<std::string>{"image 4x2 BGRA at (0, 0) opacity 1"});
    EXPECT_EQ(mCanvas.GetPixel(3, 1), (std::array<uint8_t, 4>{0, 0, 255, 255}));
}

TEST_F(GraphicsAETest, StandardColoursComeFromTheHostTheme)
{
    const GraphicsAE graphics(&mExtra);
    using qe::ui::StandardColor;
    // Compares the three colour channels and leaves alpha out.
    const auto same = [](const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    EXPECT_TRUE(same(graphics.GetStandardColor(StandardColor::Outline), graphics.GetStandardColor(StandardColor::Outline2)));
    const Color background = graphics.GetStandardColor(StandardColor::Background);
    // Host colours have 16 bits a channel, so 0x2800 becomes 10240 / 65535, about 0.156.
    EXPECT_FLOAT_EQ(background.r, static_cast<float>(0x2800 / 65535.0));
    EXPECT_EQ(background.a, 1.0f);
    // Values without a colour of their own ask the host for colour -1.
    const Color other = graphics.GetStandardColor(static_cast<StandardColor>(8));
    EXPECT_FLOAT_EQ(other.r, static_cast<float>(0x8000 / 65535.0));
}

TEST_F(GraphicsAETest, StrokingNeedsAPenOfTheHostSide)
{
    const GraphicsAE graphics(&mExtra);
    // Built directly and not by MakePen, so it is only the base class and the surface's cast to
    // its own pen type throws.
    const qe::ui::Pen plain({1.0f, 1.0f, 1.0f, 1.0f}, 1.0f);
    EXPECT_THROW(graphics.DrawRect({0.0f, 0.0f, 5.0f, 5.0f}, plain), std::bad_cast);
    EXPECT_EQ(mDrawing->GetLiveObjectCount(), 0u);
}

// A failing host call names the call as the code makes it.
TEST_F(GraphicsAETest, FailingPathAndImageCallsNameTheCall)
{
    const GraphicsAE graphics(&mExtra);
    const std::vector<Color> colors(4, Color{1.0f, 1.0f, 1.0f, 1.0f});
    // The rows follow the order of the calls in the try block, so the calls before the failing one
    // have to succeed. The texts are the call expressions as written in the code, spacing
    // included; renaming an argument there changes the message.
    const std::pair<const char*, const char*> cases[] = {
        {"MoveTo", "Failed to call mSuites.path_suiteP->MoveTo(mPath, p.x, p.y)"},
        {"LineTo", "Failed to call mSuites.path_suiteP->LineTo(mPath, p.x, p.y)"},
        {"Close", "Failed to call mSuites.path_suiteP->Close(mPath)"},
        {"NewImageFromBuffer", "Failed to call suites.supplier_suiteP->NewImageFromBuffer( supplier, width, height, "
                               "rowBytes, pl, data, &mImage)"},
    };
    for (const auto& [function, text] : cases) {
        // Each round needs the function of the round before to work again: with LineTo failing,
        // the first point's MoveTo must succeed.
        GetHost().FailCalls(function, A_Err_GENERIC);
        try {
            const auto polygon = graphics.MakePolygon();
            // The first point of a path makes the MoveTo and the second the LineTo.
            polygon->AddPoint({1.0f, 1.0f});
            polygon->AddPoint({5.0f, 1.0f});
            polygon->Close();
            graphics.FillGradientRect({0.0f, 0.0f, 4.0f, 2.0f}, colors.data());
            ADD_FAILURE() << function << " did not fail";
        } catch (const qe::Exception& error) {
            EXPECT_EQ(error.GetCode(), A_Err_GENERIC);
            EXPECT_NE(std::string(error.what()).find(std::string("\"") + text + "\""), std::string::npos) << error.what();
        }
    }
    // The polygons of the failed rounds gave their paths back while the exceptions unwound.
    EXPECT_EQ(mDrawing->GetLiveObjectCount(), 0u);
}

TEST_F(GraphicsAETest, ASurfaceNeedsTheDrawingOfTheEventsContext)
{
    // With the drawing ended, the context no longer leads to one, and the constructor throws when
    // it asks for it.
    GetHost().GetDrawings().End(&mContextPointer);
    try {
        const GraphicsAE graphics(&mExtra);
        FAIL() << "made a surface without a drawing";
    } catch (const qe::Exception& error) {
        EXPECT_NE(std::string(error.what()).find(
                      "Failed to call (*customUISuite->PF_GetDrawingReference)(extra->contextH, &drawing)"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(GetHost().GetSuites().GetOutstanding(), 0); // the suites acquired so far went back
}

} // namespace
