#pragma once

#include "ae/EffectExtras.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow::host {

class EffectRunner;

// The values of one custom (arbitrary-data) parameter as the host keeps them: opaque handles that
// only the effect can make, copy, free, store, restore, blend, compare and print, each through
// its arbitrary-data callback with the parameter's handler. A failing callback throws Error
// naming the parameter, the operation and the effect's answer (OutOfMemory for a shortage of
// memory, CallResult::IsShortOfMemory).
class CustomValues {
public:
    // Made and copied without allocating, so that a value can be kept for later where memory
    // runs out (EffectRunner::DisposeQuietly).
    CustomValues(EffectRunner& runner, const PF_ParamDef& definition);

    EffectRunner& Runner() const { return *mRunner; }

    PF_Handle New() const;
    PF_Handle Copy(PF_Handle value) const;
    void Dispose(PF_Handle value) const;
    // The stored (flat) form, as a project keeps it, and back.
    std::vector<char> Flatten(PF_Handle value) const;
    PF_Handle Unflatten(const std::vector<char>& flat) const;
    // A new value between `left` (t = 0) and `right` (t = 1).
    PF_Handle Interpolate(PF_Handle left, PF_Handle right, double t) const;
    bool Equal(PF_Handle a, PF_Handle b) const;
    // The text form, as copy and paste of keyframes and project files carry it, and back.
    std::string Print(PF_Handle value) const;
    PF_Handle Scan(std::string_view text) const;

private:
    // Runs one callback; throws Error when the effect fails it or leaves `result` without a handle.
    void Run(PF_ArbParamsExtra& extra, const char* operation) const;
    PF_Handle RunForHandle(PF_ArbParamsExtra& extra, PF_Handle& result, const char* operation) const;

    EffectRunner* mRunner;
    void* mRefcon;
    std::array<char, sizeof(PF_ParamDef::name)> mName{}; // the parameter's name, ended by a NUL
};

// A custom value the host owns (a copy it keeps aside), freed through the effect when let go.
class OwnedCustomValue {
public:
    OwnedCustomValue() = default;
    // Owns `value`, with room made to keep it where its freeing meets a shortage of memory
    // (EffectRunner::DisposeQuietly); where there is no memory for that room, frees it and passes
    // the shortage on.
    OwnedCustomValue(const CustomValues& values, PF_Handle value);
    OwnedCustomValue(OwnedCustomValue&& other) noexcept;
    OwnedCustomValue& operator=(OwnedCustomValue&& other) noexcept;
    OwnedCustomValue(const OwnedCustomValue&) = delete;
    OwnedCustomValue& operator=(const OwnedCustomValue&) = delete;
    ~OwnedCustomValue();

    PF_Handle Get() const { return mValue; }
    // The value handed over for `other`, a value of the same parameter, which this one owns from
    // now on in its place.
    PF_Handle Exchange(PF_Handle other) noexcept;

private:
    PF_Handle Take() noexcept; // the value, with the room made for it
    void Free() noexcept;

    std::optional<CustomValues> mValues;
    PF_Handle mValue = nullptr;
};

} // namespace brimlow::host
