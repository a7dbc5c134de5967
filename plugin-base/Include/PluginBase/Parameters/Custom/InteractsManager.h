#pragma once

#include "PluginBase/MakeUnique.h"
#include "PluginBase/Parameters/Custom/InteractBase.h"

#include <cstdint>
#include <vector>

namespace qe {

class ParametersManagerBase;

// An interact made of interacts: the first is drawn first and receives mouse events last. Each
// gets its own drawing record; a click that asks for a drag makes its interact the target of the
// following drags.
class InteractsManager : public InteractBase {
public:
    // 0: the registered overlay interacts only; otherwise also the parameter editors whose
    // interact info asks to be made by a manager.
    enum class Mode : int32_t { OverlaysOnly = 0, OverlaysAndEditors = 1 };

    explicit InteractsManager(const ParametersManagerBase& parameters);

    // Fills the list; called once, right after construction.
    void CreateInteracts(Mode mode);

    bool Draw(const ParameterCurrentValueGetter& getter, const CommonInfo& info, const ui::Graphics& graphics) override;
    MouseResult MouseClick(const ParameterCurrentValueGetter& getter, const ParameterValueSetter& setter,
                           const InputInfo& info, int32_t clicks) override;
    MouseResult MouseMove(const ParameterCurrentValueGetter& getter, const ParameterValueSetter& setter,
                          const InputInfo& info) override;
    MouseResult MouseLeave(const ParameterCurrentValueGetter& getter, const ParameterValueSetter& setter,
                           const InputInfo& info) override;
    MouseResult MouseDrag(const ParameterCurrentValueGetter& getter, const ParameterValueSetter& setter,
                          const InputInfo& info) override;
    std::vector<int32_t> GetMasterDescriptionIndexes() const override;

    // One record per interact, in list order; these copy the given record.
    virtual std::vector<CommonInfo> GetCommonInfos(const ParameterCurrentValueGetter& getter,
                                                   const CommonInfo& info) const;
    virtual std::vector<InputInfo> GetInputInfos(const ParameterCurrentValueGetter& getter,
                                                 const InputInfo& info) const;

protected:
    const ParametersManagerBase& mParameters;
    std::vector<UniquePtr<InteractBase>> mInteracts;
    int32_t mDragIndex = -1;

private:
    template <class Call>
    MouseResult WalkFromLast(const ParameterCurrentValueGetter& getter, const InputInfo& info, Call&& call);
};

// The editors of every custom parameter stacked as one overlay, for hosts whose parameter panel
// cannot hold custom controls: each visible editor gets a control area as wide as the widest,
// below the one before it.
class OverlayComponentsManager final : public InteractsManager {
public:
    explicit OverlayComponentsManager(const ParametersManagerBase& parameters);

    std::vector<CommonInfo> GetCommonInfos(const ParameterCurrentValueGetter& getter,
                                           const CommonInfo& info) const override;
    std::vector<InputInfo> GetInputInfos(const ParameterCurrentValueGetter& getter,
                                         const InputInfo& info) const override;

private:
    template <class Info>
    std::vector<Info> Stack(const ParameterCurrentValueGetter& getter, const Info& info) const;

    int32_t mWidth = 300;
    std::vector<int32_t> mHeights;
};

} // namespace qe
