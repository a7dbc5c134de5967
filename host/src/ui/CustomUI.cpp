/*
 * Hosts an effect's custom interface: it opens a context with the effect, sends it draw and mouse
 * events, and keeps undo steps for the values they change. Every event passes through Send. Mouse
 * saves all values, asks the derived window's Locate what lies under the pointer, sends the events
 * and compares the values afterwards. EffectControlsPanel stacks the controls in a column, while
 * CompositionView treats the whole zoomed frame as one place.
 */
#include "BrimlowHost/ui/CustomUI.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/Host.h"
#include "BrimlowHost/PrintableText.h"
#include "BrimlowHost/project/ParameterText.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace brimlow::host {
namespace {

constexpr A_u_long kContextMagic = 0x43545854; // 'CTXT'

// Right and bottom edges are excluded, so rectangles that touch never both claim a pixel: 0 to 10
// holds 0 and 9 but not 10.
bool Contains(const PF_LRect& rect, int x, int y)
{
    return rect.left <= x && x < rect.right && rect.top <= y && y < rect.bottom;
}

// The panel's background, from the theme as the App suite gives it.
const DRAWBOT_ColorRGBA kPanelBackground{0x28 / 255.0f, 0x28 / 255.0f, 0x28 / 255.0f, 1.0f};
const DRAWBOT_ColorRGBA kTitleBackground{0x30 / 255.0f, 0x30 / 255.0f, 0x30 / 255.0f, 1.0f};
const DRAWBOT_ColorRGBA kViewerBackground{0.0f, 0.0f, 0.0f, 1.0f};

// An event the effect failed ends what the window was asked to do: a shortage as the host's own, any
// other failure with the effect's answer.
void RequireHandled(const CallResult& result)
{
    if (result.error == PF_Err_NONE)
        return;
    if (result.IsShortOfMemory())
        throw OutOfMemory("there is not enough memory to handle the event");
    throw Error(fmt::format("the effect failed the event with error {}: {}", result.error,
                            PrintableText(result.message, std::string::npos)));
}

} // namespace

// The context gets its magic and window type before the first event, since the effect receives the
// context with it.
CustomUIWindow::CustomUIWindow(EffectRunner& runner, EffectInstance& instance, PF_WindowType type)
    : mRunner(runner), mInstance(instance)
{
    mContext.magic = kContextMagic;
    mContext.w_type = type;
    PF_EventExtra extra{};
    extra.e_type = PF_Event_NEW_CONTEXT;
    Send(extra);
}

// Sends one last event, so the runner and the instance must still be alive when the window goes.
// The derived part is already destroyed by now, so this must not depend on Locate.
CustomUIWindow::~CustomUIWindow()
{
    PF_EventExtra extra{};
    extra.e_type = PF_Event_CLOSE_CONTEXT;
    Send(extra);
}

// The effect writes its answers into the caller's extra, which is how SendMouse sees a request for
// drags. The out flags are cleared first, so what GetLastOutFlags reports comes from this event
// alone.
CallResult CustomUIWindow::Send(PF_EventExtra& extra, Canvas* canvas)
{
    extra.contextH = GetContext();
    extra.evt_out_flags = PF_EO_NONE;
    CallResult result = mRunner.Event(mInstance, extra, nullptr, canvas);
    mLastOutFlags = extra.evt_out_flags;
    return result;
}

std::string CustomUIWindow::PrintValue(PF_ParamIndex index)
{
    return FormatParameterValue(mRunner, mInstance.values.at(static_cast<size_t>(index)));
}

// Entry i holds value i, which lets Mouse look entries up by parameter index. Arbitrary data sits
// behind a handle, so copying the struct would share it with the live value; it gets a copy of its
// own.
std::vector<CustomUIWindow::SavedValue> CustomUIWindow::SaveValues()
{
    std::vector<SavedValue> saved;
    saved.reserve(mInstance.values.size());
    for (size_t i = 0; i < mInstance.values.size(); ++i) {
        const PF_ParamDef& value = mInstance.values[i];
        SavedValue& entry = saved.emplace_back(SavedValue{static_cast<PF_ParamIndex>(i), value, {}});
        if (value.param_type == PF_Param_ARBITRARY_DATA) {
            const CustomValues custom(mRunner, value);
            entry.custom = OwnedCustomValue(custom, custom.Copy(value.u.arb_d.value));
        }
    }
    return saved;
}

