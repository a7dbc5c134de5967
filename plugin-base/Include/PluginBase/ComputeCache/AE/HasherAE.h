#pragma once

#include "PluginBase/ComputeCache/HasherBase.h"

#include "ae/AEGPSuites.h"

namespace qe {

// Key hashing by the host's "AEGP Hash Suite" 1: a state's first run of bytes creates the key,
// later runs mix into it, so feeding one option set in other runs may give another key (a client
// always feeds its options in the same runs). Made and destroyed inside a host call: it acquires
// and releases its suite through the current call's basic suite.
class HasherAE final : public HasherBase {
public:
    class HasherStateAE final : public State {
    public:
        explicit HasherStateAE(const HasherAE& hasher);
        void AddBytes(const void* data, uint32_t size) override;
        // The running key; the zero key when no bytes were added.
        ComputeKey Finish() override;

    private:
        const HasherAE& mHasher; // borrowed: the hasher outlives its states
        bool mStarted = false;
        ComputeKey mKey;
    };

    // Throws qe::Exception "Failed to acquire suite AEGP Hash Suite" with the host's result.
    HasherAE();
    ~HasherAE() override;

    // Whether the host offers the suite (acquired and released again).
    static bool Available();

    UniquePtr<State> CreateState() const override;
    ComputeKey CreateHash(const void* ptr, uint32_t size) const;
    void MixHash(const void* ptr, uint32_t size, ComputeKey& inOutKey) const;

private:
    const AEGP_HashSuite1* mSuite = nullptr;
};

} // namespace qe
