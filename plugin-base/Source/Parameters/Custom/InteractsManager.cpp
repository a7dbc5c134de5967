/*
 * Passes drawing and mouse events on to a list of interacts, giving each its own info taken from
 * the same index of a parallel vector. Drawing runs from first to last, so later interacts paint
 * over earlier ones, while events run from last to first, so that the one on top is asked before
 * those beneath. A click that starts a drag leaves the interact's index in mDragIndex, and the
 * drag events that follow go straight to that one. OverlayComponentsManager uses the same loops
 * but gives the interacts stacked rows as frames.
 */
#include "PluginBase/Parameters/Custom/InteractsManager.h"

#include "PluginBase/Parameters/ParametersManagerBase.h"

#include <algorithm>

namespace qe {

InteractsManager::InteractsManager(const ParametersManagerBase& parameters) : mParameters(parameters)
{
}

// Appends without clearing, so a second call would add the same interacts again. The factories'
// interacts come first, which puts the parameters' editors above them in drawing and ahead of them
// for events.
void InteractsManager::CreateInteracts(Mode mode)
{
    for (const ParametersManagerBase::InteractFactory& factory : mParameters.GetInteractFactories())
        mInteracts.push_back(factory());
    if (mode == Mode::OverlaysOnly)
        return;
    for (const ParameterDescription& description : mParameters.GetDescriptions())
        if (description.mInteractInfo && description.mInteractInfo->mCreateEditor)
            mInteracts.push_back(description.mInteractInfo->mCreateInteract(description.mDescriptionIndex));
}

// Returns one copy of the info per interact; Draw relies on entry i belonging to mInteracts[i].
std::vector<InteractBase::CommonInfo> InteractsManager::GetCommonInfos(const ParameterCurrentValueGetter&,
                                                                       const CommonInfo& info) const
{
    return std::vector<CommonInfo>(mInteracts.size(), info);
}

std::vector<InteractBase::InputInfo> InteractsManager::GetInputInfos(const ParameterCurrentValueGetter&,
                                                                     const InputInfo& info) const
{
    return std::vector<InputInfo>(mInteracts.size(), info);
}

bool InteractsManager::Draw(const ParameterCurrentValueGetter& getter, const CommonInfo& info,
                            const ui::Graphics& graphics)
{
    const std::vector<CommonInfo> infos = GetCommonInfos(getter, info);
    bool drew = false;
    // The call to Draw stands left of the || on purpose: the other way round, the first interact
    // that drew would keep the later ones from being called.
    for (size_t i = 0; i < mInteracts.size(); ++i)
        if (mInteracts[i]->IsVisible(infos[i].mContextType, getter))
            drew = mInteracts[i]->Draw(getter, infos[i], graphics) || drew;
    return drew;
}

// Offers the event to the interacts from the last to the first, skipping the invisible ones, until
// one handles it. Changed and start-drag collect over every interact asked.
template <class Call>
InteractBase::MouseResult InteractsManager::WalkFromLast(const ParameterCurrentValueGetter& getter,
                                                         const InputInfo& info, Call&& call)
{
    // The infos are made once before the walk, so frames do not shift when an interact changes a
    // value halfway through the event.
    const std::vector<InputInfo> infos = GetInputInfos(getter, info);
    MouseResult result;
    // Counts an unsigned index down without wrapping: three interacts give 2, 1, 0, and an empty
    // list gives no round at all.
    for (size_t i = mInteracts.size(); i-- > 0;) {
        if (!mInteracts[i]->IsVisible(infos[i].mContextType, getter))
            continue;
        const MouseResult answer = call(*mInteracts[i], infos[i]);
        // An interact can ask for a drag without handling the event; if several do, the one asked
        // last, with the lowest index, gets it.
        if (answer.mStartDrag) {
            mDragIndex = static_cast<int32_t>(i);
            result.mStartDrag = true;
        }
        result.mChanged = result.mChanged || answer.mChanged;
        if (answer.mHandled) {
            result.mHandled = true;
            break;
        }
    }
    return result;
}

InteractBase::MouseResult InteractsManager::MouseClick(const ParameterCurrentValueGetter& getter,
                                                       const ParameterValueSetter& setter, const InputInfo& info,
                                                       int32_t clicks)
{
    return WalkFromLast(getter, info, [&](InteractBase& interact, const InputInfo& own) {
        return interact.MouseClick(getter, setter, own, clicks);
    });
}

InteractBase::MouseResult InteractsManager::MouseMove(const ParameterCurrentValueGetter& getter,
                                                      const ParameterValueSetter& setter, const InputInfo& info)
{
    // The start flag is cleared inside the call, before WalkFromLast looks at it, so that moving
    // the mouse cannot overwrite mDragIndex.
    MouseResult result = WalkFromLast(getter, info, [&](InteractBase& interact, const InputInfo& own) {
        MouseResult answer = interact.MouseMove(getter, setter, own);
        answer.mStartDrag = false;
        return answer;
    });
    return result;
}

InteractBase::MouseResult InteractsManager::MouseLeave(const ParameterCurrentValueGetter& getter,
                                                       const ParameterValueSetter& setter, const InputInfo& info)
{
    return WalkFromLast(getter, info, [&](InteractBase& interact, const InputInfo& own) {
        MouseResult answer = interact.MouseLeave(getter, setter, own);
        answer.mStartDrag = false;
        return answer;
    });
}

// Goes to the interact stored by the click without looking at the mouse position, so a drag
// continues outside the interact's frame. An index outside the list gives an empty result.
InteractBase::MouseResult InteractsManager::MouseDrag(const ParameterCurrentValueGetter& getter,
                                                      const ParameterValueSetter& setter, const InputInfo& info)
{
    if (mDragIndex < 0 || mDragIndex >= static_cast<int32_t>(mInteracts.size()))
        return {};
    const InputInfo own = GetInputInfos(getter, info)[mDragIndex];
    InteractBase& interact = *mInteracts[mDragIndex];
    // An interact hidden during its drag gets no events, but mDragIndex is kept, so the drag
    // resumes if it becomes visible again.
    if (!interact.IsVisible(own.mContextType, getter))
        return {};
    return interact.MouseDrag(getter, setter, own);
}

std::vector<int32_t> InteractsManager::GetMasterDescriptionIndexes() const
{
    std::vector<int32_t> indexes;
    for (const auto& interact : mInteracts) {
        const std::vector<int32_t> own = interact->GetMasterDescriptionIndexes();
        indexes.insert(indexes.end(), own.begin(), own.end());
    }
    return indexes;
}

// Fills mInteracts and mHeights side by side, and Stack reads both with one index, so whatever
// adds an interact must add its height too. The widest interact sets the width of every row.
OverlayComponentsManager::OverlayComponentsManager(const ParametersManagerBase& parameters)
    : InteractsManager(parameters)
{
    for (const ParameterDescription& description : parameters.GetDescriptions()) {
        if (!description.mInteractInfo)
            continue;
        mWidth = std::max(mWidth, description.mInteractInfo->mWidth);
        mInteracts.push_back(description.mInteractInfo->mCreateInteract(description.mDescriptionIndex));
        mHeights.push_back(description.mInteractInfo->mHeight);
    }
}

template <class Info>
std::vector<Info> OverlayComponentsManager::Stack(const ParameterCurrentValueGetter& getter, const Info& info) const
{
    std::vector<Info> infos(mInteracts.size(), info);
    float y = 0.0f;
    for (size_t i = 0; i < mInteracts.size(); ++i) {
        // A hidden interact keeps its entry, with height zero, so that indexes still match
        // mInteracts. With heights 20, 30 and 40 and the middle one hidden, the rows start at 0,
        // 20 and 20. Visibility is asked for ControlArea because that is the context the info gets
        // below.
        const float height =
            mInteracts[i]->IsVisible(ContextType::ControlArea, getter) ? static_cast<float>(mHeights[i]) : 0.0f;
        infos[i].mContextType = ContextType::ControlArea;
        infos[i].mFrame = {0.0f, y, static_cast<float>(mWidth), height};
        y += height;
    }
    return infos;
}

std::vector<InteractBase::CommonInfo> OverlayComponentsManager::GetCommonInfos(const ParameterCurrentValueGetter& getter,
                                                                               const CommonInfo& info) const
{
    return Stack(getter, info);
}

std::vector<InteractBase::InputInfo> OverlayComponentsManager::GetInputInfos(const ParameterCurrentValueGetter& getter,
                                                                             const InputInfo& info) const
{
    return Stack(getter, info);
}

} // namespace qe