// Arbitrary data is swapped with the saved handle. Other values get back only their union, leaving
// flags and name as they are, and are also written to the parameter's stream so that the two
// agree.
void CustomUIWindow::Restore(SavedValue& saved)
{
    PF_ParamDef& value = mInstance.values.at(static_cast<size_t>(saved.index));
    if (value.param_type == PF_Param_ARBITRARY_DATA) {
        // The value replaced goes with the saved step, freed with it: nothing to fail here.
        value.u.arb_d.value = saved.custom.Exchange(value.u.arb_d.value);
        return;
    }
    value.u = saved.value.u;
    mInstance.parameterStreams.at(static_cast<size_t>(saved.index))
        ->SetValue(ParameterToStreamValue(value, mInstance.layerIds.at(static_cast<size_t>(saved.index))));
}

// Arbitrary data is compared through CustomValues. Other values are compared by their printed
// text, so two that print alike count as equal.
bool CustomUIWindow::Differs(const SavedValue& saved)
{
    const PF_ParamDef& value = mInstance.values.at(static_cast<size_t>(saved.index));
    if (value.param_type == PF_Param_ARBITRARY_DATA)
        return !CustomValues(mRunner, value).Equal(saved.custom.Get(), value.u.arb_d.value);
    return FormatParameterValue(mRunner, value) != FormatParameterValue(mRunner, saved.value);
}

// Prints the values as they are now, so it must run after they have been changed or restored.
std::vector<ParameterChange> CustomUIWindow::Describe(const std::vector<PF_ParamIndex>& indexes)
{
    std::vector<ParameterChange> changes;
    for (const PF_ParamIndex index : indexes)
        changes.push_back({index, mInstance.values.at(static_cast<size_t>(index)).name, PrintValue(index)});
    return changes;
}

// Builds the event from a located place. Cursor events fill adjust_cursor; clicks, drags and exits
// fill do_click. On a release, last_time tells the effect that the drag is over.
CallResult CustomUIWindow::SendMouse(PF_EventType type, const MouseEvent& event, const PF_EventExtra& where)
{
    PF_EventExtra extra = where;
    extra.e_type = type;
    if (type == PF_Event_ADJUST_CURSOR) {
        extra.u.adjust_cursor = {};
        extra.u.adjust_cursor.screen_point = {event.x, event.y};
        extra.u.adjust_cursor.modifiers = event.modifiers;
    } else {
        extra.u.do_click = {};
        extra.u.do_click.screen_point = {event.x, event.y};
        extra.u.do_click.num_clicks = event.clicks;
        extra.u.do_click.modifiers = event.modifiers;
        extra.u.do_click.send_drag = type == PF_Event_DRAG ? TRUE : FALSE;
        extra.u.do_click.last_time = event.kind == MouseEvent::Kind::Release ? TRUE : FALSE;
    }
    CallResult result = Send(extra);
    // send_drag went out as FALSE with a click, so TRUE here is the effect asking for drags. The
    // place is kept so that they reach this control.
    if (type == PF_Event_DO_CLICK && extra.u.do_click.send_drag)
        mCapture = where;
    return result;
}

