#pragma once

#include "Brimlow/Executor.h"
#include "Brimlow/GaussianSplatAsset.h"
#include "Brimlow/PLYFileReader.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>

// Turns a PLY splat model into a GaussianSplatAsset::Asset: Morton order, chunks of 256 with
// their value ranges, and the five streams in the formats of the settings. Keeps no state;
// conversions of different files may run on several threads at once, and each conversion
// spreads its own work over the threads of the executor its caller lends it. The asset's bytes
// do not depend on the executor.
class GaussianSplatAssetCreator {
public:
    GaussianSplatAssetCreator() = delete;

    // Six 32-bit fields, hashed as one block of bytes into the model cache's key.
    struct Settings {
        int32_t mQuality = 2; // 0 to 5; see ApplyQualityLevel
        int32_t mMaxSHDegree = 3;
        GaussianSplatAsset::VectorFormat mPosFormat = GaussianSplatAsset::VectorFormat::Unorm11_10_11;
        GaussianSplatAsset::VectorFormat mScaleFormat = GaussianSplatAsset::VectorFormat::Unorm11_10_11;
        GaussianSplatAsset::SHFormat mSHFormat = GaussianSplatAsset::SHFormat::SHUnorm5_6_5;
        GaussianSplatAsset::ColorFormat mColorFormat = GaussianSplatAsset::ColorFormat::RGBAUnorm8;

        // Sets the four formats for mQuality: 0 full floats, 1 the export's level, 2 the
        // drawing level, 3 and 4 palette levels (refused for plain files), 5 leaves them.
        // Throws qe::Exception "Failed to apply quality of {}" for any other level.
        void ApplyQualityLevel();
    };

    // Reads the file and converts it, spreading the work over the executor's threads.
    // readData false gives a header-only asset (count, degree, formats; no streams). Every
    // failure is a PLYFileReader::LoadModelException whose message is for the user: a file the
    // reader refuses (IsRefusal), or a failure of another kind: the header parser's error,
    // settings the conversion cannot meet, a model too large for the GPU (code 512), not enough
    // memory at hand at the time (code 4, IsShortage). A failure of another kind that stands for
    // an exception raised on the way (the parser's standard error, the conversion's own
    // qe::Exception) keeps it as its cause (GetCause).
    static std::unique_ptr<GaussianSplatAsset::Asset> CreateAsset(
        const std::filesystem::path& path, const Settings& settings, bool readData,
        const splat::Executor& executor = splat::CallingThread());

    // The same through a file already open: every byte comes through its one handle.
    static std::unique_ptr<GaussianSplatAsset::Asset> CreateAsset(
        const splat::ModelFile& file, const Settings& settings, bool readData,
        const splat::Executor& executor = splat::CallingThread());

    // Converts a read already made; takes over its bytes.
    static std::unique_ptr<GaussianSplatAsset::Asset> CreateAsset(
        PLYFileReader::PLYData data, const Settings& settings, bool readData,
        const splat::Executor& executor = splat::CallingThread());
};

static_assert(sizeof(GaussianSplatAssetCreator::Settings) == 24, "the model cache hashes the settings as bytes");

// Writes v, each component clamped to [0, 1] (NaN as 0), in a vector format (0 to 3) at out;
// writes nothing for other formats.
void EmitEncodedVector(glm::vec3 v, uint8_t* out, GaussianSplatAsset::VectorFormat format);
