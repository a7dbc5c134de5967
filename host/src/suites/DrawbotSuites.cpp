// PF Effect Custom UI Suite and the Drawbot suites: what a plug-in draws is recorded per drawing.

#include "Guarded.h"
#include "SuiteEntry.h"

#include "ae/EffectSuites.h"

#include <fmt/format.h>

namespace brimlow::host {

namespace {

// Answers a plug-in's drawing calls by recording each surface call as a line of text in its
// Drawing and, when that drawing has a canvas, painting it there too. A plug-in goes from its
// context to a drawing reference, and from that to a supplier and a surface. The supplier makes
// pens, brushes, images and paths, the path functions append elements, and the surface functions
// use the finished objects. Handles are addresses of objects, so a call finds the drawing again
// from the handle it is given and checks the object's kind before using it.
std::string Color(const DRAWBOT_ColorRGBA& color)
{
    return fmt::format("({}, {}, {}, {})", color.red, color.green, color.blue, color.alpha);
}

// The text starts with one letter for the kind, followed by as many values as that kind uses: two
// for a point, four for a rectangle, none for a close.
std::string ElementText(const PathElement& element)
{
    const auto& v = element.values;
    switch (element.kind) {
    case PathElement::Kind::MoveTo: return fmt::format("M {} {}", v[0], v[1]);
    case PathElement::Kind::LineTo: return fmt::format("L {} {}", v[0], v[1]);
    case PathElement::Kind::Rect: return fmt::format("R {} {} {} {}", v[0], v[1], v[2], v[3]);
    case PathElement::Kind::Close: return "Z";
    }
    // Reached only by a kind outside the enumerators above, which gives an empty text. The switch
    // has no default, so a compiler can warn when a new kind is left out.
    return {};
}

// Joins the elements in the order they were added: a move to (0.5, 1.5), a line to (10.5, 1.5) and
// a close give "[M 0.5 1.5, L 10.5 1.5, Z]". An empty path gives "[]".
std::string Path(const DrawbotObject& path)
{
    std::vector<std::string> elements;
    for (const PathElement& element : path.path)
        elements.push_back(ElementText(element));
    return fmt::format("[{}]", fmt::join(elements, ", "));
}

// The drawing an object belongs to and the object, when it is of the expected kind.
DrawbotObject* FindObject(Host& host, const void* handle, DrawbotObject::Kind kind, Drawing** drawing)
{
    *drawing = host.GetDrawings().FindByObject(handle);
    // The drawing is tested first because a handle that belongs to no drawing leaves nothing to
    // search.
    DrawbotObject* object = *drawing != nullptr ? (*drawing)->Find(handle) : nullptr;
    // A handle of the wrong kind, such as a brush passed as a path, gives null just like an
    // unknown one, so callers need a single test.
    return object != nullptr && object->kind == kind ? object : nullptr;
}

// Declares `drawing` and the named object in the caller's scope, so it fits once per function and
// must follow BRIMLOW_SUITE_ENTRY, which supplies `host`. The object may stay unused because
// suppliers and surfaces are often looked up only to check the handle.
#define BRIMLOW_DRAWBOT_OBJECT(kindName, variable, handle)                                                \
    Drawing* drawing = nullptr;                                                                            \
    [[maybe_unused]] DrawbotObject* variable =                                                             \
        FindObject(host, handle, DrawbotObject::Kind::kindName, &drawing);                                 \
    BRIMLOW_REQUIRE(variable != nullptr)

// The start of the chain: GetSupplier and GetSurface accept the reference that is given out here.
// A context without a drawing is refused.
PF_Err GetDrawingReference(const PF_ContextH context, DRAWBOT_DrawRef* reference)
{
    BRIMLOW_SUITE_ENTRY("PF_GetDrawingReference");
    Drawing* drawing = host.GetDrawings().Find(context);
    BRIMLOW_REQUIRE(drawing != nullptr && reference != nullptr);
    *reference = drawing->GetReference();
    return PF_Err_NONE;
}

// The handle is the address of the drawing's own supplier, from which FindObject later gets back
// to the drawing.
DRAWBOT_Err GetSupplier(DRAWBOT_DrawRef reference, DRAWBOT_SupplierRef* supplier)
{
    BRIMLOW_SUITE_ENTRY("GetSupplier");
    Drawing* drawing = host.GetDrawings().FindByReference(reference);
    BRIMLOW_REQUIRE(drawing != nullptr && supplier != nullptr);
    *supplier = reinterpret_cast<DRAWBOT_SupplierRef>(&drawing->GetSupplier());
    return A_Err_NONE;
}

// Works like GetSupplier, but the surface is what the stroke, fill, image and state calls expect;
// a supplier handle passed to them fails the kind check.
DRAWBOT_Err GetSurface(DRAWBOT_DrawRef reference, DRAWBOT_SurfaceRef* surface)
{
    BRIMLOW_SUITE_ENTRY("GetSurface");
    Drawing* drawing = host.GetDrawings().FindByReference(reference);
    BRIMLOW_REQUIRE(drawing != nullptr && surface != nullptr);
    *surface = reinterpret_cast<DRAWBOT_SurfaceRef>(&drawing->GetSurface());
    return A_Err_NONE;
}

// The pen is made by the drawing that owns the supplier, and StrokePath looks for it in the
// surface's drawing, so a pen works only within the drawing it was made for.
DRAWBOT_Err NewPen(DRAWBOT_SupplierRef supplierRef, const DRAWBOT_ColorRGBA* color, float size, DRAWBOT_PenRef* pen)
{
    BRIMLOW_SUITE_ENTRY("NewPen");
    BRIMLOW_DRAWBOT_OBJECT(Supplier, supplier, supplierRef);
    BRIMLOW_REQUIRE(color != nullptr && pen != nullptr);
    DrawbotObject* object = drawing->NewObject(DrawbotObject::Kind::Pen);
    // The colour is copied, so the plug-in's structure need not outlive the call.
    object->color = *color;
    object->size = size;
    *pen = reinterpret_cast<DRAWBOT_PenRef>(object);
    return A_Err_NONE;
}

// Differs from a pen in its kind and in having no size; FillPath accepts only this kind.
DRAWBOT_Err NewBrush(DRAWBOT_SupplierRef supplierRef, const DRAWBOT_ColorRGBA* color, DRAWBOT_BrushRef* brush)
{
    BRIMLOW_SUITE_ENTRY("NewBrush");
    BRIMLOW_DRAWBOT_OBJECT(Supplier, supplier, supplierRef);
    BRIMLOW_REQUIRE(color != nullptr && brush != nullptr);
    DrawbotObject* object = drawing->NewObject(DrawbotObject::Kind::Brush);
    object->color = *color;
    *brush = reinterpret_cast<DRAWBOT_BrushRef>(object);
    return A_Err_NONE;
}

// Keeps a copy of the plug-in's pixels, so the buffer may be freed or reused once the call
// returns.
DRAWBOT_Err NewImageFromBuffer(DRAWBOT_SupplierRef supplierRef, int width, int height, int rowBytes,
                               DRAWBOT_PixelLayout layout, const void* data, DRAWBOT_ImageRef* image)
{
    BRIMLOW_SUITE_ENTRY("NewImageFromBuffer");
    BRIMLOW_DRAWBOT_OBJECT(Supplier, supplier, supplierRef);
    // A pixel takes four bytes and rows may be padded: a width of 100 needs at least 400 bytes per
    // row, and 416 is accepted with 16 bytes of padding. The lower bound also refuses a negative
    // row size.
    BRIMLOW_REQUIRE(data != nullptr && image != nullptr && width > 0 && height > 0 && rowBytes >= width * 4);
    // These are the two layouts that SupportsBGRA and SupportsARGB answer for; DrawImage relies on
    // there being no third one.
    BRIMLOW_REQUIRE(layout == kDRAWBOT_PixelLayout_32ARGB_Straight || layout == kDRAWBOT_PixelLayout_32BGRA_Straight);
    DrawbotObject* object = drawing->NewObject(DrawbotObject::Kind::Image);
    object->width = width;
    object->height = height;
    object->rowBytes = rowBytes;
    object->layout = layout;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Copies whole rows with their padding, so the buffer must hold rowBytes * height bytes: 416 *
    // 50 is 20800. Each factor is widened before the product, since two large int values could
    // overflow when multiplied.
    object->pixels.assign(bytes, bytes + static_cast<size_t>(rowBytes) * static_cast<size_t>(height));
    *image = reinterpret_cast<DRAWBOT_ImageRef>(object);
    return A_Err_NONE;
}

// The path starts with the drawing as its owner and gets its elements through AddToPath.
DRAWBOT_Err NewPath(DRAWBOT_SupplierRef supplierRef, DRAWBOT_PathRef* path)
{
    BRIMLOW_SUITE_ENTRY("NewPath");
    BRIMLOW_DRAWBOT_OBJECT(Supplier, supplier, supplierRef);
    BRIMLOW_REQUIRE(path != nullptr);
    *path = reinterpret_cast<DRAWBOT_PathRef>(drawing->NewObject(DrawbotObject::Kind::Path));
    return A_Err_NONE;
}

// Shared body of the four layout questions. The caller works out the value, while the checks of
// the supplier and of the answer pointer are made here, under the name of the suite function that
// was called.
DRAWBOT_Err AnswerLayout(DRAWBOT_SupplierRef supplierRef, A_Boolean* answer, bool value, const char* function)
{
    BRIMLOW_SUITE_ENTRY(function);
    BRIMLOW_DRAWBOT_OBJECT(Supplier, supplier, supplierRef);
    BRIMLOW_REQUIRE(answer != nullptr);
    *answer = value ? TRUE : FALSE;
    return A_Err_NONE;
}

DRAWBOT_Err SupportsBGRA(DRAWBOT_SupplierRef supplier, A_Boolean* answer)
{
    return AnswerLayout(supplier, answer, true, "SupportsPixelLayoutBGRA");
}

// For a valid supplier this is the opposite of PrefersARGB, so exactly one of the two layouts is
// preferred.
DRAWBOT_Err PrefersBGRA(DRAWBOT_SupplierRef supplier, A_Boolean* answer)
{
    Drawing* drawing = Host::Current().GetDrawings().FindByObject(supplier);
    // An unknown supplier gives false here only to avoid using a null drawing; AnswerLayout then
    // refuses the call, and the value is not handed out.
    return AnswerLayout(supplier, answer, drawing != nullptr && drawing->PrefersBGRA(), "PrefersPixelLayoutBGRA");
}

DRAWBOT_Err SupportsARGB(DRAWBOT_SupplierRef supplier, A_Boolean* answer)
{
    return AnswerLayout(supplier, answer, true, "SupportsPixelLayoutARGB");
}

DRAWBOT_Err PrefersARGB(DRAWBOT_SupplierRef supplier, A_Boolean* answer)
{
    Drawing* drawing = Host::Current().GetDrawings().FindByObject(supplier);
    // The null test cannot be dropped in favour of negating PrefersBGRA's whole condition, as the
    // drawing has to exist before it is asked.
    return AnswerLayout(supplier, answer, drawing != nullptr && !drawing->PrefersBGRA(), "PrefersPixelLayoutARGB");
}

// Takes an object of any kind, so there is no kind check as in the other calls.
DRAWBOT_Err RetainObject(DRAWBOT_ObjectRef objectRef)
{
    BRIMLOW_SUITE_ENTRY("RetainObject");
    Drawing* drawing = host.GetDrawings().FindByObject(objectRef);
    BRIMLOW_REQUIRE(drawing != nullptr);
    // The drawing was found by this same handle, so Find is used without a second null test.
    ++drawing->Find(objectRef)->references;
    return A_Err_NONE;
}

DRAWBOT_Err ReleaseObject(DRAWBOT_ObjectRef objectRef)
{
    BRIMLOW_SUITE_ENTRY("ReleaseObject");
    Drawing* drawing = host.GetDrawings().FindByObject(objectRef);
    // Release runs only when the drawing was found, and its false answer makes the call fail as an
    // unknown handle does.
    BRIMLOW_REQUIRE(drawing != nullptr && drawing->Release(objectRef));
    return A_Err_NONE;
}

DRAWBOT_Err PushStateStack(DRAWBOT_SurfaceRef surfaceRef)
{
    BRIMLOW_SUITE_ENTRY("PushStateStack");
    BRIMLOW_DRAWBOT_OBJECT(Surface, surface, surfaceRef);
    // The entry keeps its place among the drawing's operations, so the record shows which strokes
    // and fills came between a push and its pop.
    drawing->AddOperation("push state");
    return A_Err_NONE;
}

DRAWBOT_Err PopStateStack(DRAWBOT_SurfaceRef surfaceRef)
{
    BRIMLOW_SUITE_ENTRY("PopStateStack");
    BRIMLOW_DRAWBOT_OBJECT(Surface, surface, surfaceRef);
    drawing->AddOperation("pop state");
    return A_Err_NONE;
}

// Pen and path are looked up in the surface's drawing, so objects of another drawing are refused
// along with null and wrong kinds.
DRAWBOT_Err StrokePath(DRAWBOT_SurfaceRef surfaceRef, DRAWBOT_PenRef penRef, DRAWBOT_PathRef pathRef)
{
    BRIMLOW_SUITE_ENTRY("StrokePath");
    BRIMLOW_DRAWBOT_OBJECT(Surface, surface, surfaceRef);
    const DrawbotObject* pen = drawing->Find(penRef);
    const DrawbotObject* path = drawing->Find(pathRef);
    BRIMLOW_REQUIRE(pen != nullptr && pen->kind == DrawbotObject::Kind::Pen && path != nullptr &&
                    path->kind == DrawbotObject::Kind::Path);
    // The path is written out now, so elements added to it later do not change what this stroke
    // recorded.
    drawing->AddOperation(fmt::format("stroke {} pen {} {}", Path(*path), Color(pen->color), pen->size));
    // The canvas is optional: without one the call still succeeds and leaves only its text.
    if (Canvas* canvas = drawing->GetCanvas())
        canvas->Stroke(path->path, pen->color, pen->size);
    return A_Err_NONE;
}

// Follows the same steps as StrokePath, with a brush for the pen and a rule for what counts as
// inside.
DRAWBOT_Err FillPath(DRAWBOT_SurfaceRef surfaceRef, DRAWBOT_BrushRef brushRef, DRAWBOT_PathRef pathRef,
                     DRAWBOT_FillType fillType)
{
    BRIMLOW_SUITE_ENTRY("FillPath");
    BRIMLOW_DRAWBOT_OBJECT(Surface, surface, surfaceRef);
    const DrawbotObject* brush = drawing->Find(brushRef);
    const DrawbotObject* path = drawing->Find(pathRef);
    BRIMLOW_REQUIRE(brush != nullptr && brush->kind == DrawbotObject::Kind::Brush && path != nullptr &&
                    path->kind == DrawbotObject::Kind::Path);
    // Only the even-odd rule is told apart in the text and any other value reads "winding", while
    // the canvas receives the fill type as it came.
    drawing->AddOperation(fmt::format("fill {} brush {} {}", Path(*path), Color(brush->color),
                                      fillType == kDRAWBOT_FillType_EvenOdd ? "even-odd" : "winding"));
    if (Canvas* canvas = drawing->GetCanvas())
        canvas->Fill(path->path, brush->color, fillType);
    return A_Err_NONE;
}

DRAWBOT_Err DrawImage(DRAWBOT_SurfaceRef surfaceRef, DRAWBOT_ImageRef imageRef, const DRAWBOT_PointF32* origin,
                      float alpha)
{
    BRIMLOW_SUITE_ENTRY("DrawImage");
    BRIMLOW_DRAWBOT_OBJECT(Surface, surface, surfaceRef);
    const DrawbotObject* image = drawing->Find(imageRef);
    // The origin is read for both the text and the canvas, so null has to be refused before
    // either.
    BRIMLOW_REQUIRE(image != nullptr && image->kind == DrawbotObject::Kind::Image && origin != nullptr);
    // Two names are enough for the layout because NewImageFromBuffer lets in no other. The pixels
    // themselves are not part of the text.
    drawing->AddOperation(fmt::format("image {}x{} {} at ({}, {}) opacity {}", image->width, image->height,
                                      image->layout == kDRAWBOT_PixelLayout_32BGRA_Straight ? "BGRA" : "ARGB",
                                      origin->x, origin->y, alpha));
    // The row size goes along with the pixels because the stored rows may carry padding.
    if (Canvas* canvas = drawing->GetCanvas())
        canvas->DrawImage(image->pixels, image->width, image->height, image->rowBytes, image->layout, *origin, alpha);
    return A_Err_NONE;
}

// Shared end of the four path functions: checks that the handle is a path and appends the element,
// so the order of calls is the order of the outline.
DRAWBOT_Err AddToPath(DRAWBOT_PathRef pathRef, PathElement element, const char* function)
{
    BRIMLOW_SUITE_ENTRY(function);
    BRIMLOW_DRAWBOT_OBJECT(Path, path, pathRef);
    path->path.push_back(element);
    return A_Err_NONE;
}

DRAWBOT_Err MoveTo(DRAWBOT_PathRef path, float x, float y)
{
    return AddToPath(path, {PathElement::Kind::MoveTo, {x, y}}, "MoveTo");
}

DRAWBOT_Err LineTo(DRAWBOT_PathRef path, float x, float y)
{
    return AddToPath(path, {PathElement::Kind::LineTo, {x, y}}, "LineTo");
}

// Stores left, top, width and height, not the right and bottom edges: {10, 20, 30, 40} reaches to
// x 40 and y 60.
DRAWBOT_Err AddRect(DRAWBOT_PathRef path, const DRAWBOT_RectF32* rect)
{
    // Tested here because the rectangle is read to build the element, before AddToPath makes its
    // own checks.
    if (rect == nullptr)
        return A_Err_PARAMETER;
    return AddToPath(path, {PathElement::Kind::Rect, {rect->left, rect->top, rect->width, rect->height}}, "AddRect");
}

// Adds an element without values; the path stays open to further elements afterwards.
DRAWBOT_Err Close(DRAWBOT_PathRef path)
{
    return AddToPath(path, {PathElement::Kind::Close, {}}, "Close");
}

// In this and the suites below, functions fill the structure's fields by position. Pairs with the
// same signature, such as MoveTo and LineTo, would still compile if swapped, and plug-ins would
// then call the wrong one.
const PF_EffectCustomUISuite2 kCustomUISuite = GuardedSuite<PF_EffectCustomUISuite2, &GetDrawingReference>();
const DRAWBOT_DrawbotSuite1 kDrawSuite = GuardedSuite<DRAWBOT_DrawbotSuite1, &GetSupplier, &GetSurface>();
const DRAWBOT_SupplierSuite1 kSupplierSuite =
    GuardedSuite<DRAWBOT_SupplierSuite1, &NewPen, &NewBrush, &NewImageFromBuffer, &NewPath, &SupportsBGRA, &PrefersBGRA,
                 &SupportsARGB, &PrefersARGB, &RetainObject, &ReleaseObject>();
const DRAWBOT_SurfaceSuite2 kSurfaceSuite =
    GuardedSuite<DRAWBOT_SurfaceSuite2, &PushStateStack, &PopStateStack, &StrokePath, &FillPath, &DrawImage>();
const DRAWBOT_PathSuite1 kPathSuite = GuardedSuite<DRAWBOT_PathSuite1, &MoveTo, &LineTo, &AddRect, &Close>();

} // namespace

// The registry is given the addresses of constants with static storage, which stay valid until the
// program ends.
void RegisterDrawbotSuites(SuiteRegistry& registry)
{
    registry.Add(kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion2, &kCustomUISuite);
    registry.Add(kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1, &kDrawSuite);
    registry.Add(kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1, &kSupplierSuite);
    registry.Add(kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version2, &kSurfaceSuite);
    registry.Add(kDRAWBOT_PathSuite, kDRAWBOT_PathSuite_Version1, &kPathSuite);
}

} // namespace brimlow::host
