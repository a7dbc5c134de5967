/*
 * Draws a scene of splat models on the GPU, or computes their splats as records the CPU can read
 * back. Both paths check limits, join the models' streams into shared upload buffers, stage ramps,
 * gradients and noise records per instance, then dispatch compute work instance by instance.
 * Drawing sorts the splats, computes their view data and records the draw passes into a list it
 * hands back; exporting runs its list at once and waits. The loops walk models in order and
 * instances within them, so one running index k ties together constants, ramps and output blocks.
 * Resources must be created before the dispatches that bind them.
 */
#include "Brimlow/GaussianSplatRenderer.h"

#include "Brimlow/SplatPrograms.h"

#include "PluginBase/AE/Exception.h"
#include "RenderHelper/DispatchElements.h"

#include <fmt/format.h>
#include <glm/gtc/matrix_inverse.hpp>

#include <algorithm>
#include <cstring>
#include <map>

using namespace qe::render;
using qe::UniquePtr;
using Asset = GaussianSplatAsset::Asset;

namespace {

// The byte sizes follow from the texture shapes: 7 ramps of 1024 floats take 7 * 1024 * 4 = 28672
// bytes, and one gradient row of 1024 four-float texels takes 1024 * 16 = 16384. Change the width
// or the ramp count and the matching byte size must change too.
constexpr int32_t kRampWidth = 1024;
constexpr int32_t kRampsPerInstance = 7;
constexpr int64_t kRampsBytes = 28672;
constexpr int64_t kGradientsBytes = 16384;
// Serves both as the size of a constants pack and as the byte stride at which instance k's record
// is bound, so the noise, model and distance record types must be exactly this large.
constexpr int32_t kPackBytes = 256;
// Twelve triangles over eight corners. The corners are numbered so that a face keeps one bit of
// the index fixed: 0, 1, 2, 3 have bit 2 clear, 1, 3, 5, 7 have bit 0 set. Renumbering the corners
// elsewhere would tear the box.
constexpr uint16_t kCubeIndices[36] = {0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7, 0, 2, 4, 4, 2, 6,
                                       1, 5, 3, 5, 7, 3, 0, 4, 1, 4, 5, 1, 2, 3, 6, 3, 7, 6};

// Narrows the count to the 32 bits that the shader records and dispatches take. CheckLimits reads
// mCount itself and multiplies in 64 bits, so its test does not depend on this cast.
int32_t SplatCount(const ModelInfo& model)
{
    return static_cast<int32_t>(model.mAsset->mCount);
}

Format TexelFormat(GaussianSplatAsset::ColorFormat format)
{
    switch (format) {
    case GaussianSplatAsset::ColorFormat::RGBAFloat32: return Format::R32G32B32A32_FLOAT;
    case GaussianSplatAsset::ColorFormat::RGBAHalf: return Format::R16G16B16A16_FLOAT;
    case GaussianSplatAsset::ColorFormat::RGBAUnorm8: return Format::R8G8B8A8_UNORM;
    default: return Format::Unknown;
    }
}

// Builds the pack's name from a prefix and the model number, so "Ramps" and 3 look up "Ramps3".
// The number is the instance's mModelNumber, not its position in the walk; callers use the running
// index for the destination and this number for the source.
qe::PackedParameters::PackedStruct ModelPack(const qe::PackedParameters& packed, const char* name, int32_t model,
                                             uint64_t size)
{
    return packed.GetStructInfoByName(fmt::format("{}{}", name, model), size);
}

TextureDescription Texture2D(Format format, int32_t width, int32_t height, TextureFlags flags)
{
    TextureDescription description;
    description.mFormat = format;
    description.mWidth = width;
    description.mHeight = height;
    description.mFlags = flags;
    return description;
}

// False for a texture not made yet, so the caller creates it. The flags are not compared: that
// works because each texture member tested here is created with one fixed set of flags.
bool SameTexture(const qe::UniquePtr<Texture>& texture, Format format, int32_t width, int32_t height)
{
    if (!texture)
        return false;
    const TextureDescription& d = texture->GetDescription();
    return d.mFormat == format && d.mWidth == width && d.mHeight == height;
}

// The camera type word of the view-data record: 2 for orthographic, otherwise 0 for the host's
// top-left origin and 1 for the others.
int32_t CameraTypeWord(const qe::DrawInfo& info)
{
    if (info.mCameraInfo.mCameraType == qe::CameraType::Orthographic)
        return 2;
    return info.mOutputInfo.mNativeOrigin == qe::NativeOrigin::TopLeft ? 0 : 1;
}

// Keeps one entry per model in the order of the models, including models without splats or
// instances. StreamOffsets steps through the same order, so leaving out or merging entries here
// would shift the offsets of the models that follow.
GaussianSplatRenderer::AssetList MakeAssetList(const std::vector<ModelInfo>& models)
{
    GaussianSplatRenderer::AssetList assets;
    for (const ModelInfo& model : models)
        assets.emplace_back(model.mAsset, static_cast<int>(model.mInstances.size()));
    return assets;
}

} // namespace

// Running byte offsets of a model's data in the four splat buffers, and its first colour row.
struct GaussianSplatRenderer::StreamOffsets {
    int64_t mChunks = 0;
    int64_t mPositions = 0;
    int64_t mOther = 0;
    int64_t mSH = 0;
    int32_t mColorRow = 0;

    // To be called once per model, after its instances, and also for models that were not
    // dispatched: UploadStream packs the streams end to end without padding, so a model's data
    // starts at the sum of the sizes before it. With position streams of 1200 and 800 bytes, the
    // third model starts at byte 2000.
    void Advance(const Asset& asset)
    {
        mChunks += static_cast<int64_t>(asset.mChunkData.size());
        mPositions += static_cast<int64_t>(asset.mPosData.size());
        mOther += static_cast<int64_t>(asset.mOtherData.size());
        mSH += static_cast<int64_t>(asset.mSHData.size());
        mColorRow += asset.mColorTextureSize.mHeight;
    }
};

