// The splat engine alone (no host) drawing generated models of 100,000 and 1,000,000 splats
// with SH degree 3, plain and compressed, at 1280 x 720 from a fixed camera: the steady state of a
// frame (uploads, sort, view data, draw and the read-back of the picture). Figures: frame time, the
// CPU time of the whole process (lavapipe's threads draw on the CPU) and splats per second
// (items). The "plain_*" items stop after one step of the frame, to show where the time goes.
#include "BenchRandom.h"
#include "Brimlow/GaussianSplatAssetCreator.h"
#include "Brimlow/GaussianSplatRenderer.h"
#include "Brimlow/GpuSorting.h"
#include "Brimlow/PLYFileReader.h"
#include "ModelInfo.h"
#include "Render.h"
#include "support/SortOfUploads.h"
#include "support/UploadBuffer.h"

#include "PluginBase/Parameters/PackedParameters.h"
#include "PluginBase/Render/Render.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qe::render;

using bench::Random;
using brimlow::test::MakeUploadBuffer;
using brimlow::test::RecordSortOfUploads;

// The benchmarks' cloud (bench::CloudSplat) as a read of a plain file.
PLYFileReader::PLYData MakePlain(uint64_t count)
{
    constexpr int32_t kFloats = bench::kCloudFloats;
    PLYFileReader::PLYData data;
    data.mCount = count;
    data.mStride = kFloats * 4;
    data.mShDegree = data.mFileShDegree = 3;
    data.mHasOpacity = true;
    for (int32_t i = 0; i < 3; ++i) {
        data.mPositionOffsets[i] = i * 4;
        data.mDcOffsets[i] = (3 + i) * 4;
        data.mScaleOffsets[i] = (52 + i) * 4;
    }
    for (int32_t i = 0; i < 45; ++i)
        data.mRestOffsets[i] = (6 + i) * 4;
    data.mOpacityOffset = 51 * 4;
    for (int32_t i = 0; i < 4; ++i)
        data.mRotationOffsets[i] = (55 + i) * 4;
    data.mVertexData.resize(count * data.mStride);
    Random random;
    auto* floats = reinterpret_cast<float*>(data.mVertexData.data());
    for (uint64_t s = 0; s < count; ++s)
        bench::CloudSplat(random, floats + s * kFloats);
    return data;
}

// The same cloud in compressed form: chunks of 256 with random packed words.
PLYFileReader::PLYData MakeCompressed(uint64_t count)
{
    PLYFileReader::PLYData data;
    data.mCount = count;
    data.mStride = 16;
    const uint64_t chunks = (count + 255) / 256;
    data.mChunkData.resize(chunks * 48);
    auto* bounds = reinterpret_cast<float*>(data.mChunkData.data());
    Random random;
    for (uint64_t c = 0; c < chunks; ++c) {
        float* row = bounds + c * 12;
        for (int32_t i = 0; i < 3; ++i) {
            row[i] = random.Next(-1.0f, 0.9f);
            row[3 + i] = row[i] + 0.1f;
            row[6 + i] = -7.0f;
            row[9 + i] = -5.0f;
        }
    }
    data.mVertexData.resize(count * 16);
    auto* words = reinterpret_cast<uint32_t*>(data.mVertexData.data());
    for (uint64_t i = 0; i < count * 4; ++i)
        words[i] = static_cast<uint32_t>(random.Next(0.0f, 1.0f) * 4294967040.0f);
    return data;
}

const GaussianSplatAsset::Asset& GetAsset(bool compressed, uint64_t count)
{
    static std::map<std::pair<bool, uint64_t>, std::unique_ptr<GaussianSplatAsset::Asset>> assets;
    auto& asset = assets[{compressed, count}];
    if (!asset) {
        GaussianSplatAssetCreator::Settings settings; // the drawing quality
        asset = GaussianSplatAssetCreator::CreateAsset(compressed ? MakeCompressed(count) : MakePlain(count), settings, true);
    }
    return *asset;
}

