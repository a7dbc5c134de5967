#pragma once

#include "PluginBase/ComputeCache/HasherBase.h"
#include "PluginBase/ComputeCache/MD5.h"

namespace qe {

// The framework's own key hasher, used when the host offers no hash suite: the key is the MD5
// digest of all bytes fed to a state, so feeding "abc" at once or as "a" and "bc" gives one key.
class Hasher final : public HasherBase {
public:
    class HasherState final : public State {
    public:
        HasherState();
        void AddBytes(const void* data, uint32_t size) override;
        ComputeKey Finish() override;

    private:
        UniquePtr<MD5> mDigest;
    };

    UniquePtr<State> CreateState() const override;
};

} // namespace qe