// Buffers the CPU fills live in the upload heap, buffers that shaders write live in the default
// heap with unordered access, and the export's copy lives in the readback heap. Their sizes come
// later, from the CreateIfRequred calls made for a concrete scene.
GaussianSplatRenderer::GaussianSplatRenderer(Device& device)
    : mDevice(device), mIndexProgram(MakeIndexProgram(device)),
      mNoiseConstants(device, "NoiseConstantsBuffer", ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None),
      mDistanceProgram(MakeDistanceProgram(device)),
      mDistanceConstants(device, "CalcDistancesConstants", ResourceHeapType::Upload, BufferState::GenericRead,
                         BufferFlags::None),
      mRampsUpload(device, "RampsUploadBuffer", 4, ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None),
      mGradientsUpload(device, "GradientsUploadBuffer", 16, ResourceHeapType::Upload, BufferState::GenericRead,
                       BufferFlags::None),
      mViewDataProgram(MakeViewDataProgram(device)),
      mViewDataConstants(device, "CalcViewDataConstants", ResourceHeapType::Upload, BufferState::GenericRead,
                         BufferFlags::None),
      mModelConstants(device, "ModelConstants", ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None),
      mLights(device, "LightsBuffer", ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None),
      mExportProgram(MakeExportProgram(device)),
      mSortKeys(device, "SplatSortDistances", ResourceHeapType::Default, BufferState::Common,
                BufferFlags::AllowUnorderedAccess),
      mSortPayload(device, "SplatSortKeys", ResourceHeapType::Default, BufferState::Common,
                   BufferFlags::AllowUnorderedAccess),
      mPositions(device, "SplatPos", 0, ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None),
      mOther(device, "SplatOther", 0, ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None),
      mSH(device, "SplatSH", 0, ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None),
      mColorUpload(device, "UploadColorData", 4, ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None),
      mChunks(device, "SplatChunks", 0, ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None),
      mViewData(device, "SplatViewData", 40, ResourceHeapType::Default, BufferState::Common,
                BufferFlags::AllowUnorderedAccess),
      mExportConstants(device, "ExportConstants", ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None),
      mExportRecords(device, "ExportSplatData", ResourceHeapType::Default, BufferState::Common,
                     BufferFlags::AllowUnorderedAccess),
      mExportReadback(device, "ExportSplatDataReadbackBuffer", ResourceHeapType::Readback, BufferState::CopyDest,
                      BufferFlags::None),
      mIndexBuffer(device, "IndexBuffer", ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None),
      mSort(device), mSplatPass(device), mBackgroundPass(device), mBoxPass(device), mShapesPass(device)
{
    Device::Context& context = device.GetCurrentThreadContext();
    // The descriptor ranges are taken from the heaps of the constructing thread's context, while a
    // command list is given the heaps of the thread that records it. A descriptor table must point
    // into a heap set on its list, so both must be the same heaps.
    mSamplerRange = context.mSamplerHeap->GetDescriptorRange(1);
    // Two neighbouring descriptors bound as one table: slot 0 holds the ramps texture and slot 1
    // the gradients. UpdateParametersTextures rewrites a slot whenever it replaces the texture
    // behind it.
    mParameterTextureRange = context.mResourceHeap->GetDescriptorRange(2);
    SamplerDescription linear;
    linear.mMinFilter = linear.mMagFilter = linear.mMipFilter = SamplerFilter::Linear;
    linear.mMaxAnisotropy = 1;
    // Clamping makes a lookup beyond either end of a ramp return the edge texel; wrapping would
    // blend the two ends together.
    linear.mAddressU = linear.mAddressV = linear.mAddressW = TextureAddressMode::Clamp;
    mLinearSampler = device.CreateSampler("LinearSampler", linear);
    device.CreateSamplerView(*mSamplerRange, 0, *mLinearSampler);
}

DescriptorHeap& GaussianSplatRenderer::ResourceHeap() const
{
    return *mDevice.GetCurrentThreadContext().mResourceHeap;
}

// Counts the instances of models without splats as well, because the constants, ramps and noise
// records are laid out with a place for them too.
int32_t GaussianSplatRenderer::GetAllInstancesCount(const std::vector<ModelInfo>& models)
{
    int32_t count = 0;
    for (const ModelInfo& model : models)
        count += static_cast<int32_t>(model.mInstances.size());
    return count;
}

// Gives the number of elements in the sort and output buffers: a model of 100 splats with 2
// instances and one of 50 with 1 instance make 250. The sum is in 32 bits, so the entry points run
// CheckLimits, which sums in 64, before using it.
int32_t GaussianSplatRenderer::GetAllSplatsCount(const std::vector<ModelInfo>& models)
{
    int32_t count = 0;
    for (const ModelInfo& model : models)
        count += SplatCount(model) * static_cast<int32_t>(model.mInstances.size());
    return count;
}

