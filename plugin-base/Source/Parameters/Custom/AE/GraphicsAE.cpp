/*
 * Draws custom UI through the host's Drawbot suites during one event. GraphicsAE acquires the
 * suites and takes from the event's context a supplier, which creates pens, brushes, paths and
 * images, and a surface, which they are drawn on. Pens, brushes and polygons given to callers
 * release their host object when destroyed, through the suite table stored in GraphicsAE, so they
 * must go before it does. Paths needed for a single drawing call are held by TemporaryPath. Host
 * errors during drawing throw, while those met in a destructor are only written as a message.
 */
#include "PluginBase/Parameters/Custom/AE/GraphicsAE.h"

#include "PluginBase/AE/CheckAE.h"
#include "PluginBase/AE/ReturnMessage.h"
#include "PluginBase/AE/ThreadContext.h"

#include "ae/AEFXSuiteHelpers.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>

namespace qe::ui {
namespace {

// A release in a destructor must not throw: a failing one is written into the host's message as
// the exception it would have raised.
#define QE_RELEASE_AE(call)                                                                  \
    do {                                                                                     \
        if (const auto qeHostResult = (call); qeHostResult != 0) [[unlikely]]                \
            ReportFailedRelease(QE_HERE, #call, static_cast<int32_t>(qeHostResult));         \
    } while (false)

// Throws and catches at once, because WriteCurrentExceptionMessage works on the exception being
// handled. A failed release thus reads like any other failed host call, and nothing escapes into
// the destructor that called.
void ReportFailedRelease(const char* file, int line, const char* function, const char* call, int32_t result) noexcept
{
    try {
        ThrowFailedCallAE(file, line, function, call, result);
    } catch (...) {
        WriteCurrentExceptionMessage();
    }
}

// Takes the general object reference, so brushes, pens, paths and images can all be released here.
void ReleaseObjectQuietly(const DRAWBOT_Suites* suites, DRAWBOT_ObjectRef object) noexcept
{
    QE_RELEASE_AE(suites->supplier_suiteP->ReleaseObject(object));
}

DRAWBOT_ColorRGBA ToDrawbot(const Color& color)
{
    return {color.r, color.g, color.b, color.a};
}

DRAWBOT_RectF32 ToDrawbot(const Rect& rect)
{
    return {rect.x, rect.y, rect.width, rect.height};
}

// The host's theme colour number for a standard colour; -1 for the values without one.
PF_App_ColorType AppColorType(StandardColor color)
{
    // Several values share one theme colour: 2 and 3 give the highlight, 5 to 7 the text colour.
    // The background never gets here, as GetStandardColor fetches it with a host call of its own.
    switch (static_cast<int32_t>(color)) {
    case 1: return PF_App_Color_FRAME;
    case 2:
    case 3: return PF_App_Color_HILITE;
    case 4: return PF_App_Color_PANEL_BACKGROUND;
    case 5:
    case 6:
    case 7: return PF_App_Color_TEXT;
    default: return PF_App_Color_NONE;
    }
}

// The reference form of dynamic_cast throws std::bad_cast for a pen of another implementation, so
// a foreign object is never taken for a Drawbot one. The brush and polygon casts below work the
// same way.
const PenAE& ToPenAE(const Pen& pen)
{
    return dynamic_cast<const PenAE&>(pen);
}

const BrushAE& ToBrushAE(const Brush& brush)
{
    return dynamic_cast<const BrushAE&>(brush);
}

const PolygonAE& ToPolygonAE(const Polygon& polygon)
{
    return dynamic_cast<const PolygonAE&>(polygon);
}

} // namespace

// Takes over the host's brush reference, which the destructor releases. The suite table is only
// borrowed.
BrushAE::BrushAE(const Color& color, const DRAWBOT_Suites* suites, DRAWBOT_BrushRef brush)
    : Brush(color), mSuites(suites), mBrush(brush)
{
}

BrushAE::~BrushAE()
{
    ReleaseObjectQuietly(mSuites, mBrush);
}

PenAE::PenAE(const Color& color, float thickness, const DRAWBOT_Suites* suites, DRAWBOT_PenRef pen)
    : Pen(color, thickness), mSuites(suites), mPen(pen)
{
}

PenAE::~PenAE()
{
    ReleaseObjectQuietly(mSuites, mPen);
}

// Takes over an empty path; points are added later through AddPoint.
PolygonAE::PolygonAE(const DRAWBOT_Suites& suites, DRAWBOT_PathRef path) : mSuites(suites), mPath(path)
{
}

PolygonAE::~PolygonAE()
{
    ReleaseObjectQuietly(&mSuites, mPath);
}

void PolygonAE::AddPoint(const Point& p)
{
    // The first point only places the pen and each later one adds an edge: A, B, C become MoveTo
    // A, LineTo B, LineTo C. The flag is set after MoveTo has succeeded, so a failed first point
    // can be tried again.
    if (!mStarted) {
        QE_CHECK_AE(mSuites.path_suiteP->MoveTo(mPath, p.x, p.y));
        mStarted = true;
    } else {
        QE_CHECK_AE(mSuites.path_suiteP->LineTo(mPath, p.x, p.y));
    }
}

// Adds the edge from the last point back to the first. Without this call DrawPolygon strokes an
// open line.
void PolygonAE::Close()
{
    QE_CHECK_AE(mSuites.path_suiteP->Close(mPath));
}

// A path made for one drawing call. Release() reports a failing release; a path left unreleased
// by a failure is released quietly.
class GraphicsAE::TemporaryPath {
public:
    TemporaryPath(const DRAWBOT_Suites& suites, DRAWBOT_SupplierRef supplier) : mSuites(suites)
    {
        DRAWBOT_PathRef path = nullptr;
        // If this fails the constructor throws and the destructor does not run, so there is no
        // path to release.
        QE_CHECK_AE(mSuites.supplier_suiteP->NewPath(supplier, &path));
        mPath = path;
    }
    ~TemporaryPath()
    {
        // Null after Release(), so a path that was already given back is not released again.
        if (mPath != nullptr)
            ReleaseObjectQuietly(&mSuites, mPath);
    }
    TemporaryPath(const TemporaryPath&) = delete;
    TemporaryPath& operator=(const TemporaryPath&) = delete;

