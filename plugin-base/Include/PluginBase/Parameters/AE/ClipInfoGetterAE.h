#pragma once

#include "PluginBase/DrawInfo.h"
#include "PluginBase/Parameters/ClipInfoGetter.h"
#include "PluginBase/Parameters/ClipTime.h"

#include "ae/EffectExtras.h"

namespace qe {

class ParametersManagerBase;

// Answers the effect's questions during one smart pre-render by checking layers out of the
// host: only their extent is asked for, never pixels. Every checkout of the call takes the next
// id of the caller's counter; a failed checkout leaves the counter as it was.
class ClipInfoGetterAE final : public ClipInfoGetter {
public:
    ClipInfoGetterAE(const ParametersManagerBase& manager, PF_PreRenderExtra* extra, int32_t& requestId);

    // An index outside the description list throws std::out_of_range.
    bool IsSet(int32_t descriptionIndex) const override;
    Rect GetRect(int32_t descriptionIndex) const override;
    // The effect's input always has content.
    bool IsSourceSet() const override;
    Rect GetSourceRect() const override;

private:
    PF_CheckoutResult Checkout(PF_ParamIndex index, const char* failureText) const;

    const ParametersManagerBase& mManager;
    PF_PreRenderExtra* mExtra;
    int32_t& mRequestId;
};

// The output world of one smart render: checked out once, described any number of times. The
// host releases the world when the call returns, so nothing is checked in.
class OutputDataAE {
public:
    // Both arguments are unused: the world is always the current call's output.
    void Init(int32_t, const ClipTime&);
    // Only after a successful Init.
    ImageInfo Get() const;
    void Cleanup();

private:
    PF_EffectWorld* mWorld = nullptr;
};

// Describes a host world; throws qe::Exception 512 for a pixel format the frame cannot write.
ImageInfo GetImageInfoByEffectWorldAE(const PF_EffectWorld* world);

} // namespace qe