// Throws before any resource is created or command recorded. bytesPerSplatInstance is the size of
// the largest per-splat output record of the caller's path; the sort's 4-byte keys then need less
// room than that record. The byte offsets later narrowed to int32_t are partial sums of the totals
// tested here.
void GaussianSplatRenderer::CheckLimits(const std::vector<ModelInfo>& models, int64_t bytesPerSplatInstance) const
{
    int64_t splatInstances = 0;
    int64_t streams[4] = {};
    std::map<GaussianSplatAsset::ColorFormat, int64_t> rows;
    int64_t colorBytes = 0;
    for (const ModelInfo& model : models) {
        const Asset& asset = *model.mAsset;
        // Output grows with the instances, since every instance gets its own block of records,
        // while the streams below are counted once per model because its instances share them.
        splatInstances += static_cast<int64_t>(asset.mCount) * static_cast<int64_t>(model.mInstances.size());
        streams[0] += static_cast<int64_t>(asset.mPosData.size());
        streams[1] += static_cast<int64_t>(asset.mOtherData.size());
        streams[2] += static_cast<int64_t>(asset.mSHData.size());
        streams[3] += static_cast<int64_t>(asset.mChunkData.size());
        colorBytes += static_cast<int64_t>(asset.mColorData.size());
        // Rows are summed per colour format, because models of one format are stacked vertically
        // in one texture and formats do not share a texture.
        rows[asset.mColorFormat] += asset.mColorTextureSize.mHeight;
    }
    // Dividing the limit, instead of multiplying the count, gives the number the message reports.
    // With 40-byte records and a limit of 1000 bytes, 25 instances pass and 26 throw.
    const int64_t maxInstances = ::Buffer::kMaxBytes / bytesPerSplatInstance;
    if (splatInstances > maxInstances)
        QE_THROW(qe::kErrInternalStructDamaged,
                 "The scene has {} splat instances, more than the {} that fit a GPU buffer of {} bytes", splatInstances,
                 maxInstances, ::Buffer::kMaxBytes);
    for (int64_t bytes : {streams[0], streams[1], streams[2], streams[3], colorBytes}) {
        if (bytes > ::Buffer::kMaxBytes)
            QE_THROW(qe::kErrInternalStructDamaged,
                     "The scene's splat data needs {} bytes in one GPU buffer, more than the limit of {} bytes", bytes,
                     ::Buffer::kMaxBytes);
    }
    const int64_t maxRows = mDevice.GetMaxTextureSize();
    for (const auto& [format, height] : rows) {
        // A reported limit of zero or less switches this test off instead of refusing every scene.
        if (maxRows > 0 && height > maxRows)
            QE_THROW(qe::kErrInternalStructDamaged,
                     "The scene's colours need a texture of {} rows, more than the device's limit of {} rows", height,
                     maxRows);
    }
}

// Joins one stream of all the assets, chosen by member pointer, into a single buffer: the first
// pass finds the total size, the second copies the pieces end to end. The order and the lack of
// padding are what StreamOffsets and UploadColors count on to find a model's part again.
void GaussianSplatRenderer::UploadStream(::Buffer& buffer, const AssetList& assets,
                                         const splat::ByteVector Asset::*stream)
{
    int64_t total = 0;
    for (const auto& [asset, instances] : assets)
        total += static_cast<int64_t>((asset->*stream).size());
    buffer.CreateIfRequredWithSizeInBytes(total);
    auto* bytes = static_cast<uint8_t*>(buffer.DoMap());
    for (const auto& [asset, instances] : assets) {
        const splat::ByteVector& data = asset->*stream;
        // data() of an empty vector may be null, and memcpy must not be given a null pointer even
        // for zero bytes.
        if (!data.empty())
            std::memcpy(bytes, data.data(), data.size());
        bytes += data.size();
    }
    buffer.Unmap();
}

// Records copies from mColorUpload into one texture per colour format. The staging buffer must
// already hold the colours of all the assets, in the order of the same list.
void GaussianSplatRenderer::UploadColors(CommandList& list, const AssetList& assets)
{
    // Three descriptors, taken on the first upload and then kept. The numeric value of the colour
    // format selects the descriptor here and in BindModelStreams, and also the entry of
    // mColorTextures, so the enum's values must stay within both.
    if (!mColorRange)
        mColorRange = ResourceHeap().GetDescriptorRange(3);
    std::map<GaussianSplatAsset::ColorFormat, GaussianSplatAsset::TextureSize> sizes;
    for (const auto& [asset, instances] : assets) {
        const auto [entry, added] = sizes.try_emplace(asset->mColorFormat, asset->mColorTextureSize);
        // Further models of the same format add their height, which reserves a band of rows for
        // each below the earlier ones.
        if (!added)
            entry->second.mHeight += asset->mColorTextureSize.mHeight;
    }
    for (const auto& [format, size] : sizes) {
        if (size.mWidth <= 0 || size.mHeight <= 0)
            continue; // only models without splats: nothing to show
        const int32_t f = static_cast<int32_t>(format);
        qe::UniquePtr<Texture>& texture = mColorTextures.at(static_cast<size_t>(f));
        const Format texelFormat = TexelFormat(format);
        // A texture of the right format and size is kept from call to call and merely refilled.
        // When it is replaced, the descriptor has to be written again, since the old one still
        // refers to the texture just released.
        if (!SameTexture(texture, texelFormat, size.mWidth, size.mHeight)) {
            texture = mDevice.CreateTexture(fmt::format("ColorData{}", f),
                                            Texture2D(texelFormat, size.mWidth, size.mHeight, TextureFlags::ShaderResource),
                                            ResourceHeapType::Default, TextureState::CopyDest);
            mDevice.CreateTextureView(*mColorRange, f, *texture);
        }
        UniquePtr<CopyCommandEncoder> encoder = list.CreateCopyCommandEncoder();
        int64_t offset = 0;
        int32_t row = 0;
        for (const auto& [asset, instances] : assets) {
            const GaussianSplatAsset::TextureSize textureSize = asset->mColorTextureSize;
            if (asset->mColorFormat == format && textureSize.mHeight > 0) {
                // The size of a texture one row high is the row pitch, which keeps the bytes per
                // texel defined in one place. At 4 bytes per texel a width of 2048 gives 8192
                // bytes per row.
                const auto rowBytes = static_cast<int32_t>(GaussianSplatAsset::CalcColorDataSize({textureSize.mWidth, 1}, format));
                const Footprint footprint{textureSize.mWidth, textureSize.mHeight, rowBytes, rowBytes * textureSize.mHeight};
                // A reused texture was left readable by shaders in BindModelStreams, so it has to
                // return to the copy state before it is written.
                encoder->TextureTransitionBarrier(*texture, TextureState::CopyDest);
                encoder->CopyToTextureFromBuffer(*texture, {}, 0, row, mColorUpload.GetBuffer(), footprint,
                                                 static_cast<int32_t>(offset));
                row += textureSize.mHeight;
            }
            // The offset moves past every asset, the row only past those of this format, because
            // the staging buffer mixes the formats in list order. With models A and C of one
            // format and B of another between them, C is read after the bytes of A and B but
            // written directly below A's rows.
            offset += static_cast<int64_t>(GaussianSplatAsset::CalcColorDataSize(textureSize, asset->mColorFormat));
        }
        encoder->EndEncoding();
    }
}