// A click, a drag and a release reach the effect as DO_CLICK, DRAG, and DRAG with last_time, the
// last two only if the click asked for drags. Each call that changes values makes its own undo
// step, so one long drag can leave several.
std::vector<ParameterChange> CustomUIWindow::Mouse(const MouseEvent& event)
{
    // Must come before any event, since the effect changes the live values while handling it.
    std::vector<SavedValue> before = SaveValues();
    std::vector<PF_ParamIndex> changed;
    const auto send = [&](PF_EventType type, const PF_EventExtra& where) {
        const CallResult result = SendMouse(type, event, where);
        RequireHandled(result);
        changed.insert(changed.end(), result.changed.begin(), result.changed.end());
    };

    PF_EventExtra where{};
    const bool located = event.kind != MouseEvent::Kind::Leave && Locate(event.x, event.y, where);
    switch (event.kind) {
    case MouseEvent::Kind::Click:
        // A new click ends an old capture first. Otherwise a click that asks for no drags would
        // leave later ones going to the previous control.
        mCapture.reset();
        if (located)
            send(PF_Event_DO_CLICK, where);
        break;
    case MouseEvent::Kind::Drag:
    case MouseEvent::Kind::Release:
        // Drags go to the control that asked for them, wherever the mouse is.
        if (mCapture) {
            const PF_EventExtra captured = *mCapture;
            send(PF_Event_DRAG, captured);
        }
        // Cleared after the final drag was sent, as that event still needs the captured place.
        if (event.kind == MouseEvent::Kind::Release)
            mCapture.reset();
        break;
    case MouseEvent::Kind::Move:
        // Title and control of one parameter count as separate places, so moving between them
        // sends an exit too. The exit goes to the old place before the new one gets its cursor
        // event.
        if (mHover && (!located || mHover->effect_win.index != where.effect_win.index ||
                       mHover->effect_win.area != where.effect_win.area)) {
            send(PF_Event_MOUSE_EXITED, *mHover);
            mHover.reset();
        }
        if (located) {
            send(PF_Event_ADJUST_CURSOR, where);
            mHover = where;
        }
        break;
    case MouseEvent::Kind::Leave:
        if (mHover)
            send(PF_Event_MOUSE_EXITED, *mHover);
        mHover.reset();
        break;
    }

    // One call can send two events, and both may report the same parameter. Duplicates must go
    // because each saved value is moved out of `before` just once below.
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    // A value written again as it was is no change to show or undo.
    std::erase_if(changed, [&](PF_ParamIndex index) { return !Differs(before.at(static_cast<size_t>(index))); });
    if (changed.empty())
        return {};
    std::vector<SavedValue> step;
    for (const PF_ParamIndex index : changed) {
        step.push_back(std::move(before.at(static_cast<size_t>(index))));
        // Arbitrary data has no stream update here, just as in Restore.
        PF_ParamDef& value = mInstance.values.at(static_cast<size_t>(index));
        if (value.param_type != PF_Param_ARBITRARY_DATA)
            mInstance.parameterStreams.at(static_cast<size_t>(index))
                ->SetValue(ParameterToStreamValue(value, mInstance.layerIds.at(static_cast<size_t>(index))));
    }
    mUndo.push_back(std::move(step));
    // Beyond kUndoSteps the oldest step is dropped, along with the custom values it owns.
    if (mUndo.size() > kUndoSteps)
        mUndo.pop_front();
    return Describe(changed);
}

// Takes back the newest step and reports the values it restored; with no step left it reports
// nothing. The step is removed for good, so there is no redo. It dies at the end of this call,
// taking the replaced custom values with it.
std::vector<ParameterChange> CustomUIWindow::Undo()
{
    if (mUndo.empty())
        return {};
    std::vector<SavedValue> step = std::move(mUndo.back());
    mUndo.pop_back();
    std::vector<PF_ParamIndex> indexes;
    for (SavedValue& saved : step) {
        Restore(saved);
        indexes.push_back(saved.index);
    }
    return Describe(indexes);
}

EffectControlsPanel::EffectControlsPanel(EffectRunner& runner, EffectInstance& instance)
    : CustomUIWindow(runner, instance, PF_Window_EFFECT)
{
}

// Stacks title and frame of each visible custom control. With frames 100 and 50 high, the first
// ends at kTitleHeight + 100, and the second title starts kMargin below that. Draw and Locate both
// call this, so what is drawn and what is hit agree. The list is empty if the effect registered no
// interface for this window.
std::vector<EffectControlsPanel::Control> EffectControlsPanel::Layout() const
{
    std::vector<Control> controls;
    const PF_CustomUIInfo* registered = mRunner.GetCustomUI();
    if (registered == nullptr || (registered->events & PF_CustomEFlag_EFFECT) == 0)
        return controls;
    int top = 0;
    for (size_t i = 0; i < mInstance.values.size(); ++i) {
        const PF_ParamDef& value = mInstance.values[i];
        if ((value.ui_flags & PF_PUI_CONTROL) == 0 || (value.ui_flags & PF_PUI_INVISIBLE) != 0)
            continue;
        // An empty mShown means that every control is shown.
        if (!mShown.empty() && std::find(mShown.begin(), mShown.end(), static_cast<PF_ParamIndex>(i)) == mShown.end())
            continue;
        Control control{static_cast<PF_ParamIndex>(i), {}, {}};
        control.title = {0, top, kMargin + value.ui_width, top + kTitleHeight};
        control.frame = {kMargin, top + kTitleHeight, kMargin + value.ui_width, top + kTitleHeight + value.ui_height};
        top = control.frame.bottom + kMargin;
        controls.push_back(control);
    }
    return controls;
}

