#pragma once

#include "GpuTest.h"

#include "Brimlow/GaussianSplatAsset.h"
#include "Brimlow/GaussianSplatAssetCreator.h"
#include "ModelInfo.h"
#include "Source/Brimlow/PlyFixtures.h"

#include "PluginBase/DrawInfo.h"
#include "PluginBase/Parameters/PackedParameters.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace brimlow::test {

// The packs of a draw as the packer would write them for model slots 1 and 2: every effect off,
// models shown, ramps rising linearly from 0 to 1, gradients white. Tests edit the bytes.
class ScenePacks {
public:
    static constexpr size_t kPackSize = 256;

    ScenePacks();
    ScenePacks(const ScenePacks&) = delete;
    ScenePacks& operator=(const ScenePacks&) = delete;
    // Back to the defaults, in place (the index keeps pointing at the same bytes).
    void Reset();
    const qe::PackedParameters& Get() const { return mPacked; }

    std::vector<uint8_t>& Common() { return mCommon; }
    std::vector<uint8_t>& Model(int32_t slot) { return mModel.at(static_cast<size_t>(slot - 1)); }
    std::vector<uint8_t>& Noise(int32_t slot) { return mNoise.at(static_cast<size_t>(slot - 1)); }
    std::vector<uint8_t>& Ramps(int32_t slot) { return mRamps.at(static_cast<size_t>(slot - 1)); }
    std::vector<uint8_t>& Gradients(int32_t slot) { return mGradients.at(static_cast<size_t>(slot - 1)); }

    template <typename T>
    static void Write(std::vector<uint8_t>& pack, size_t offset, T value)
    {
        std::memcpy(pack.data() + offset, &value, sizeof(T));
    }
    static void WriteVec3(std::vector<uint8_t>& pack, size_t offset, glm::vec3 v)
    {
        Write(pack, offset, v.x);
        Write(pack, offset + 4, v.y);
        Write(pack, offset + 8, v.z);
    }

private:
    std::vector<uint8_t> mCommon;
    std::array<std::vector<uint8_t>, 2> mModel, mNoise, mRamps, mGradients;
    std::deque<std::string> mNames; // the index keeps views of the names
    qe::PackedParameters mPacked;
};

// A camera at `position` looking along `forward`, its y axis pointing down as the host's.
glm::mat4 MakeView(glm::vec3 position, glm::vec3 forward);

// An asset made through the PLY reader and the asset creator from fixture splats.
std::unique_ptr<GaussianSplatAsset::Asset> MakeAsset(const std::vector<fixtures::Splat>& splats, int degree,
                                                     const GaussianSplatAssetCreator::Settings& settings);
std::unique_ptr<GaussianSplatAsset::Asset> MakeAssetFromFile(const std::string& file, int degree);
GaussianSplatAssetCreator::Settings Quality(int32_t level);

// An export instance of the slot that keeps scene units and turns nothing, moved by `offset`.
ModelInfo::Instance ExportInstance(int32_t slot, glm::vec3 offset = glm::vec3(0.0f));

// One image of the engine: straight RGBA floats, row 0 at the top.
struct Image {
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    std::vector<float> mTexels;

    glm::vec4 At(int32_t x, int32_t y) const;
    // Writes a PNG when BRIMLOW_ENGINE_IMAGES names a folder (for looking at the pictures).
    void Save(const std::string& name) const;
};

// Draws scenes through the frame entry into an RGBA32F target and reads them back.
class SplatSceneTest : public GpuTest {
protected:
    void SetUp() override;

    qe::DrawInfo MakeDrawInfo(int32_t width, int32_t height, float focal, const glm::mat4& view) const;
    Image Draw(const qe::DrawInfo& info, const std::vector<ModelInfo>& models);
    static ModelInfo OneInstance(const GaussianSplatAsset::Asset& asset, int32_t slot = 1);

    ScenePacks mPacks;
    qe::CameraInfo mCamera;
};

} // namespace brimlow::test