// Stages the streams and sizes the per-splat buffers for both drawing and exporting. mColorUpload
// has to be filled before UploadColors, which records copies out of the buffer object that exists
// at that moment.
void GaussianSplatRenderer::CreateResourcesForAssets(CommandList& list, const AssetList& assets)
{
    UploadStream(mPositions, assets, &Asset::mPosData);
    UploadStream(mOther, assets, &Asset::mOtherData);
    UploadStream(mSH, assets, &Asset::mSHData);
    UploadStream(mColorUpload, assets, &Asset::mColorData);
    UploadColors(list, assets);
    UploadStream(mChunks, assets, &Asset::mChunkData);

    int64_t splatInstances = 0;
    int64_t instances = 0;
    for (const auto& [asset, count] : assets) {
        // The work buffers hold one element per splat and instance, multiplied in 64 bits, whereas
        // the streams above hold each listed asset once.
        splatInstances += static_cast<int64_t>(asset->mCount) * count;
        instances += count;
    }
    mViewData.CreateIfRequred(splatInstances);
    mSortKeys.CreateIfRequred(splatInstances);
    mSortPayload.CreateIfRequred(splatInstances);
    mDistanceConstants.CreateIfRequred(instances);
    // The indices never change, so they are written only when the call reports that it created the
    // buffer.
    if (mIndexBuffer.CreateIfRequred(36)) {
        std::memcpy(mIndexBuffer.Map(), kCubeIndices, sizeof(kCubeIndices));
        mIndexBuffer.Unmap();
    }
}

void GaussianSplatRenderer::UpdateParametersTextures(CommandList& list, const qe::PackedParameters& packed,
                                                     const std::vector<ModelInfo>& models)
{
    // The packs are read and staged before anything is recorded, so that a missing pack leaves
    // the list without an open encoder.
    const int32_t instances = std::max(GetAllInstancesCount(models), 1);
    // At least one instance is assumed, so that both textures and their descriptors exist even for
    // an empty scene; a texture cannot have zero rows. Three instances need 7 * 3 = 21 ramp rows.
    const int32_t rows = kRampsPerInstance * instances;
    // Texture and staging buffer grow together and are not shrunk. After a call with more
    // instances, the loop below fills just the leading blocks, and the rows beyond them belong to
    // no current instance.
    if (!mRampsTexture || mRampsRows < rows) {
        mRampsUpload.CreateIfRequredWithSizeInBytes(instances * kRampsBytes);
        mRampsTexture = mDevice.CreateTexture("RampsTexture", Texture2D(Format::R32_FLOAT, kRampWidth, rows, TextureFlags::ShaderResource),
                                              ResourceHeapType::Default, TextureState::CopyDest);
        mDevice.CreateTextureView(*mParameterTextureRange, 0, *mRampsTexture);
        mRampsRows = rows;
    }
    if (!mGradientsTexture || mGradientsRows < instances) {
        mGradientsUpload.CreateIfRequredWithSizeInBytes(instances * kGradientsBytes);
        mGradientsTexture = mDevice.CreateTexture(
            "GradientsTexture", Texture2D(Format::R32G32B32A32_FLOAT, kRampWidth, instances, TextureFlags::ShaderResource),
            ResourceHeapType::Default, TextureState::CopyDest);
        mDevice.CreateTextureView(*mParameterTextureRange, 1, *mGradientsTexture);
        mGradientsRows = instances;
    }
    auto* ramps = static_cast<uint8_t*>(mRampsUpload.DoMap());
    auto* gradients = static_cast<uint8_t*>(mGradientsUpload.DoMap());
    int64_t k = 0;
    for (const ModelInfo& model : models) {
        for (const ModelInfo::Instance& instance : model.mInstances) {
            // Instance k owns seven rows from row 7 * k. For k = 2 that is byte 57344 of the
            // staging buffer, which at 4096 bytes per row is row 14. The gradients need a single
            // row per instance, so there k is the row itself.
            std::memcpy(ramps + kRampsBytes * k, ModelPack(packed, "Ramps", instance.mModelNumber, kRampsBytes).mData,
                        kRampsBytes);
            std::memcpy(gradients + kGradientsBytes * k,
                        ModelPack(packed, "Gradients", instance.mModelNumber, kGradientsBytes).mData, kGradientsBytes);
            ++k;
        }
    }
    mGradientsUpload.Unmap();
    mRampsUpload.Unmap();

    UniquePtr<CopyCommandEncoder> encoder = list.CreateCopyCommandEncoder();
    // The textures arrive in the copy state when new and in the shader state when reused. They
    // leave in the shader state, because the compute passes that follow bind them without a
    // transition of their own.
    encoder->TextureTransitionBarrier(*mRampsTexture, TextureState::CopyDest);
    encoder->CopyToTextureFromBuffer(*mRampsTexture, {}, mRampsUpload.GetBuffer(), 0);
    encoder->TextureTransitionBarrier(*mRampsTexture, TextureState::ShaderResource);
    encoder->TextureTransitionBarrier(*mGradientsTexture, TextureState::CopyDest);
    encoder->CopyToTextureFromBuffer(*mGradientsTexture, {}, mGradientsUpload.GetBuffer(), 0);
    encoder->TextureTransitionBarrier(*mGradientsTexture, TextureState::ShaderResource);
    encoder->EndEncoding();
}