std::unique_ptr<Canvas> EffectControlsPanel::Draw()
{
    const std::vector<Control> controls = Layout();
    // Starts at 1 so that a panel without controls still gets a valid canvas of 1 x 1.
    int width = 1;
    int height = 1;
    for (const Control& control : controls) {
        width = std::max<int>(width, control.frame.right + kMargin);
        height = std::max<int>(height, control.frame.bottom + kMargin);
    }
    auto canvas = std::make_unique<Canvas>(width, height, kPanelBackground);
    for (const Control& control : controls) {
        // The host draws a title row itself unless the effect handles the title's draw event.
        PF_EventExtra title{};
        title.e_type = PF_Event_DRAW;
        title.effect_win = {control.index, PF_EA_PARAM_TITLE, control.frame, control.title, 0};
        Send(title, canvas.get());
        // Must be read before the next Send, which overwrites the flags.
        if ((GetLastOutFlags() & PF_EO_HANDLED_EVENT) == 0) {
            // The bar leaves a pixel free above and below: a title from 0 to 20 is filled from 1
            // to 19.
            const PF_LRect& t = control.title;
            canvas->Fill({{PathElement::Kind::Rect,
                           {float(t.left), float(t.top + 1), float(t.right - t.left), float(t.bottom - t.top - 2)}}},
                         kTitleBackground, kDRAWBOT_FillType_Default);
        }
        PF_EventExtra draw{};
        draw.e_type = PF_Event_DRAW;
        draw.effect_win = {control.index, PF_EA_CONTROL, control.frame, control.title, 0};
        Send(draw, canvas.get());
    }
    return canvas;
}

// Returns the first control whose title or frame holds the point. The gaps between controls belong
// to none, and there `extra` stays untouched.
bool EffectControlsPanel::Locate(int x, int y, PF_EventExtra& extra)
{
    for (const Control& control : Layout()) {
        const bool inTitle = Contains(control.title, x, y);
        if (!inTitle && !Contains(control.frame, x, y))
            continue;
        extra.effect_win = {control.index, inTitle ? PF_EA_PARAM_TITLE : PF_EA_CONTROL, control.frame, control.title, 0};
        return true;
    }
    return false;
}

CompositionView::CompositionView(EffectRunner& runner, EffectInstance& instance, int width, int height, double zoom)
    : CustomUIWindow(runner, instance, PF_Window_COMP), mWidth(width), mHeight(height), mZoom(zoom)
{
}

// Scaling works on the raw 16.16 number, as the factor applies to whole and fraction alike: at
// zoom 0.5, 10.0 is 655360 and becomes 327680, or 5.0. The refcon is the view that Locate put
// there.
PF_Err CompositionView::SourceToFrame(void* refcon, PF_FixedPoint* point)
{
    if (refcon == nullptr || point == nullptr)
        return PF_Err_BAD_CALLBACK_PARAM;
    const double zoom = static_cast<const CompositionView*>(refcon)->mZoom;
    point->x = static_cast<PF_Fixed>(std::lround(point->x * zoom));
    point->y = static_cast<PF_Fixed>(std::lround(point->y * zoom));
    return PF_Err_NONE;
}

// The inverse of SourceToFrame, up to rounding. It divides by the zoom, which therefore must not
// be 0.
PF_Err CompositionView::FrameToSource(void* refcon, PF_FixedPoint* point)
{
    if (refcon == nullptr || point == nullptr)
        return PF_Err_BAD_CALLBACK_PARAM;
    const double zoom = static_cast<const CompositionView*>(refcon)->mZoom;
    point->x = static_cast<PF_Fixed>(std::lround(point->x / zoom));
    point->y = static_cast<PF_Fixed>(std::lround(point->y / zoom));
    return PF_Err_NONE;
}

// Leaves effect_win alone, so all points of the frame compare as the same place in Mouse, and an
// exit is sent only when the pointer leaves the frame.
bool CompositionView::Locate(int x, int y, PF_EventExtra& extra)
{
    const PF_CustomUIInfo* registered = mRunner.GetCustomUI();
    if (registered == nullptr || (registered->events & PF_CustomEFlag_COMP) == 0)
        return false;
    // mHover and mCapture keep copies of this pointer, so the view must not move in memory while
    // it is in use.
    extra.cbs = {this, &SourceToFrame, &FrameToSource};
    return 0 <= x && x < Width() && 0 <= y && y < Height();
}

std::unique_ptr<Canvas> CompositionView::Draw()
{
    auto canvas = std::make_unique<Canvas>(Width(), Height(), kViewerBackground);
    PF_EventExtra draw{};
    // Position 0, 0 serves to test for a registered interface and to fill in the callbacks.
    // Without one, the plain background is the whole picture.
    if (!Locate(0, 0, draw))
        return canvas;
    draw.e_type = PF_Event_DRAW;
    Send(draw, canvas.get());
    return canvas;
}

} // namespace brimlow::host
