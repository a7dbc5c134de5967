#pragma once

#include "PluginBase/ComputeCache/ComputeKey.h"
#include "PluginBase/MakeUnique.h"

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace qe {

// Makes the running hash states from which compute-cache keys are made: the host's hash suite
// when the host offers one (HasherAE), otherwise MD5 (Hasher). Keys are only compared within one
// running cache, so the two need not agree. A hasher holds no mutable state: any thread may
// create states from it at once; a state is used by one thread.
class HasherBase {
public:
    // One key being hashed: feed the option fields in a fixed order, then Finish.
    class State {
    public:
        virtual ~State() = default;
        virtual void AddBytes(const void* data, uint32_t size) = 0;
        virtual ComputeKey Finish() = 0;

        // A text as its raw character bytes.
        void AddText(std::string_view text) { AddBytes(text.data(), static_cast<uint32_t>(text.size())); }

        // A number or record as its in-memory bytes.
        template <class T>
        void AddValue(const T& value)
        {
            static_assert(std::is_trivially_copyable_v<T>, "only plain values hash as their bytes");
            AddBytes(&value, sizeof(T));
        }
    };

    virtual ~HasherBase() = default;
    virtual UniquePtr<State> CreateState() const = 0;

    // The host's hasher when the host offers its hash suite, otherwise MD5. Call inside a host
    // call: the host's suite is acquired through the current call's input data.
    static UniquePtr<HasherBase> Make();
};

} // namespace qe