// Writes one noise record per instance, in the walk order by which SortPoints, CalcViewData and
// ExportData bind them. It must therefore run before any of these. Without instances it leaves
// before mapping, as there is nothing to write.
void GaussianSplatRenderer::UpdateNoiseConstants(const qe::PackedParameters& packed, const std::vector<ModelInfo>& models)
{
    mNoiseConstants.CreateIfRequred(GetAllInstancesCount(models));
    if (GetAllInstancesCount(models) == 0)
        return;
    NoiseConstants1* records = mNoiseConstants.Map();
    for (const ModelInfo& model : models) {
        // The pointer steps by the size of NoiseConstants1 while the binders step by kPackBytes;
        // the two must stay equal or later instances would read shifted records.
        for (const ModelInfo::Instance& instance : model.mInstances)
            std::memcpy(records++, ModelPack(packed, "NoiseConstants", instance.mModelNumber, kPackBytes).mData, kPackBytes);
    }
    mNoiseConstants.Unmap();
}

// Binds a model's parts of the shared buffers by byte offset, so that a shader sees the model's
// data from index 0 and needs no base of its own. The slot numbers must agree with the root
// signatures of all the programs dispatched this way. allStreams is false for the distance pass,
// which gets chunks and positions but no colours, SH or other data.
void GaussianSplatRenderer::BindModelStreams(ComputeCommandEncoder& encoder, ComputeProgram& program,
                                             const ModelInfo& model, const StreamOffsets& offsets, bool allStreams)
{
    program.DoSetRootShaderResourceBufferView(encoder, 1, mChunks.GetBuffer(), static_cast<int32_t>(offsets.mChunks));
    program.DoSetRootShaderResourceBufferView(encoder, 2, mPositions.GetBuffer(), static_cast<int32_t>(offsets.mPositions));
    if (allStreams) {
        program.DoSetRootShaderResourceBufferView(encoder, 3, mOther.GetBuffer(), static_cast<int32_t>(offsets.mOther));
        program.DoSetRootShaderResourceBufferView(encoder, 4, mSH.GetBuffer(), static_cast<int32_t>(offsets.mSH));
        const auto format = static_cast<size_t>(model.mAsset->mColorFormat);
        // UploadColors leaves the textures in the copy state; they have to be made readable before
        // the dispatch samples them.
        encoder.TextureTransitionBarrier(*mColorTextures.at(format), TextureState::ShaderResource);
        program.DoSetRootDescriptorTable(encoder, 5, *mColorRange, static_cast<int32_t>(format));
    }
    const uint32_t constants[2] = {GaussianSplatAsset::GetFormatWord(*model.mAsset), static_cast<uint32_t>(offsets.mColorRow)};
    program.DoSetRoot32BitConstants(encoder, 6, 2, constants);
}

// Runs a program once per instance and gives each a separate block of the output buffer.
// bindInstance receives the running index k, for the constants, and the byte offset of the block.
// With 4 bytes per splat, a model of 100 splats with 2 instances and then one of 50 splats get
// offsets 0, 400 and 800. The caller must have set the root signature and the tables common to all
// instances.
void GaussianSplatRenderer::DispatchPerInstance(ComputeCommandEncoder& encoder, ComputeProgram& program,
                                                const std::vector<ModelInfo>& models, bool allStreams,
                                                int64_t bytesPerSplat, const InstanceBinder& bindInstance)
{
    StreamOffsets offsets;
    int64_t output = 0;
    int32_t k = 0;
    for (const ModelInfo& model : models) {
        const int32_t count = SplatCount(model);
        if (count > 0)
            BindModelStreams(encoder, program, model, offsets, allStreams);
        // k also advances for models without splats, because the record loops give those instances
        // a place too. Skipping it would hand every later instance its predecessor's constants.
        // The output offset stays put, since such a model writes nothing.
        for (size_t i = 0; i < model.mInstances.size(); ++i, ++k) {
            if (count == 0)
                continue; // a model without splats is not dispatched
            bindInstance(k, static_cast<int32_t>(output));
            output += bytesPerSplat * count;
            encoder.SetPipelineState(program.GetPipelineState());
            DispatchElements(encoder, count);
        }
        // Outside the instance loop, because the instances of a model read the same stored
        // streams.
        offsets.Advance(*model.mAsset);
    }
}