// Packs with every effect off and the model shown.
class Packs {
public:
    Packs()
    {
        mCommon.assign(256, 0);
        const int32_t all = -1;
        std::memcpy(mCommon.data() + 28, &all, 4);
        mModel.assign(256, 0);
        const int32_t shown = 1;
        std::memcpy(mModel.data() + 64, &shown, 4);
        const float temperature = 6500.0f;
        std::memcpy(mModel.data() + 112, &temperature, 4);
        mNoise.assign(256, 0);
        mRamps.assign(28672, 0);
        mGradients.assign(16384, 0);
        for (const auto& [name, bytes] : {std::pair{"CommonCpp", &mCommon}, {"ModelConstants1", &mModel},
                                          {"NoiseConstants1", &mNoise}, {"Ramps1", &mRamps}, {"Gradients1", &mGradients}})
            mPacked.AddStruct(name, {bytes->data(), bytes->size()});
    }
    const qe::PackedParameters& Get() const { return mPacked; }

private:
    std::vector<uint8_t> mCommon, mModel, mNoise, mRamps, mGradients;
    qe::PackedParameters mPacked;
};

// The render's first device, or null (and the benchmark marked skipped) without one.
Device* GetDevice(benchmark::State& state)
{
    static const qe::UniquePtr<qe::render::Render> render = qe::render::Render::Create(GAPI::Default);
    if (render->GetDevices().empty()) {
        state.SkipWithError("no GPU device");
        return nullptr;
    }
    return &render->GetAnyDevice();
}

// The frames' target, made once: 1280 x 720 in four halves.
Texture* GetTarget(Device& device)
{
    static qe::UniquePtr<Texture> target;
    if (!target) {
        TextureDescription description;
        description.mFormat = Format::R16G16B16A16_FLOAT;
        description.mWidth = 1280;  // Scene::kWidth
        description.mHeight = 720;  // Scene::kHeight
        description.mFlags = TextureFlags::RenderTargetShaderResource;
        target = device.CreateTexture("Target", description, ResourceHeapType::Default, TextureState::RenderTarget);
    }
    return target.get();
}

// The steps of a frame, each item recording the ones before it too: the differences between
// neighbouring items are the cost of one step.
enum class Steps { Uploads, Sort, ViewData, Draw, ReadBack };

// The fixed benchmark scene: one instance of the model seen from 3000 units away.
struct Scene {
    Scene(bool compressed, uint64_t count)
    {
        model.mAsset = &GetAsset(compressed, count);
        model.mInstances.push_back({1});
        model.mInstances[0].mAlignTransform = glm::mat4(1000.0f);
        model.mInstances[0].mAlignTransform[3][3] = 1.0f;
        static const Packs packs;
        info.mPackedParameters = &packs.Get();
        info.mOutputInfo = {kWidth, kHeight, 1.0f, 1.0f, 0, 0, kWidth, kHeight, qe::NativeOrigin::TopLeft};
        info.mCameraInfo.mView = glm::mat4(1.0f);
        info.mCameraInfo.mView[3] = glm::vec4(0.0f, 0.0f, 3000.0f, 1.0f);
        info.mCameraInfo.mCameraType = qe::CameraType::Perspective;
        info.mCameraInfo.mFocalLength = 1500.0f;
        info.mCameraInfo.mNear = 1.0f;
        info.mCameraInfo.mFar = 100000.0f;
    }
    static constexpr int32_t kWidth = 1280, kHeight = 720;
    ModelInfo model;
    qe::DrawInfo info;
};

// Records the steps of a frame up to last on a new list.
qe::UniquePtr<CommandList> RecordSteps(Device& device, const Scene& scene, Steps last)
{
    const std::vector<ModelInfo> models{scene.model};
    GaussianSplatRenderer& renderer = GetCachedGaussianSplatRenderer(device);
    if (last >= Steps::Draw)
        return ::Render(device, scene.info, models, *GetTarget(device));
    Device::Context& context = device.GetCurrentThreadContext();
    qe::UniquePtr<CommandList> list = context.mCommandQueue->CreateCommandList("Steps");
    list->SetDescriptorHeaps(*context.mResourceHeap, context.mSamplerHeap.get());
    renderer.CreateResourcesForAssets(*list, {{scene.model.mAsset, 1}});
    renderer.UpdateParametersTextures(*list, *scene.info.mPackedParameters, models);
    renderer.UpdateNoiseConstants(*scene.info.mPackedParameters, models);
    qe::UniquePtr<ComputeCommandEncoder> encoder = list->CreateComputeCommandEncoder();
    if (last >= Steps::Sort)
        renderer.SortPoints(*encoder, scene.info, models);
    if (last >= Steps::ViewData)
        renderer.CalcViewData(*encoder, scene.info.mCameraInfo.mView,
                              GetProjectionMatrix(scene.info.mOutputInfo, scene.info.mCameraInfo), scene.info, models,
                              Scene::kWidth, Scene::kHeight);
    encoder->EndEncoding();
    return list;
}

