#pragma once

// The packs of a draw of the effect's ten model slots as the packer writes them with every effect
// off: every model shown, neutral align and transform, ramps rising from 0 to 1, gradients white.
// Tests edit the bytes at the layouts' offsets.

#include "PluginBase/Parameters/PackedParameters.h"

#include <glm/vec3.hpp>

#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace brimlow::test {

class EffectPacks {
public:
    EffectPacks()
    {
        mCommon.assign(256, 0);
        Write(mCommon, 0, int32_t{3});  // max spherical harmonics
        Write(mCommon, 28, int32_t{-1}); // debug count: every splat
        for (size_t slot = 0; slot < 10; ++slot) {
            mConstants[slot].assign(256, 0);
            Write(mConstants[slot], 64, int32_t{1});  // shown
            Write(mConstants[slot], 112, 6500.0f);    // neutral temperature
            mCpp[slot].assign(256, 0);
            Write(mCpp[slot], 32, 1.0f);              // align scale
            Write(mCpp[slot], 112, 1.0f);             // scale
            Write(mCpp[slot], 116, int32_t{1});       // uniform scale
            WriteVec3(mCpp[slot], 120, glm::vec3(1.0f)); // per-axis scales
            mNoise[slot].assign(256, 0);
            mRamps[slot].assign(28672, 0);
            for (size_t ramp = 0; ramp < 7; ++ramp)
                for (size_t i = 0; i < 1024; ++i)
                    Write(mRamps[slot], ramp * 4096 + i * 4, static_cast<float>(i) / 1023.0f);
            mGradients[slot].assign(16384, 0);
            for (size_t i = 0; i < 4096; ++i)
                Write(mGradients[slot], i * 4, 1.0f);
        }
        Add("CommonCpp", mCommon);
        for (size_t slot = 0; slot < 10; ++slot) {
            const std::string n = std::to_string(slot + 1);
            Add("ModelConstants" + n, mConstants[slot]);
            Add("ModelCpp" + n, mCpp[slot]);
            Add("NoiseConstants" + n, mNoise[slot]);
            Add("Ramps" + n, mRamps[slot]);
            Add("Gradients" + n, mGradients[slot]);
        }
    }

    EffectPacks(const EffectPacks&) = delete;
    EffectPacks& operator=(const EffectPacks&) = delete;

    const qe::PackedParameters& Get() const { return mPacked; }

    void Show(int n, bool show) { Write(mConstants[n - 1], 64, int32_t{show ? 1 : 0}); }
    void SetCpp(int n, size_t offset, float value) { Write(mCpp[n - 1], offset, value); }
    void SetCppInt(int n, size_t offset, int32_t value) { Write(mCpp[n - 1], offset, value); }
    void SetCppVec3(int n, size_t offset, const glm::vec3& value) { WriteVec3(mCpp[n - 1], offset, value); }
    void SetPosition(int n, const glm::vec3& position) { SetCppVec3(n, 96, position); }

private:
    template <typename T>
    static void Write(std::vector<uint8_t>& pack, size_t offset, T value)
    {
        std::memcpy(pack.data() + offset, &value, sizeof(T));
    }
    static void WriteVec3(std::vector<uint8_t>& pack, size_t offset, const glm::vec3& v)
    {
        Write(pack, offset, v.x);
        Write(pack, offset + 4, v.y);
        Write(pack, offset + 8, v.z);
    }
    void Add(std::string name, const std::vector<uint8_t>& bytes)
    {
        mPacked.AddStruct(mNames.emplace_back(std::move(name)), {bytes.data(), bytes.size()});
    }

    std::vector<uint8_t> mCommon;
    std::array<std::vector<uint8_t>, 10> mConstants, mCpp, mNoise, mRamps, mGradients;
    std::deque<std::string> mNames; // the index keeps views of the names
    qe::PackedParameters mPacked;
};

} // namespace brimlow::test