// Fills the payload, computes a key per splat and sorts the payload by the keys. A splat's key
// sits at the same element index as its view data from CalcViewData, since both go through
// DispatchPerInstance with the same models; that is what lets the sorted payload address the view
// data.
void GaussianSplatRenderer::SortPoints(ComputeCommandEncoder& encoder, const qe::DrawInfo& info,
                                       const std::vector<ModelInfo>& models)
{
    const int32_t n = GetAllSplatsCount(models);
    // The barriers come before the early return, so the payload and the keys are in the same state
    // after this call whether or not the scene has splats.
    encoder.BufferUnorderedAccessBarrier(mSortPayload.GetBuffer());
    encoder.BufferTransitionBarrier(mSortPayload.GetBuffer(), BufferState::UnorderedAccess);
    encoder.BufferTransitionBarrier(mSortKeys.GetBuffer(), BufferState::UnorderedAccess);
    if (n == 0)
        return;
    encoder.SetRootSignature(mIndexProgram.GetRootSignature());
    mIndexProgram.DoSetRootUnorderedAccessBufferView(encoder, 9, mSortPayload.GetBuffer(), 0);
    mIndexProgram.DoSetRoot32BitConstant(encoder, 10, static_cast<uint32_t>(n));
    encoder.SetPipelineState(mIndexProgram.GetPipelineState());
    DispatchElements(encoder, n);

    // Bindings belong to the root signature in force, so the tables and views for the distances
    // have to be set after switching to it.
    encoder.SetRootSignature(mDistanceProgram.GetRootSignature());
    mDistanceProgram.DoSetRootDescriptorTable(encoder, 14, *mSamplerRange, 0);
    mDistanceProgram.DoSetRootDescriptorTable(encoder, 12, *mParameterTextureRange, 0);
    // The view as the distances read it: the fourth element of each of its first three columns negated.
    glm::mat4 view = info.mCameraInfo.mView;
    for (int c = 0; c < 3; ++c)
        view[c][3] = -view[c][3];
    auto* records = mDistanceConstants.Map();
    int32_t k = 0;
    for (const ModelInfo& model : models) {
        for (const ModelInfo::Instance& instance : model.mInstances) {
            auto& record = records[k];
            record.mMatrixAlign = instance.mAlignTransform;
            // Despite its name this holds the view times the model transform, without a
            // projection. The alignment is passed separately.
            record.mMatrixVP = view * instance.mModelTransform;
            record.mSplatCount = SplatCount(model);
            record.mInstanceIndex = k++;
        }
    }
    mDistanceConstants.Unmap();

    // Keys take 4 bytes per splat. The distance records are bound at a stride of 256 bytes, so the
    // record type filled above must have that size.
    DispatchPerInstance(encoder, mDistanceProgram, models, false, 4, [&](int32_t k, int32_t distances) {
        mDistanceProgram.DoSetRootUnorderedAccessBufferView(encoder, 8, mSortKeys.GetBuffer(), distances);
        mDistanceProgram.DoSetRootConstantBufferView(encoder, 11, mNoiseConstants.GetBuffer(), k * kPackBytes);
        mDistanceProgram.DoSetRootConstantBufferView(encoder, 16, mDistanceConstants.GetBuffer(), k * kPackBytes);
    });

    // The sort reads what the two dispatches before it wrote; without these barriers the GPU could
    // start it while those writes are still under way. The barrier after the sort does the same
    // for whoever reads the payload next.
    encoder.BufferUnorderedAccessBarrier(mSortPayload.GetBuffer());
    encoder.BufferUnorderedAccessBarrier(mSortKeys.GetBuffer());
    mSort.Dispatch(encoder, n, mSortKeys, mSortPayload);
    encoder.BufferUnorderedAccessBarrier(mSortPayload.GetBuffer());
}

void GaussianSplatRenderer::WriteLights(std::span<const qe::LightInfo> lights)
{
    // Room for one light is kept even when there are none, because the buffer is bound to slot 18
    // regardless; the shader then gets a light count of 0. The lights are copied as raw bytes, so
    // the buffer's element must have the layout of qe::LightInfo.
    mLights.CreateIfRequred(std::max<size_t>(lights.size(), 1));
    if (lights.empty())
        return;
    std::memcpy(mLights.Map(), lights.data(), lights.size_bytes());
    mLights.Unmap();
}

// The caller must have sized mModelConstants for all instances and must have at least one.
// CalcViewData ensures this by returning early for a scene without splats, ExportData by testing
// the instance count.
void GaussianSplatRenderer::CopyModelConstants(const qe::PackedParameters& packed, const std::vector<ModelInfo>& models)
{
    ModelConstants1* records = mModelConstants.Map();
    for (const ModelInfo& model : models) {
        for (const ModelInfo::Instance& instance : model.mInstances)
            std::memcpy(records++, ModelPack(packed, "ModelConstants", instance.mModelNumber, kPackBytes).mData, kPackBytes);
    }
    mModelConstants.Unmap();
}

