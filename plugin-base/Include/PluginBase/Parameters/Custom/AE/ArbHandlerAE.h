#pragma once

#include "ae/Effect.h"
#include "ae/EffectExtras.h"

#include <cstdint>

namespace qe {

// Serves the host's arbitrary-data callbacks of one custom value type. The host keeps each value
// (current, default, keyframes) as a handle holding one value object; a handle returned here
// belongs to the host from then on. Handlers are stateless: one instance per type and process.
// Every operation needs a host call on the calling thread (handles); errors are thrown.
class ArbHandlerBaseAE {
public:
    virtual ~ArbHandlerBaseAE() = default;

    virtual PF_Handle Create() const = 0;
    // A null handle is ignored.
    virtual void Dispose(PF_Handle handle) const = 0;
    virtual PF_Handle Copy(PF_Handle source) const = 0;
    virtual uint32_t FlatSize(PF_Handle handle) const = 0;
    // The buffer holds `size` bytes, FlatSize of them; a smaller one throws qe::Exception
    // PF_Err_BAD_CALLBACK_PARAM and is left untouched.
    virtual void Flatten(PF_Handle handle, uint32_t size, void* buffer) const = 0;
    virtual PF_Handle Unflatten(uint32_t size, const void* buffer) const = 0;
    // Always a new handle, also when left and right are the same.
    virtual PF_Handle Interpolate(double t, PF_Handle left, PF_Handle right) const = 0;
    // PF_ArbCompare_EQUAL or PF_ArbCompare_NOT_EQUAL; never less or more.
    virtual PF_ArbCompareResult Compare(PF_Handle a, PF_Handle b) const = 0;
    // The text form's length and a terminating NUL.
    virtual uint32_t PrintSize(PF_Handle handle) const = 0;
    // The buffer holds `size` bytes, PrintSize of them; a smaller one throws as Flatten does.
    virtual void Print(PF_Handle handle, uint32_t size, char* buffer) const = 0;
    virtual PF_Handle Scan(uint32_t size, const char* text) const = 0;

    // Routes one arbitrary-data command to the handler named by its reference constant and stores
    // the result where the host expects it. Unknown selectors are ignored.
    static void HandleArbitrary(PF_ArbParamsExtra* extra);
};

// The handler of qe::Ramp or qe::Gradient values.
template <class T>
class ArbHandlerAE final : public ArbHandlerBaseAE {
public:
    static ArbHandlerAE& Instance();

    PF_Handle Create() const override;
    void Dispose(PF_Handle handle) const override;
    PF_Handle Copy(PF_Handle source) const override;
    uint32_t FlatSize(PF_Handle handle) const override;
    void Flatten(PF_Handle handle, uint32_t size, void* buffer) const override;
    PF_Handle Unflatten(uint32_t size, const void* buffer) const override;
    PF_Handle Interpolate(double t, PF_Handle left, PF_Handle right) const override;
    PF_ArbCompareResult Compare(PF_Handle a, PF_Handle b) const override;
    uint32_t PrintSize(PF_Handle handle) const override;
    void Print(PF_Handle handle, uint32_t size, char* buffer) const override;
    PF_Handle Scan(uint32_t size, const char* text) const override;
};

} // namespace qe
