/*
 * Turns the host's custom UI events into calls on InteractBase objects. Each UI context keeps a
 * ContextRecord, whose address is in its first plugin_state slot: the new-context event creates it
 * and the close-context event destroys it. In between, HandleUIEvent looks the record up, gathers
 * parameter access and pointer data, and lets GetInteract find or create the object that reacts.
 * The object's answer decides whether the host is told that the event was handled.
 */
#include "PluginBase/Parameters/Custom/AE/InteractEventsAE.h"

#include "PluginBase/AE/CheckAE.h"
#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/Handle.h"
#include "PluginBase/Parameters/AE/ParameterValueAccessAE.h"
#include "PluginBase/Parameters/Custom/AE/GraphicsAE.h"
#include "PluginBase/Parameters/Custom/InteractsManager.h"
#include "PluginBase/Parameters/ParametersManagerBase.h"
#include "PluginBase/Parameters/SpatialValues.h"

#include <new>

namespace qe {
namespace {

using ContextRecord = InteractEventsAE::ContextRecord;

PF_Context& Context(const PF_EventExtra& extra)
{
    return **extra.contextH;
}

// Null once CloseContext has cleared the slot, so callers have to test the result.
ContextRecord* GetRecord(const PF_EventExtra& extra)
{
    return reinterpret_cast<ContextRecord*>(Context(extra).plugin_state[0]);
}

void NewContext(PF_EventExtra& extra)
{
    // Allocation and construction are separate here, and CloseContext matches them with a
    // destructor call and Free; a plain delete would not fit.
    void* block = Malloc(sizeof(ContextRecord));
    auto* record = new (block) ContextRecord();
    record->mParameterInteracts.max_load_factor(1.0f);
    Context(extra).plugin_state[0] = reinterpret_cast<A_intptr_t>(record);
}

void CloseContext(PF_EventExtra& extra)
{
    ContextRecord* record = GetRecord(extra);
    // The slot is cleared before anything is destroyed, so no later lookup can find a record that
    // is being torn down.
    Context(extra).plugin_state[0] = 0;
    if (record == nullptr)
        return;
    // The interacts are destroyed while the record is still whole, those of the window before
    // those of the parameters.
    record->mWindowInteracts.reset();
    record->mParameterInteracts.clear();
    record->~ContextRecord();
    Free(record);
}

// Turns edges into position and size: left 10, top 20, right 110, bottom 50 gives 10, 20, 100, 30.
glm::vec4 ToFrame(const PF_UnionableRect& rect)
{
    return {static_cast<float>(rect.left), static_cast<float>(rect.top), static_cast<float>(rect.right - rect.left),
            static_cast<float>(rect.bottom - rect.top)};
}

bool IsMouseOrDraw(PF_EventType type)
{
    return type == PF_Event_DO_CLICK || type == PF_Event_DRAG || type == PF_Event_DRAW ||
           type == PF_Event_ADJUST_CURSOR || type == PF_Event_MOUSE_EXITED;
}

} // namespace

// Each key has its own flag, so combinations add up; other modifier bits are dropped.
int32_t InteractEventsAE::MapModifiers(PF_Modifiers modifiers)
{
    int32_t flags = 0;
    if ((modifiers & PF_Mod_CMD_CTRL_KEY) != 0)
        flags |= InteractBase::Command;
    if ((modifiers & PF_Mod_SHIFT_KEY) != 0)
        flags |= InteractBase::Shift;
    if ((modifiers & PF_Mod_OPT_ALT_KEY) != 0)
        flags |= InteractBase::Option;
    return flags;
}

InteractBase::CommonInfo InteractEventsAE::InitCommonInfo(const PF_EventExtra& extra)
{
    InteractBase::CommonInfo info;
    const PF_WindowType window = Context(extra).w_type;
    if (window == PF_Window_COMP || window == PF_Window_LAYER) {
        // The view scale: the source point (1, 1) as the window shows it.
        info.mContextType = InteractBase::ContextType::Window;
        // Coordinates are 16.16 fixed point, where 0x10000 is 1. The host converts the point in
        // place, so a returned 0x8000 becomes a scale of 0.5.
        PF_FixedPoint scale{0x10000, 0x10000};
        QE_CHECK_AE(extra.cbs.source_to_frame(extra.cbs.refcon, &scale));
        info.mScale = {static_cast<float>(scale.x / 65536.0), static_cast<float>(scale.y / 65536.0)};
        return info;
    }
    switch (extra.effect_win.area) {
    case PF_EA_PARAM_TITLE:
        info.mContextType = InteractBase::ContextType::TitleArea;
        info.mFrame = ToFrame(extra.effect_win.param_title_frame);
        break;
    case PF_EA_CONTROL:
        info.mContextType = InteractBase::ContextType::ControlArea;
        info.mFrame = ToFrame(extra.effect_win.current_frame);
        break;
    // In other areas the info keeps its initial context type and frame.
    default: break;
    }
    return info;
}

InteractBase& InteractEventsAE::GetInteract(const ParametersManagerBase& manager, ContextRecord& record,
                                            const PF_EventExtra& extra)
{
    const PF_WindowType window = Context(extra).w_type;
    if (window == PF_Window_EFFECT) {
        const int32_t key = extra.effect_win.index;
        // The lookup inserts an empty pointer for a new key. If creating the interact throws, the
        // entry stays empty and the next event tries again.
        UniquePtr<InteractBase>& interact = record.mParameterInteracts[key];
        if (!interact) {
            const ParameterDescription& description = manager.GetDescriptionByParameterIndex(key);
            // Throws when the parameter has no interact. The map is keyed by host parameter index,
            // whereas the interact is created from the description index.
            const ParameterInteractInfo& info = description.mInteractInfo.value();
            interact = info.mCreateInteract(description.mDescriptionIndex);
        }
        return *interact;
    }
    if (window == PF_Window_COMP || window == PF_Window_LAYER) {
        if (!record.mWindowInteracts) {
            auto interacts = MakeUnique<InteractsManager>(manager);
            interacts->CreateInteracts(InteractsManager::Mode::OverlaysAndEditors);
            // Stored only after its interacts were created, so a failure does not leave a
            // half-filled manager in the record. Later comp or layer events of this context reuse
            // it.
            record.mWindowInteracts = std::move(interacts);
        }
        return *record.mWindowInteracts;
    }
    QE_THROW(512, "Unexpected interact window type.");
}

void InteractEventsAE::HandleUIEvent(const ParametersManagerBase& manager, PF_ParamDef* params[],
                                     PF_EventExtra* extra)
{
    const PF_WindowType window = Context(*extra).w_type;
    // A click that arrives with send_drag set is handled as a drag, so it goes to MouseDrag and
    // does not start a second click.
    if (extra->e_type == PF_Event_DO_CLICK && extra->u.do_click.send_drag)
        extra->e_type = PF_Event_DRAG;

    // Context events come before the record lookup, because one of them creates the record and the
    // other removes it.
    if (extra->e_type == PF_Event_NEW_CONTEXT) {
        NewContext(*extra);
        extra->evt_out_flags |= PF_EO_HANDLED_EVENT;
        return;
    }
    if (extra->e_type == PF_Event_CLOSE_CONTEXT) {
        CloseContext(*extra);
        extra->evt_out_flags |= PF_EO_HANDLED_EVENT;
        return;
    }
    // Returns without the handled flag, so the host does not take these events as dealt with.
    if (!IsMouseOrDraw(extra->e_type) ||
        (window != PF_Window_COMP && window != PF_Window_LAYER && window != PF_Window_EFFECT))
        return;
    ContextRecord* record = GetRecord(*extra);
    if (record == nullptr)
        QE_THROW(512, "Custom UI event for a context without a new-context event.");

    const SpatialValues unscaled;
    const ParameterCurrentValueGetterAE getter(manager, unscaled, params);
    const ParameterValueSetterAE setter(manager, unscaled, params);
    const InteractBase::CommonInfo common = InitCommonInfo(*extra);
    InteractBase::InputInfo input;
    // Fills only the shared base part of the input; position and modifiers follow according to the
    // event.
    static_cast<InteractBase::CommonInfo&>(input) = common;
    if (extra->e_type == PF_Event_ADJUST_CURSOR) {
        input.mPosition = {static_cast<float>(extra->u.adjust_cursor.screen_point.h),
                           static_cast<float>(extra->u.adjust_cursor.screen_point.v)};
        input.mModifiers = MapModifiers(extra->u.adjust_cursor.modifiers);
    } else if (extra->e_type != PF_Event_DRAW) {
        input.mPosition = {static_cast<float>(extra->u.do_click.screen_point.h),
                           static_cast<float>(extra->u.do_click.screen_point.v)};
        input.mModifiers = MapModifiers(extra->u.do_click.modifiers);
    }

    InteractBase& interact = GetInteract(manager, *record, *extra);
    bool handled = false;
    switch (extra->e_type) {
    case PF_Event_DO_CLICK: {
        const InteractBase::MouseResult result =
            interact.MouseClick(getter, setter, input, extra->u.do_click.num_clicks);
        // Asks the host to follow this click with drag events; the flag is only ever set here, not
        // cleared.
        if (result.mStartDrag)
            extra->u.do_click.send_drag = TRUE;
        handled = result.mHandled;
        break;
    }
    case PF_Event_DRAG: handled = interact.MouseDrag(getter, setter, input).mHandled; break;
    case PF_Event_ADJUST_CURSOR: handled = interact.MouseMove(getter, setter, input).mHandled; break;
    case PF_Event_MOUSE_EXITED: handled = interact.MouseLeave(getter, setter, input).mHandled; break;
    case PF_Event_DRAW: {
        // Created only for drawing, since it acquires the host's suites. It lives to the end of
        // this case, and the suites are released there even if Draw throws.
        const ui::GraphicsAE graphics(extra);
        handled = interact.Draw(getter, common, graphics);
        break;
    }
    default: break;
    }
    // Added with an or, so other output flags already set are kept.
    if (handled)
        extra->evt_out_flags |= PF_EO_HANDLED_EVENT;
}

} // namespace qe
