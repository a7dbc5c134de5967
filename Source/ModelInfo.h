#pragma once

#include "Brimlow/GaussianSplatAsset.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <filesystem>
#include <vector>

// One model file of a draw or an export: its splat asset (borrowed from the model cache for the
// duration of the call) and its placed copies, one per model slot that shows it.
struct ModelInfo {
    struct Instance {
        int32_t mModelNumber = 1;           // model slot 1 to 10: selects the slot's packs
        glm::mat4 mAlignTransform{1.0f};    // file units into scene units about the anchor point
        glm::mat4 mModelTransform{1.0f};    // position, rotation and scale in the scene
        glm::mat4 mInverseTransform{1.0f};  // inverse of mModelTransform * mAlignTransform
        glm::mat4 mExportTransform{0.0f};   // export only: scene back to file units
        glm::vec4 mExportRotation{0.0f};    // export only: quaternion x, y, z, w
        float mExportScale = 1.0f;          // export only
        std::vector<float> mSHRotation1;    // export only: band rotations, row by row
        std::vector<float> mSHRotation2;
        std::vector<float> mSHRotation3;
    };

    void AddInstance(int32_t modelNumber, const glm::mat4& align, const glm::mat4& model, const glm::mat4& inverse)
    {
        mInstances.push_back({modelNumber, align, model, inverse});
    }

    void AddExportInstance(int32_t modelNumber, const glm::mat4& align, const glm::mat4& model,
                           const glm::mat4& inverse, const glm::mat4& exportTransform, const glm::vec4& exportRotation,
                           float exportScale, const std::vector<float>& band1, const std::vector<float>& band2,
                           const std::vector<float>& band3)
    {
        mInstances.push_back({modelNumber, align, model, inverse, exportTransform, exportRotation, exportScale, band1,
                              band2, band3});
    }

    std::filesystem::path mPath;
    const GaussianSplatAsset::Asset* mAsset = nullptr;
    std::vector<Instance> mInstances;
};