// Computes one SplatViewData record per splat and instance for the draw pass. It depends on the
// noise records, parameter textures and colour textures prepared earlier for the same models.
void GaussianSplatRenderer::CalcViewData(ComputeCommandEncoder& encoder, const glm::mat4& view,
                                         const glm::mat4& projection, const qe::DrawInfo& info,
                                         const std::vector<ModelInfo>& models, int outputWidth, int outputHeight)
{
    const qe::PackedParameters::PackedStruct common = info.mPackedParameters->GetStructInfoByName("CommonCpp", kPackBytes);
    const int32_t instances = GetAllInstancesCount(models);
    mViewDataConstants.CreateIfRequred(instances);
    mModelConstants.CreateIfRequred(instances);
    // Done before the early return, so that mViewData is in the same state for an empty scene when
    // the draw pass receives it.
    encoder.BufferTransitionBarrier(mViewData.GetBuffer(), BufferState::UnorderedAccess);
    if (GetAllSplatsCount(models) == 0)
        return;
    encoder.SetRootSignature(mViewDataProgram.GetRootSignature());
    mViewDataProgram.DoSetRootDescriptorTable(encoder, 12, *mParameterTextureRange, 0);
    mViewDataProgram.DoSetRootDescriptorTable(encoder, 14, *mSamplerRange, 0);
    WriteLights(info.mLights);

    // The fourth column of the inverted view is the camera's position in world space, which goes
    // into each record below.
    const glm::mat4 cameraToWorld = glm::inverse(view);
    auto* records = mViewDataConstants.Map();
    int32_t k = 0;
    for (const ModelInfo& model : models) {
        for (const ModelInfo::Instance& instance : model.mInstances) {
            auto& r = records[k];
            r.mMatrixAlign = instance.mAlignTransform;
            r.mMatrixTransform = instance.mModelTransform;
            r.mMatrixWorldToObject = instance.mInverseTransform;
            r.mMatrixVP = projection * view;
            // Read from right to left: a splat is first aligned, then placed by the model
            // transform, then taken into view space. mMatrixVP, by contrast, contains neither of
            // the first two.
            r.mMatrixMV = view * instance.mModelTransform * instance.mAlignTransform;
            r.mMatrixCamera = view;
            r.mMatrixP = projection;
            r.mScreenParams = glm::vec4(static_cast<float>(outputWidth), static_cast<float>(outputHeight), 0.0f, 0.0f);
            r.mWorldSpaceCameraPos = cameraToWorld[3];
            r.mSplatScale = 1.0f;
            r.mSplatOpacityScale = 1.0f;
            r.mSHOrder = model.mAsset->mSHDegree;
            r.mSplatCount = SplatCount(model);
            r.mCameraType = CameraTypeWord(info);
            // The increment sits in the last use of k for this record; moving it up would put the
            // rest of the record in the wrong slot.
            r.mDrawingIndex = k++;
            r.mLightsCount = static_cast<int32_t>(info.mLights.size());
            // Read by byte offset from the CommonCpp pack. The word at 12 is the one
            // SortAndRenderSplats tests to choose the depth path, so the shader and the passes
            // follow the same switch.
            r.mDrawZDepth = common.ReadAt<int32_t>(12);
            r.mZDepthNear = common.ReadAt<float>(16);
            r.mZDepthFar = common.ReadAt<float>(20);
        }
    }
    mViewDataConstants.Unmap();
    CopyModelConstants(*info.mPackedParameters, models);
    mViewDataProgram.DoSetRootShaderResourceBufferView(encoder, 18, mLights.GetBuffer(), 0);

    DispatchPerInstance(encoder, mViewDataProgram, models, true, sizeof(SplatViewData), [&](int32_t k, int32_t viewData) {
        // These records are 768 bytes apart, three times the 256 of the model and noise constants
        // bound below, so the record type must have exactly that size. The same stride is used for
        // the export constants.
        mViewDataProgram.DoSetRootConstantBufferView(encoder, 7, mViewDataConstants.GetBuffer(), k * 768);
        mViewDataProgram.DoSetRootConstantBufferView(encoder, 15, mModelConstants.GetBuffer(), k * kPackBytes);
        mViewDataProgram.DoSetRootConstantBufferView(encoder, 11, mNoiseConstants.GetBuffer(), k * kPackBytes);
        mViewDataProgram.DoSetRootUnorderedAccessBufferView(encoder, 17, mViewData.GetBuffer(), viewData);
    });
}

// Records a whole frame and returns the list without executing it; submitting it is up to the
// caller. The sort takes its view from info while the view data uses the view passed in, so the
// two should describe the same camera, or splats are ordered for one view and drawn in another.
UniquePtr<CommandList> GaussianSplatRenderer::SortAndRenderSplats(Device& device, const glm::mat4& view,
                                                                  const glm::mat4& projection, const qe::DrawInfo& info,
                                                                  const std::vector<ModelInfo>& models, Texture& target)
{
    CheckLimits(models, sizeof(SplatViewData));
    Device::Context& context = device.GetCurrentThreadContext();
    UniquePtr<CommandList> list = context.mCommandQueue->CreateCommandList("MainCommandList");
    // The heaps must be set before any descriptor table is bound, since the tables are ranges
    // within them.
    list->SetDescriptorHeaps(*context.mResourceHeap, context.mSamplerHeap.get());
    CreateResourcesForAssets(*list, MakeAssetList(models));
    UpdateParametersTextures(*list, *info.mPackedParameters, models);
    UpdateNoiseConstants(*info.mPackedParameters, models);
    {
        // The scope ends and destroys the compute encoder before the draw passes use the list for
        // their own encoding.
        UniquePtr<ComputeCommandEncoder> encoder = list->CreateComputeCommandEncoder();
        SortPoints(*encoder, info, models);
        CalcViewData(*encoder, view, projection, info, models, info.mOutputInfo.mOutputWidth, info.mOutputInfo.mOutputHeight);
        encoder->EndEncoding();
    }

    const qe::PackedParameters::PackedStruct common = info.mPackedParameters->GetStructInfoByName("CommonCpp", kPackBytes);
    const bool depthOutput = common.ReadAt<int32_t>(12) != 0;
    Texture* drawTarget = &target;
    if (depthOutput) {
        const TextureDescription& t = target.GetDescription();
        // The intermediate target copies the format and size of the final one and is remade when
        // these change. It has to be readable by shaders as well as drawable, because the
        // background pass takes it as its input.
        if (!SameTexture(mDepthTarget, t.mFormat, t.mWidth, t.mHeight))
            mDepthTarget = device.CreateTexture("ZDepthRT", Texture2D(t.mFormat, t.mWidth, t.mHeight, TextureFlags::RenderTargetShaderResource),
                                                ResourceHeapType::Default, TextureState::RenderTarget);
        drawTarget = mDepthTarget.get();
    }
    // With depth output the splats go to the intermediate texture and the background pass then
    // produces the target from it; otherwise they are drawn straight into the target.
    mSplatPass.Render(*list, mSortPayload, mViewData, mIndexBuffer, GetAllSplatsCount(models), info, *drawTarget);
    if (depthOutput)
        mBackgroundPass.Render(*list, *mDepthTarget, *mSamplerRange, target);
    return list;
}

