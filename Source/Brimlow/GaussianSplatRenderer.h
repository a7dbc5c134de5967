#pragma once

#include "Brimlow/FillBackground.h"
#include "Brimlow/GpuSorting.h"
#include "Brimlow/SplatPasses.h"
#include "Brimlow/SplatRecords.h"
#include "ModelInfo.h"
#include "RenderHelper/Buffer.h"
#include "RenderHelper/ComputeProgram.h"

#include "PluginBase/DrawInfo.h"
#include "PluginBase/Parameters/PackedParameters.h"

#include <array>
#include <functional>
#include <span>
#include <utility>
#include <vector>

// Everything the splat engine needs on the GPU for one device and one render thread: the shared
// splat buffers of all models, the colour textures, the ramps and gradients of every instance,
// the constant records, the sort and the passes. Made on the thread that uses it; resources only
// grow and are rewritten by every draw and export.
class GaussianSplatRenderer {
public:
    using AssetList = std::vector<std::pair<const GaussianSplatAsset::Asset*, int>>;

    explicit GaussianSplatRenderer(qe::render::Device& device);

    // Records a frame of the models into target (nothing is executed).
    qe::UniquePtr<qe::render::CommandList> SortAndRenderSplats(qe::render::Device& device, const glm::mat4& view,
                                                               const glm::mat4& projection, const qe::DrawInfo& info,
                                                               const std::vector<ModelInfo>& models,
                                                               qe::render::Texture& target);
    // The splats of the models as export records in splat-instance order; executes and waits.
    std::vector<ExportSplatData> ExportData(const qe::PackedParameters& packed, std::span<const qe::LightInfo> lights,
                                            const std::vector<ModelInfo>& models);

    void CreateResourcesForAssets(qe::render::CommandList& list, const AssetList& assets);
    void UpdateParametersTextures(qe::render::CommandList& list, const qe::PackedParameters& packed,
                                  const std::vector<ModelInfo>& models);
    void UpdateNoiseConstants(const qe::PackedParameters& packed, const std::vector<ModelInfo>& models);
    void SortPoints(qe::render::ComputeCommandEncoder& encoder, const qe::DrawInfo& info,
                    const std::vector<ModelInfo>& models);
    void CalcViewData(qe::render::ComputeCommandEncoder& encoder, const glm::mat4& view, const glm::mat4& projection,
                      const qe::DrawInfo& info, const std::vector<ModelInfo>& models, int outputWidth, int outputHeight);

    static int32_t GetAllSplatsCount(const std::vector<ModelInfo>& models);
    static int32_t GetAllInstancesCount(const std::vector<ModelInfo>& models);
    // Refuses, before anything is recorded, a call whose splat instances, streams or colour
    // rows exceed what a GPU buffer or texture of the device can hold.
    void CheckLimits(const std::vector<ModelInfo>& models, int64_t bytesPerSplatInstance) const;

private:
    struct StreamOffsets;
    void UploadStream(Buffer& buffer, const AssetList& assets, const splat::ByteVector GaussianSplatAsset::Asset::*stream);
    void UploadColors(qe::render::CommandList& list, const AssetList& assets);
    void WriteLights(std::span<const qe::LightInfo> lights);
    void CopyModelConstants(const qe::PackedParameters& packed, const std::vector<ModelInfo>& models);
    using InstanceBinder = std::function<void(int32_t instance, int32_t outputOffset)>;
    // Binds each model's streams, then per instance its own records (bindInstance gets the
    // instance index and the byte offset of its first splat's output) and dispatches one thread
    // per splat; models without splats are skipped.
    void DispatchPerInstance(qe::render::ComputeCommandEncoder& encoder, ComputeProgram& program,
                             const std::vector<ModelInfo>& models, bool allStreams, int64_t bytesPerSplat,
                             const InstanceBinder& bindInstance);
    void BindModelStreams(qe::render::ComputeCommandEncoder& encoder, ComputeProgram& program, const ModelInfo& model,
                          const StreamOffsets& offsets, bool allStreams);
    qe::render::DescriptorHeap& ResourceHeap() const;

    qe::render::Device& mDevice;
    ComputeProgram mIndexProgram;
    StructuredBuffer<NoiseConstants1> mNoiseConstants;
    ComputeProgram mDistanceProgram;
    StructuredBuffer<AddPadding<CalcDistancesConstantsWithoutPadding>> mDistanceConstants;
    qe::UniquePtr<qe::render::DescriptorRange> mSamplerRange;
    qe::UniquePtr<qe::render::Sampler> mLinearSampler;
    qe::UniquePtr<qe::render::DescriptorRange> mParameterTextureRange;
    Buffer mRampsUpload;
    qe::UniquePtr<qe::render::Texture> mRampsTexture;
    int32_t mRampsRows = 0;
    Buffer mGradientsUpload;
    qe::UniquePtr<qe::render::Texture> mGradientsTexture;
    int32_t mGradientsRows = 0;
    ComputeProgram mViewDataProgram;
    StructuredBuffer<AddPadding<CalcViewDataConstantsWithoutPadding>> mViewDataConstants;
    StructuredBuffer<ModelConstants1> mModelConstants;
    StructuredBuffer<qe::LightInfo> mLights;
    ComputeProgram mExportProgram;
    StructuredBuffer<unsigned int> mSortKeys;    // "SplatSortDistances"
    StructuredBuffer<unsigned int> mSortPayload; // "SplatSortKeys"
    Buffer mPositions;
    Buffer mOther;
    Buffer mSH;
    Buffer mColorUpload;
    std::array<qe::UniquePtr<qe::render::Texture>, 3> mColorTextures;
    qe::UniquePtr<qe::render::DescriptorRange> mColorRange;
    Buffer mChunks;
    Buffer mViewData;
    StructuredBuffer<AddPadding<ExportConstantsWithoutPadding>> mExportConstants;
    StructuredBuffer<ExportSplatData> mExportRecords;
    StructuredBuffer<ExportSplatData> mExportReadback;
    StructuredBuffer<unsigned short> mIndexBuffer;
    GpuSorting mSort;
    RenderSplatsPass mSplatPass;
    FillBackgroundPass mBackgroundPass;
    qe::UniquePtr<qe::render::Texture> mDepthTarget;
    RenderSplatsBoxesPass mBoxPass;
    RenderShapesPass mShapesPass;
};