    DRAWBOT_PathRef Get() const { return mPath; }
    void Release()
    {
        DRAWBOT_PathRef path = mPath;
        // Cleared before the host is called: if the release fails and throws, the destructor finds
        // null and does not release the path a second time.
        mPath = nullptr;
        QE_CHECK_AE(mSuites.supplier_suiteP->ReleaseObject(path));
    }

private:
    const DRAWBOT_Suites& mSuites;
    DRAWBOT_PathRef mPath = nullptr;
};

GraphicsAE::GraphicsAE(PF_EventExtra* extra) : mExtra(extra)
{
    // Stays outside the try block because AcquireSuites undoes its own partial work when it fails.
    AcquireSuites();
    // The destructor does not run for an object whose constructor throws, so the suites have to be
    // given back here on any failure.
    try {
        PF_EffectCustomUISuite2* mSuite = nullptr;
        QE_CHECK_AE(AEFX_AcquireSuite(qe::InData(), qe::OutData(), kPFEffectCustomUISuite,
                                      kPFEffectCustomUISuiteVersion2, NULL, (void**)&mSuite));
        const PF_EffectCustomUISuite2* customUISuite = mSuite;
        // Declared only after the acquisition succeeded, so a suite that was not obtained is not
        // released. It runs at the end of the try block, on success as on failure, since this
        // suite serves only to obtain the drawing reference.
        struct Releaser {
            ~Releaser()
            {
                AEFX_ReleaseSuite(qe::InData(), qe::OutData(), kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion2,
                                  nullptr);
            }
        } releaser;
        DRAWBOT_DrawRef drawing = nullptr;
        QE_CHECK_AE((*customUISuite->PF_GetDrawingReference)(extra->contextH, &drawing));
        QE_CHECK_AE(mSuites.drawbot_suiteP->GetSupplier(drawing, &mSupplier));
        QE_CHECK_AE(mSuites.drawbot_suiteP->GetSurface(drawing, &mSurface));

        A_Boolean boolResult = FALSE;
        QE_CHECK_AE(mSuites.supplier_suiteP->PrefersPixelLayoutARGB(mSupplier, &boolResult));
        // The first answer tells whether ARGB is preferred; the same variable then receives
        // whether it is supported. A host that prefers ARGB without supporting it is refused and
        // BGRA is not tried.
        if (boolResult) {
            QE_CHECK_AE(mSuites.supplier_suiteP->SupportsPixelLayoutARGB(mSupplier, &boolResult));
            if (!boolResult)
                QE_THROW(512, "The preferred pixels layout ARGB is not supported");
            mPixelLayout = kDRAWBOT_PixelLayout_32ARGB_Straight;
        } else {
            A_Boolean prefersPixelLayoutBGRA = FALSE;
            A_Boolean supportsPixelLayoutBGRA = FALSE;
            QE_CHECK_AE(mSuites.supplier_suiteP->PrefersPixelLayoutBGRA(
                mSupplier, &prefersPixelLayoutBGRA));
            QE_CHECK_AE(mSuites.supplier_suiteP->SupportsPixelLayoutBGRA(
                mSupplier, &supportsPixelLayoutBGRA));
            // BGRA has to be both preferred and supported. Otherwise construction fails, so no
            // drawing starts without a usable layout.
            if (!prefersPixelLayoutBGRA || !supportsPixelLayoutBGRA)
                QE_THROW(512, "The preferred pixels layout BGRA is not supported");
            mPixelLayout = kDRAWBOT_PixelLayout_32BGRA_Straight;
        }
    } catch (...) {
        ReleaseSuites();
        throw;
    }
}

void GraphicsAE::AcquireSuites()
{
    // The App suite is acquired at version 1; the text names the version the SDK macro spells.
    if (const PF_Err err = AEFX_AcquireSuite(InData(), OutData(), kPFAppSuite, kPFAppSuiteVersion1, nullptr,
                                             (void**)&mAppSuite))
        ThrowFailedCallAE(QE_HERE,
                          "AEFX_AcquireSuite(InData(), OutData(), kPFAppSuite, kPFAppSuiteVersion6, nullptr, "
                          "(void**)&mAppSuite)",
                          err);
    // The App suite is already held here, so a failure to get the Drawbot suites has to give it
    // back before the exception goes on.
    try {
        QE_CHECK_AE(AEFX_AcquireDrawbotSuites(InData(), OutData(), &mSuites));
    } catch (...) {
        AEFX_ReleaseSuite(InData(), OutData(), kPFAppSuite, kPFAppSuiteVersion1, nullptr);
        mAppSuite = nullptr;
        throw;
    }
}

GraphicsAE::~GraphicsAE()
{
    ReleaseSuites();
}

void GraphicsAE::ReleaseSuites() noexcept
{
    // mAppSuite stands for both acquisitions: it is set while the suites are held and null
    // otherwise, so a repeated call does nothing.
    if (mAppSuite == nullptr)
        return;
    // A failing release is reported and execution goes on, so the App suite is still released
    // after a Drawbot failure.
    QE_RELEASE_AE(AEFX_ReleaseDrawbotSuites(InData(), OutData()));
    QE_RELEASE_AE(AEFX_ReleaseSuite(InData(), OutData(), kPFAppSuite, kPFAppSuiteVersion1, nullptr));
    mAppSuite = nullptr;
}

Color GraphicsAE::GetStandardColor(StandardColor color) const
{
    PF_App_Color cl{};
    if (color == StandardColor::Background) {
        QE_CHECK_AE((*mAppSuite->PF_AppGetBgColor)(&cl));
    } else {
        const PF_App_ColorType appColorType = AppColorType(color);
        QE_CHECK_AE((*mAppSuite->PF_AppGetColor)(appColorType, &cl));
    }
    // Host channels have 16 bits: 65535 becomes 1.0 and 13107 becomes 0.2. Only red, green and
    // blue are read, and the result is always opaque.
    const auto channel = [](A_u_short value) { return static_cast<float>(value / 65535.0); };
    return {channel(cl.red), channel(cl.green), channel(cl.blue), 1.0f};
}

// The colour goes both into the host's brush and into the Brush base, so it can be read back
// without asking the host.
UniquePtr<Brush> GraphicsAE::MakeBrush(const Color& color) const
{
    const DRAWBOT_ColorRGBA drawbotColor = ToDrawbot(color);
    DRAWBOT_BrushRef brush = nullptr;
    QE_CHECK_AE(mSuites.supplier_suiteP->NewBrush(mSupplier, &drawbotColor, &brush));
    return MakeUnique<BrushAE>(color, &mSuites, brush);
}

UniquePtr<Pen> GraphicsAE::MakePen(const Color& color, float thickness) const
{
    const DRAWBOT_ColorRGBA drawbotColor = ToDrawbot(color);
    DRAWBOT_PenRef pen = nullptr;
    QE_CHECK_AE(mSuites.supplier_suiteP->NewPen(
        mSupplier, &drawbotColor, thickness, &pen));
    return MakeUnique<PenAE>(color, thickness, &mSuites, pen);
}

// The path starts empty. The caller adds points, closes it if wanted, and may then fill and stroke
// the same polygon.
UniquePtr<Polygon> GraphicsAE::MakePolygon() const
{
    DRAWBOT_PathRef path = nullptr;
    QE_CHECK_AE(mSuites.supplier_suiteP->NewPath(mSupplier, &path));
    return MakeUnique<PolygonAE>(mSuites, path);
}

void GraphicsAE::StrokePath(const Pen& pen, DRAWBOT_PathRef path) const
{
    const DRAWBOT_PenRef drawbotPen = ToPenAE(pen).mPen;
    QE_CHECK_AE(mSuites.surface_suiteP->StrokePath(mSurface, drawbotPen, path));
}

void GraphicsAE::DrawLine(const Point& p1, const Point& p2, const Pen& pen) const
{
    // Called only for its type check: a foreign pen throws before a path has been created.
    ToPenAE(pen);
    TemporaryPath temporary(mSuites, mSupplier);
    DRAWBOT_PathRef path = temporary.Get();
    QE_CHECK_AE(mSuites.path_suiteP->MoveTo(path, p1.x, p1.y));
    QE_CHECK_AE(mSuites.path_suiteP->LineTo(path, p2.x, p2.y));
    StrokePath(pen, path);
    // Reached only when drawing succeeded, so here a failing release throws. After an earlier
    // failure the destructor releases the path instead and the first error is the one that travels
    // on.
    temporary.Release();
}

void GraphicsAE::DrawLineStrip(const std::vector<Point>& points, const Pen& pen) const
{
    ToPenAE(pen);
    // Tested after the pen, so a wrong pen is noticed even with no points. It also protects the
    // first dereference of the iterator below.
    if (points.empty())
        return;
    TemporaryPath temporary(mSuites, mSupplier);
    DRAWBOT_PathRef path = temporary.Get();
    auto it = points.begin();
    QE_CHECK_AE(mSuites.path_suiteP->MoveTo(path, it->x, it->y));
    // Starts at the second point, so n points give n - 1 lines and a single point gives none.
    for (++it; it != points.end(); ++it)
        QE_CHECK_AE(mSuites.path_suiteP->LineTo(path, it->x, it->y));
    StrokePath(pen, path);
    temporary.Release();
}

void GraphicsAE::FillRect(const Rect& rect, const Brush& brush) const
{
    const DRAWBOT_BrushRef drawbotBrush = ToBrushAE(brush).mBrush;
    const DRAWBOT_RectF32 drawbotRect = ToDrawbot(rect);
    TemporaryPath temporary(mSuites, mSupplier);
    DRAWBOT_PathRef path = temporary.Get();
    // The rectangle goes in as position and size, not as two corners.
    QE_CHECK_AE(mSuites.path_suiteP->AddRect(path, &drawbotRect));
    QE_CHECK_AE(mSuites.surface_suiteP->FillPath(
        mSurface, drawbotBrush, path, kDRAWBOT_FillType_Default));
    temporary.Release();
}

void GraphicsAE::DrawRect(const Rect& rect, const Pen& pen) const
{
    ToPenAE(pen);
    const DRAWBOT_RectF32 drawbotRect = ToDrawbot(rect);
    TemporaryPath temporary(mSuites, mSupplier);
    DRAWBOT_PathRef path = temporary.Get();
    QE_CHECK_AE(mSuites.path_suiteP->AddRect(path, &drawbotRect));
    StrokePath(pen, path);
    temporary.Release();
}

// The path belongs to the polygon, so it is neither copied nor released here and can be used
// again. Under the even-odd rule an area enclosed twice by a self-crossing outline stays unfilled.
void GraphicsAE::FillPolygon(const Polygon& polygon, const Brush& brush) const
{
    const DRAWBOT_BrushRef drawbotBrush = ToBrushAE(brush).mBrush;
    const DRAWBOT_PathRef drawbotPath = ToPolygonAE(polygon).mPath;
    QE_CHECK_AE(mSuites.surface_suiteP->FillPath(
        mSurface, drawbotBrush, drawbotPath, kDRAWBOT_FillType_EvenOdd));
}

void GraphicsAE::DrawPolygon(const Polygon& polygon, const Pen& pen) const
{
    const DRAWBOT_PenRef drawbotPen = ToPenAE(pen).mPen;
    const DRAWBOT_PathRef drawbotPath = ToPolygonAE(polygon).mPath;
    QE_CHECK_AE(mSuites.surface_suiteP->StrokePath(mSurface, drawbotPen, drawbotPath));
}

// Asks the host again on each call and accepts a layout only when it is both preferred and
// supported. An unsupported preference for ARGB throws instead of falling back to BGRA.
DRAWBOT_PixelLayout GraphicsAE::GetImageLayout() const
{
    A_Boolean prefersARGB = FALSE;
    QE_CHECK_AE(mSuites.supplier_suiteP->PrefersPixelLayoutARGB(mSupplier, &prefersARGB));
    if (prefersARGB) {
        A_Boolean supportsARGB = FALSE;
        QE_CHECK_AE(mSuites.supplier_suiteP->SupportsPixelLayoutARGB(
            mSupplier, &supportsARGB));
        if (!supportsARGB)
            QE_THROW(512, "Failed to draw an UI image.");
        return kDRAWBOT_PixelLayout_32ARGB_Straight;
    }
    A_Boolean prefersBGRA = FALSE;
    QE_CHECK_AE(mSuites.supplier_suiteP->PrefersPixelLayoutBGRA(
        mSupplier, &prefersBGRA));
    if (!prefersBGRA)
        QE_THROW(512, "Failed to draw an UI image.");
    A_Boolean supportsBGRA = FALSE;
    QE_CHECK_AE(mSuites.supplier_suiteP->SupportsPixelLayoutBGRA(
        mSupplier, &supportsBGRA));
    if (!supportsBGRA)
        QE_THROW(512, "Failed to draw an UI image.");
    return kDRAWBOT_PixelLayout_32BGRA_Straight;
}

// Paints one colour per pixel column, the same in each row. The caller must supply at least as
// many colours as the truncated width: a rectangle 100.7 wide reads colors[0] to colors[99].
void GraphicsAE::FillGradientRect(const Rect& rect, const Color* colors) const
{
    const int width = static_cast<int>(rect.width);
    const int height = static_cast<int>(rect.height);
    // Sizes are truncated, so a rectangle 0.9 high counts as 0 and draws nothing. This also keeps
    // the sizes below from being zero or negative.
    if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height <= 0)
        return;
    const DRAWBOT_PixelLayout pl = GetImageLayout();
    const bool argb = pl == kDRAWBOT_PixelLayout_32ARGB_Straight;
    // Channels outside [0, 1] (gradient keys are not limited) stop at the ends instead of wrapping
    // around in the byte.
    const auto byte = [](float channel) {
        // Truncates after clamping: 0.5 gives 127, 1.2 gives 255 and -0.1 gives 0.
        return static_cast<uint8_t>(static_cast<int>(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
    };
    const int rowBytes = width * 4; // four bytes a pixel
    const size_t rowSize = static_cast<size_t>(rowBytes);
    std::vector<uint8_t> pixels(rowSize * static_cast<size_t>(height));
    // Only the first row is computed. The colour's own alpha is ignored and 255 written. Red 1,
    // green 0.5, blue 0 is stored as 255, 255, 127, 0 in ARGB and as 0, 127, 255, 255 in BGRA.
    for (int i = 0; i < width; ++i) {
        const Color& c = colors[i];
        uint8_t* pixel = pixels.data() + static_cast<size_t>(i) * 4;
        if (argb) {
            pixel[0] = 255, pixel[1] = byte(c.r), pixel[2] = byte(c.g), pixel[3] = byte(c.b);
        } else {
            pixel[0] = byte(c.b), pixel[1] = byte(c.g), pixel[2] = byte(c.r), pixel[3] = 255;
        }
    }
    // Copies the finished first row down; starting at row 1 keeps the source from being copied
    // onto itself.
    for (int row = 1; row < height; ++row)
        std::copy_n(pixels.data(), rowSize, pixels.data() + rowSize * static_cast<size_t>(row));

    const DRAWBOT_Suites& suites = mSuites;
    const DRAWBOT_SupplierRef supplier = mSupplier;
    const void* data = pixels.data();
    DRAWBOT_ImageRef mImage = nullptr;
    QE_CHECK_AE(suites.supplier_suiteP->NewImageFromBuffer(
        supplier, width, height, rowBytes, pl, data, &mImage));
    // Covers a failing DrawImage. It is declared after the pixel buffer and so destroyed before
    // it, which means the buffer outlives the image on each way out.
    struct ImageReleaser {
        const DRAWBOT_Suites& suites;
        DRAWBOT_ImageRef image;
        ~ImageReleaser()
        {
            if (image != nullptr)
                ReleaseObjectQuietly(&suites, image);
        }
    } releaser{suites, mImage};
    const DRAWBOT_ImageRef gradientImage = mImage;
    const DRAWBOT_PointF32 origin{rect.x, rect.y};
    QE_CHECK_AE(mSuites.surface_suiteP->DrawImage(mSurface, gradientImage, &origin, 1.f));
    // Cleared first, so that a failing release below throws without the releaser trying the same
    // image again.
    releaser.image = nullptr;
    QE_CHECK_AE(suites.supplier_suiteP->ReleaseObject(gradientImage));
}

} // namespace qe::ui
