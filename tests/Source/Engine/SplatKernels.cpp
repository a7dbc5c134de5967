/*
 * Builds the inputs of the per-splat kernels and binds them to a compute encoder. The streams come
 * either from an asset or from a count and a point, and carry the format word that tells how their
 * bytes are laid out. SplatKernelInputs holds the rest at rest values, and its Bind joins both on
 * one encoder. The descriptor tables of both come from the heaps of the current thread's context,
 * so streams and inputs should be made on the same thread for one resource heap to serve them.
 */
#include "SplatKernels.h"

#include "Brimlow/SplatRecords.h"
#include "RenderHelper/Buffer.h"
#include "support/UploadBuffer.h"

#include <glm/mat4x4.hpp>

#include <algorithm>
#include <vector>

namespace brimlow::test {

using namespace qe::render;

namespace {

// A stream of the bytes; an empty one holds a word, as the platforms refuse empty buffers.
qe::UniquePtr<qe::render::Buffer> MakeStream(Device& device, const std::string& name, const void* bytes, size_t size)
{
    const uint32_t zero = 0;
    return size > 0 ? MakeUploadBuffer(device, name, bytes, size) : MakeUploadBuffer(device, name, &zero, sizeof zero);
}

qe::UniquePtr<Texture> MakeBlankTexture(Device& device, const std::string& name, Format format, int32_t width,
                                        int32_t height)
{
    // No texel is written; the texture starts in the ShaderResource state, so it can be bound
    // without a barrier.
    TextureDescription description;
    description.mFormat = format;
    description.mWidth = width;
    description.mHeight = height;
    return device.CreateTexture(name, description, ResourceHeapType::Default, TextureState::ShaderResource);
}

// The colour texture of the streams, blank, and the table of one that shows it.
void AddColor(Device& device, SplatStreams& streams, int32_t width, int32_t height)
{
    streams.mColor = MakeBlankTexture(device, "SplatColor", Format::R32G32B32A32_FLOAT, width, height);
    streams.mColorTable = device.GetCurrentThreadContext().mResourceHeap->GetDescriptorRange(1);
    device.CreateTextureView(*streams.mColorTable, 0, *streams.mColor);
}

} // namespace

SplatStreams MakeAssetStreams(Device& device, const GaussianSplatAsset::Asset& asset)
{
    SplatStreams streams;
    streams.mChunks = MakeStream(device, "SplatChunks", asset.mChunkData.data(), asset.mChunkData.size());
    streams.mPositions = MakeStream(device, "SplatPositions", asset.mPosData.data(), asset.mPosData.size());
    streams.mOther = MakeStream(device, "SplatOther", asset.mOtherData.data(), asset.mOtherData.size());
    streams.mSH = MakeStream(device, "SplatSH", asset.mSHData.data(), asset.mSHData.size());
    // Each side is at least 1, so an asset whose colour texture size is 0 still gets a texture for
    // its table.
    AddColor(device, streams, std::max(asset.mColorTextureSize.mWidth, 1), std::max(asset.mColorTextureSize.mHeight, 1));
    streams.mFormat = GaussianSplatAsset::GetFormatWord(asset);
    return streams;
}

SplatStreams MakeCompressedSplatsAt(Device& device, int64_t count, glm::vec3 position)
{
    // Rounds up, so a last chunk that is only partly filled has its row too: kChunkSize + 1 splats
    // take 2 rows. A count of 0 takes none, and MakeStream then puts a word in place of the empty
    // data.
    const size_t chunks = static_cast<size_t>((count + GaussianSplatAsset::kChunkSize - 1) / GaussianSplatAsset::kChunkSize);
    // A row: position minimum and maximum, then log-scale minimum and maximum (12 floats).
    std::vector<float> rows(chunks * 12, 0.0f);
    // Chunk 1, for example, gets the point at floats 12 to 14 and again at 15 to 17, while its
    // log-scale range, 18 to 23, stays 0. With minimum and maximum equal, the range has no extent
    // for a vertex to move in.
    for (size_t c = 0; c < chunks; ++c)
        for (size_t corner : {0, 3}) // the minimum, the maximum
            std::copy_n(&position.x, 3, rows.begin() + static_cast<ptrdiff_t>(c * 12 + corner));
    // The count is widened before the multiplication, so the byte size is worked out in size_t; it
    // must not be negative.
    const std::vector<uint8_t> vertices(static_cast<size_t>(count) * GaussianSplatAsset::kPackedVertexBytes, 0);
    SplatStreams streams;
    streams.mChunks = MakeStream(device, "SplatChunks", rows.data(), rows.size() * sizeof(float));
    streams.mPositions = MakeStream(device, "SplatPositions", vertices.data(), vertices.size());
    // With size 0 the null pointer is never read, as MakeStream uploads its own zero word instead.
    streams.mOther = MakeStream(device, "SplatOther", nullptr, 0);
    streams.mSH = MakeStream(device, "SplatSH", nullptr, 0);
    AddColor(device, streams, 1, 1);
    // Only the position format is named; the asset's other fields keep their defaults, and the
    // word is made from those.
    streams.mFormat = GaussianSplatAsset::GetFormatWord({.mPosFormat = GaussianSplatAsset::VectorFormat::PackedVertex});
    return streams;
}

qe::UniquePtr<qe::render::Buffer> MakeViewDataConstants(Device& device, int32_t count)
{
    // The empty braces initialise the whole block, so fields not set below do not carry leftover
    // stack bytes to the GPU.
    AddPadding<CalcViewDataConstantsWithoutPadding> constants{};
    for (glm::mat4* matrix : {&constants.mMatrixAlign, &constants.mMatrixTransform, &constants.mMatrixWorldToObject,
                              &constants.mMatrixVP, &constants.mMatrixMV, &constants.mMatrixCamera, &constants.mMatrixP})
        *matrix = glm::mat4(1.0f);
    constants.mScreenParams = glm::vec4(64.0f, 64.0f, 0.0f, 0.0f);
    constants.mSplatScale = constants.mSplatOpacityScale = 1.0f;
    constants.mSplatCount = count;
    return MakeUploadBuffer(device, "ViewDataConstants", &constants, sizeof(constants));
}

qe::UniquePtr<qe::render::Buffer> MakeExportConstants(Device& device, int32_t count, int32_t degree)
{
    AddPadding<ExportConstantsWithoutPadding> constants{};
    constants.mMatrixAlign = constants.mMatrixTransform = constants.mMatrixUnscale = glm::mat4(1.0f);
    // The quaternion is stored as x, y, z, w, so the 1 goes last for no rotation; glm::quat's own
    // constructor takes w first.
    constants.mRotationQuat = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    constants.mSplatScale = constants.mSplatOpacityScale = 1.0f;
    constants.mSHOrder = degree;
    constants.mSplatCount = count;
    return MakeUploadBuffer(device, "ExportConstants", &constants, sizeof(constants));
}

// Keeps a reference to the thread's context, so the device and that context must outlive this
// object.
SplatKernelInputs::SplatKernelInputs(Device& device)
    : mContext(device.GetCurrentThreadContext())
{
    // One buffer stands in for three inputs, bound at registers 11, 15 and 18, so its 256 bytes
    // must cover the largest of what the kernels read there.
    const std::vector<uint8_t> zeros(256, 0);
    mZeros = MakeUploadBuffer(device, "Zeros", zeros.data(), zeros.size());
    mRamps = MakeBlankTexture(device, "Ramps", Format::R32_FLOAT, 1024, 7);
    mGradients = MakeBlankTexture(device, "Gradients", Format::R32G32B32A32_FLOAT, 1024, 1);
    mSampler = device.CreateSampler("Linear", SamplerDescription{});
    // Ramps and gradients sit side by side in one range, slots 0 and 1, so the single table bound
    // at register 12 reaches both. The sampler needs a range of its own, from the sampler heap.
    mTextures = mContext.mResourceHeap->GetDescriptorRange(2);
    mSamplers = mContext.mSamplerHeap->GetDescriptorRange(1);
    device.CreateTextureView(*mTextures, 0, *mRamps);
    device.CreateTextureView(*mTextures, 1, *mGradients);
    device.CreateSamplerView(*mSamplers, 0, *mSampler);
}

// The kernel's own constants (register 7 or 20) and any output buffers are left to the caller. The
// program must have parameters at each register set here, and the streams and this object must
// live until the GPU has finished.
void SplatKernelInputs::Bind(ComputeCommandEncoder& encoder, const ComputeProgram& program,
                             const SplatStreams& streams) const
{
    program.DoSetRootShaderResourceBufferView(encoder, 1, *streams.mChunks, 0);
    program.DoSetRootShaderResourceBufferView(encoder, 2, *streams.mPositions, 0);
    program.DoSetRootShaderResourceBufferView(encoder, 3, *streams.mOther, 0);
    program.DoSetRootShaderResourceBufferView(encoder, 4, *streams.mSH, 0);
    program.DoSetRootDescriptorTable(encoder, 5, *streams.mColorTable, 0);
    // The format word goes in as a root constant beside the streams it describes; a word from
    // other streams would have the kernel misread these bytes.
    const uint32_t splatConstants[2] = {streams.mFormat, 0};
    program.DoSetRoot32BitConstants(encoder, 6, 2, splatConstants);
    BindNoiseAndRamps(encoder, program);
    program.DoSetRootConstantBufferView(encoder, 15, *mZeros, 0);
    program.DoSetRootShaderResourceBufferView(encoder, 18, *mZeros, 0);
}

// Needs no streams, so a kernel that reads none can be given these registers directly; after Bind
// the call is not needed, as Bind makes it itself.
void SplatKernelInputs::BindNoiseAndRamps(ComputeCommandEncoder& encoder, const ComputeProgram& program) const
{
    program.DoSetRootConstantBufferView(encoder, 11, *mZeros, 0);
    program.DoSetRootDescriptorTable(encoder, 12, *mTextures, 0);
    program.DoSetRootDescriptorTable(encoder, 14, *mSamplers, 0);
}

} // namespace brimlow::test
