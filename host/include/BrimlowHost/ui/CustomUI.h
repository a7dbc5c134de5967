#pragma once

#include "BrimlowHost/project/CustomValues.h"
#include "BrimlowHost/ui/Canvas.h"
#include "BrimlowHost/render/EffectRunner.h"

#include "ae/EffectExtras.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brimlow::host {

// One mouse event as the user makes it, in the window's pixels.
struct MouseEvent {
    enum class Kind { Click, Drag, Release, Move, Leave };
    Kind kind = Kind::Click;
    int x = 0;
    int y = 0;
    int clicks = 1;           // 2 for a double click
    PF_Modifiers modifiers = PF_Mod_NONE;
};

// A value the effect changed during an event, as the host shows it.
struct ParameterChange {
    PF_ParamIndex index = 0;
    std::string name;
    std::string value;
};

// A window of the host that shows an effect instance's custom UI: a context of its own (new- and
// close-context events), draw events into a canvas, the mouse routed as the host routes it (a
// click that asks for dragging captures the following drags; moving between controls sends the
// left one a mouse-exited event). Values the effect changes are taken back, written to their
// streams and kept as one undo step per event, the last kUndoSteps of them, as a host keeps a
// history of so many steps: a long session's steps do not take ever more memory. A custom value is
// kept, and compared with what an event made of it, as a copy the effect makes and compares, so that
// an event costs no printing of values it did not change.
class CustomUIWindow {
public:
    static constexpr size_t kUndoSteps = 100;

    CustomUIWindow(EffectRunner& runner, EffectInstance& instance, PF_WindowType type);
    virtual ~CustomUIWindow();
    CustomUIWindow(const CustomUIWindow&) = delete;
    CustomUIWindow& operator=(const CustomUIWindow&) = delete;

    // Draws everything the window shows into a new canvas.
    virtual std::unique_ptr<Canvas> Draw() = 0;
    // The changes of one mouse event; an event that reaches no custom UI changes nothing.
    std::vector<ParameterChange> Mouse(const MouseEvent& event);
    // Restores the values before the last event that changed any; returns them (none: nothing to undo).
    std::vector<ParameterChange> Undo();

    // The text of a parameter's value as the host shows it (a custom value in its printed form).
    std::string PrintValue(PF_ParamIndex index);
    PF_ContextH GetContext() { return &mContextPointer; }
    // The out flags of the last event.
    PF_EventOutFlags GetLastOutFlags() const { return mLastOutFlags; }

protected:
    // Where in the window an event lands: fills the event's window fields; false when no custom
    // UI lies there.
    virtual bool Locate(int x, int y, PF_EventExtra& extra) = 0;
    // Sends one event of this context; a draw paints into the canvas.
    CallResult Send(PF_EventExtra& extra, Canvas* canvas = nullptr);
    EffectRunner& mRunner;
    EffectInstance& mInstance;

private:
    // A value as it was before an event: its record and, for a custom value, a copy the effect made
    // of it (the record's handle is the instance's own).
    struct SavedValue {
        PF_ParamIndex index;
        PF_ParamDef value;
        OwnedCustomValue custom;
    };
    std::vector<SavedValue> SaveValues();
    void Restore(SavedValue& saved);
    bool Differs(const SavedValue& saved);
    std::vector<ParameterChange> Describe(const std::vector<PF_ParamIndex>& indexes);
    CallResult SendMouse(PF_EventType type, const MouseEvent& event, const PF_EventExtra& where);

    PF_Context mContext{};
    PF_Context* mContextPointer = &mContext;
    PF_EventOutFlags mLastOutFlags = PF_EO_NONE;
    std::optional<PF_EventExtra> mCapture; // the control that asked for the drags of a gesture
    std::optional<PF_EventExtra> mHover;   // the control the mouse is over
    std::deque<std::vector<SavedValue>> mUndo; // the last kUndoSteps steps, the latest last
};

// The effect-control panel: every visible custom control of the instance, each below a title row
// of its own, stacked from the top.
class EffectControlsPanel final : public CustomUIWindow {
public:
    static constexpr int kTitleHeight = 18;
    static constexpr int kMargin = 4;

    EffectControlsPanel(EffectRunner& runner, EffectInstance& instance);

    std::unique_ptr<Canvas> Draw() override;
    // Shows only these parameters, as if the panel were scrolled to them with the others' groups
    // closed; empty: every visible custom control.
    void ShowOnly(std::vector<PF_ParamIndex> indexes) { mShown = std::move(indexes); }

    struct Control {
        PF_ParamIndex index;
        PF_LRect title;
        PF_LRect frame;
    };
    // The visible custom controls and their places, in parameter order.
    std::vector<Control> Layout() const;

protected:
    bool Locate(int x, int y, PF_EventExtra& extra) override;

private:
    std::vector<PF_ParamIndex> mShown;
};

// The composition window at a zoom: the effect's overlay over a frame of the composition's size
// times the zoom. Frame coordinates are composition pixels times the zoom.
class CompositionView final : public CustomUIWindow {
public:
    CompositionView(EffectRunner& runner, EffectInstance& instance, int width, int height, double zoom);

    std::unique_ptr<Canvas> Draw() override;
    double GetZoom() const { return mZoom; }
    // The window's size: the composition's times the zoom, to the nearest pixel.
    static int Zoomed(int pixels, double zoom) { return static_cast<int>(pixels * zoom + 0.5); }
    int Width() const { return Zoomed(mWidth, mZoom); }
    int Height() const { return Zoomed(mHeight, mZoom); }

protected:
    bool Locate(int x, int y, PF_EventExtra& extra) override;

private:
    static PF_Err SourceToFrame(void* refcon, PF_FixedPoint* point);
    static PF_Err FrameToSource(void* refcon, PF_FixedPoint* point);

    int mWidth;
    int mHeight;
    double mZoom;
};

} // namespace brimlow::host