// Returns one record per splat and instance, in blocks ordered by model and then by instance:
// after a model of 100 splats with 2 instances, the next model's records start at element 200. It
// blocks until the GPU is done.
std::vector<ExportSplatData> GaussianSplatRenderer::ExportData(const qe::PackedParameters& packed,
                                                               std::span<const qe::LightInfo> lights,
                                                               const std::vector<ModelInfo>& models)
{
    CheckLimits(models, sizeof(ExportSplatData));
    Device::Context& context = mDevice.GetCurrentThreadContext();
    UniquePtr<CommandList> list = context.mCommandQueue->CreateCommandList("ExportData");
    list->SetDescriptorHeaps(*context.mResourceHeap, context.mSamplerHeap.get());
    CreateResourcesForAssets(*list, MakeAssetList(models));
    UpdateParametersTextures(*list, packed, models);
    UpdateNoiseConstants(packed, models);

    const int32_t n = GetAllSplatsCount(models);
    const int32_t instances = GetAllInstancesCount(models);
    UniquePtr<ComputeCommandEncoder> encoder = list->CreateComputeCommandEncoder();
    mExportRecords.CreateIfRequred(n);
    mExportReadback.CreateIfRequred(n);
    mExportConstants.CreateIfRequred(instances);
    mModelConstants.CreateIfRequred(instances);
    encoder->SetRootSignature(mExportProgram.GetRootSignature());
    mExportProgram.DoSetRootDescriptorTable(*encoder, 12, *mParameterTextureRange, 0);
    mExportProgram.DoSetRootDescriptorTable(*encoder, 14, *mSamplerRange, 0);
    WriteLights(lights);
    // The buffer is mapped only when there is a record to write; CopyModelConstants relies on the
    // same test.
    if (instances > 0) {
        auto* records = mExportConstants.Map();
        int32_t k = 0;
        for (const ModelInfo& model : models) {
            for (const ModelInfo::Instance& instance : model.mInstances) {
                auto& r = records[k];
                r.mMatrixAlign = instance.mAlignTransform;
                r.mMatrixTransform = instance.mModelTransform;
                r.mMatrixUnscale = instance.mExportTransform;
                r.mRotationQuat = instance.mExportRotation;
                const int32_t degree = model.mAsset->mSHDegree;
                // Pairs each rotation matrix with its field, so entry band - 1 serves band 1, 2 or
                // 3. The min with 3 in the loop keeps the index inside this table, and degree 0
                // skips the loop.
                const std::pair<const std::vector<float>*, float*> bands[] = {
                    {&instance.mSHRotation1, r.mWignerD1}, {&instance.mSHRotation2, r.mWignerD2}, {&instance.mSHRotation3, r.mWignerD3}};
                for (int32_t band = 1; band <= std::min(degree, 3); ++band) {
                    const auto& [values, field] = bands[band - 1];
                    // A band has 2 * band + 1 coefficients, so its square rotation matrix has 9,
                    // 25 or 49 values for bands 1, 2 and 3.
                    const size_t size = static_cast<size_t>((2 * band + 1) * (2 * band + 1));
                    // Zeroing first means that a vector shorter than the matrix, or an empty one,
                    // leaves zeros instead of whatever the mapped memory held; values beyond the
                    // matrix size are cut off so they cannot run into the next field.
                    std::fill(field, field + size, 0.0f);
                    std::copy_n(values->begin(), std::min(values->size(), size), field);
                }
                r.mSplatScale = instance.mExportScale;
                r.mSplatOpacityScale = 1.0f;
                r.mSHOrder = degree;
                r.mSplatCount = SplatCount(model);
                r.mDrawingIndex = k++;
                r.mLightsCount = static_cast<int32_t>(lights.size());
            }
        }
        mExportConstants.Unmap();
        CopyModelConstants(packed, models);
    }
    mExportProgram.DoSetRootShaderResourceBufferView(*encoder, 18, mLights.GetBuffer(), 0);
    encoder->BufferTransitionBarrier(mExportRecords.GetBuffer(), BufferState::UnorderedAccess);

    DispatchPerInstance(*encoder, mExportProgram, models, true, sizeof(ExportSplatData), [&](int32_t k, int32_t exported) {
        mExportProgram.DoSetRootConstantBufferView(*encoder, 15, mModelConstants.GetBuffer(), k * kPackBytes);
        mExportProgram.DoSetRootConstantBufferView(*encoder, 11, mNoiseConstants.GetBuffer(), k * kPackBytes);
        mExportProgram.DoSetRootUnorderedAccessBufferView(*encoder, 19, mExportRecords.GetBuffer(), exported);
        mExportProgram.DoSetRootConstantBufferView(*encoder, 20, mExportConstants.GetBuffer(), k * 768);
    });
    encoder->EndEncoding();
    // The compute encoder is ended and released before the copy encoder is created on the same
    // list.
    encoder.reset();

    UniquePtr<CopyCommandEncoder> copy = list->CreateCopyCommandEncoder();
    copy->BufferTransitionBarrier(mExportRecords.GetBuffer(), BufferState::CopySource);
    // The records lie in the default heap, which the CPU cannot map, so they are copied into the
    // readback buffer first.
    copy->CopyBuffer(mExportReadback.GetBuffer(), mExportRecords.GetBuffer());
    copy->EndEncoding();
    copy.reset();
    // The mapped memory holds the results only once the GPU has finished the copy, so the wait
    // must come before Map.
    context.mCommandQueue->ExecuteAndWait(*list);

    std::vector<ExportSplatData> result(static_cast<size_t>(n));
    // An export without splats still runs its list but returns an empty vector without mapping the
    // buffer.
    if (n > 0) {
        std::memcpy(result.data(), mExportReadback.Map(), result.size() * sizeof(ExportSplatData));
        mExportReadback.Unmap();
    }
    return result;
}