void BM_Frame(benchmark::State& state, bool compressed, Steps last)
{
    Device* const device = GetDevice(state);
    if (!device)
        return;
    CommandQueue& queue = *device->GetCurrentThreadContext().mCommandQueue;
    const auto count = static_cast<uint64_t>(state.range(0));
    const Scene scene(compressed, count);
    Texture& target = *GetTarget(*device);
    const Footprint footprint = target.GetCopyableFootprint({});
    const qe::UniquePtr<qe::render::Buffer> readback = device->CreateBuffer(
        "Readback", footprint.mTotalSize, ResourceHeapType::Readback, BufferState::CopyDest, BufferFlags::None);
    auto frame = [&] {
        qe::UniquePtr<CommandList> list = RecordSteps(*device, scene, last);
        if (last == Steps::ReadBack) {
            qe::UniquePtr<CopyCommandEncoder> copy = list->CreateCopyCommandEncoder();
            copy->TextureTransitionBarrier(target, TextureState::CopySource);
            copy->CopyToBufferFromTexture(*readback, 0, target, {});
            copy->EndEncoding();
        }
        queue.ExecuteAndWait(*list);
    };
    frame(); // the first frame makes the buffers and pipelines
    for (auto _ : state)
        frame();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

// The GPU radix sort alone: random keys with their indices, copied in afresh for every sort.
void BM_Sort(benchmark::State& state)
{
    Device* const device = GetDevice(state);
    if (!device)
        return;
    CommandQueue& queue = *device->GetCurrentThreadContext().mCommandQueue;
    const auto count = static_cast<int32_t>(state.range(0));
    GpuSorting sort(*device);
    ::Buffer keys(*device, "Keys", 4, ResourceHeapType::Default, BufferState::Common, BufferFlags::AllowUnorderedAccess);
    ::Buffer payloads(*device, "Payloads", 4, ResourceHeapType::Default, BufferState::Common, BufferFlags::AllowUnorderedAccess);
    keys.CreateIfRequred(count);
    payloads.CreateIfRequred(count);
    std::vector<uint32_t> words(count);
    Random random;
    for (uint32_t& word : words)
        word = random.Word();
    const qe::UniquePtr<qe::render::Buffer> keyUpload = MakeUploadBuffer(*device, "KeyUpload", words.data(), words.size() * 4);
    for (int32_t i = 0; i < count; ++i)
        words[i] = static_cast<uint32_t>(i);
    const qe::UniquePtr<qe::render::Buffer> indexUpload =
        MakeUploadBuffer(*device, "IndexUpload", words.data(), words.size() * 4);
    for (auto _ : state) {
        qe::UniquePtr<CommandList> list = queue.CreateCommandList("Sort");
        RecordSortOfUploads(*list, sort, count, keys, payloads, *keyUpload, *indexUpload);
        queue.ExecuteAndWait(*list);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}

} // namespace

BENCHMARK(BM_Sort)->Arg(1000000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, plain, false, Steps::ReadBack)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, compressed, true, Steps::ReadBack)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
// The steps of the 1,000,000-splat plain frame, cumulative.
BENCHMARK_CAPTURE(BM_Frame, plain_uploads, false, Steps::Uploads)->Arg(1000000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, plain_sort, false, Steps::Sort)->Arg(1000000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, plain_view_data, false, Steps::ViewData)->Arg(1000000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, plain_draw, false, Steps::Draw)->Arg(1000000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_MAIN();
