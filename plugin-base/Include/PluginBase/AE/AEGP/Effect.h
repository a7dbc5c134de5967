/*
 * Wraps the host's reference to an effect and leads from it to the effect's layer, camera and
 * parameter streams, all tied to the same Suites object.
 */
#pragma once

#include "PluginBase/AE/AEGP/Suites.h"

namespace qe::AEGP {

class CameraLayer;
class Layer;
class Stream;

// The effect instance of the current call; owned, disposed when destroyed.
class Effect : public ObjectBase {
public:
    Effect(Suites& suites, AEGP_EffectRefH handle);
    Effect(Effect&& other) noexcept;
    Effect& operator=(Effect&&) = delete;
    ~Effect();

    Layer GetEffectLayer();
    // With ReturnEmpty the caller must test IsEmpty() on the result before using it.
    CameraLayer GetEffectCamera(const A_Time& time, NotFoundAction notFound);
    Stream GetNewEffectStreamByIndex(PF_ParamIndex paramIndex);
    A_Time ConvertEffectToCompTime(A_long whatTimeL, A_u_long timeScaleLu);

    AEGP_EffectRefH GetHandle() const { return mEffectHandle; }

private:
    AEGP_EffectRefH mEffectHandle;
};

} // namespace qe::AEGP
