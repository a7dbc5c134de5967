/*
 * Records a radix sort, lowest digit first, in which a pass runs five kernels in a fixed order:
 * count, reduce, scan, scan-add, scatter. Count fills a histogram of the current digit, the middle
 * three turn it into output positions, and scatter moves keys and payloads there. The caller's
 * buffers and the scratch buffers swap roles after each pass. Dispatch sizes the scratch buffers
 * and writes the shared constants first; nothing is sorted until the recorded commands execute.
 */
#include "Brimlow/GpuSorting.h"

#include "PluginBase/RenderUtils/WaveGetLaneCount.h"

#include <utility>

using qe::render::BufferFlags;
using qe::render::BufferState;
using qe::render::ResourceHeapType;

namespace {

int32_t MeasureLaneCount(qe::render::Device& device)
{
    // Zero lanes stands for no wave support, and KernelSuffix then picks the plain kernels.
    return device.GetWaveOperationsSupported() ? qe::WaveGetLaneCount(device) : 0;
}

// One bin for each value of a 4-bit digit.
constexpr uint32_t kBins = 16;

uint32_t BlockCount(uint32_t count)
{
    // Rounds up, so 513 keys take 2 blocks and 0 keys take none.
    return (count + GpuSorting::kBlockSize - 1) / GpuSorting::kBlockSize;
}

} // namespace

SortConstants GpuSorting::MakeConstants(uint32_t count)
{
    const uint32_t blocks = BlockCount(count);
    // From the cap on, groups take more blocks instead of growing in number. 1,000,000 keys make
    // 1954 blocks: 800 groups take 2 each, and 354 of them take one more.
    const bool capped = blocks >= kMaxThreadGroups;
    const uint32_t groups = capped ? kMaxThreadGroups : blocks;
    // Each bin gets one reduce group per 512 thread groups or part of them: 800 groups give 2 per
    // bin, 32 in all.
    const uint32_t reduceGroups = groups < 512 ? kBins : kBins * ((groups + 511) / 512);
    SortConstants constants{};
    constants.mNumKeys = count;
    constants.mNumBlocksPerThreadGroup = capped ? blocks / kMaxThreadGroups : 1;
    constants.mNumThreadGroups = groups;
    constants.mNumThreadGroupsWithAdditionalBlocks = capped ? blocks % kMaxThreadGroups : 0;
    constants.mNumReduceThreadgroupPerBin = reduceGroups / kBins;
    constants.mNumScanValues = reduceGroups;
    return constants;
}

// The initialisers rely on the declaration order of the members: the lane count gives the suffix,
// which must exist before the kernel names are built. The registers declared in the body have to
// match those Dispatch binds for the same kernel.
GpuSorting::GpuSorting(qe::render::Device& device)
    : mDevice(device), mLaneCount(MeasureLaneCount(device)), mKernelSuffix(KernelSuffix(mLaneCount)),
      mReduce(device, "FfxParallelSortReduce" + mKernelSuffix, 0),
      mScanAdd(device, "FfxParallelSortScanAdd" + mKernelSuffix, 0),
      mScan(device, "FfxParallelSortScan" + mKernelSuffix, 0),
      mScatter(device, "FfxParallelSortScatter" + mKernelSuffix, 0),
      mCount(device, "FfxParallelSortCount" + mKernelSuffix, 0),
      mConstants(device, "SortConstantsBuffer", ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None),
      mKeyScratch(device, "SortScratchBuffer", 4, ResourceHeapType::Default, BufferState::Common,
                  BufferFlags::AllowUnorderedAccess),
      mPayloadScratch(device, "PayloadScratchBuffer", 4, ResourceHeapType::Default, BufferState::Common,
                      BufferFlags::AllowUnorderedAccess),
      mHistogramScratch(device, "ScratchBuffer", 4, ResourceHeapType::Default, BufferState::Common,
                        BufferFlags::AllowUnorderedAccess),
      mReducedScratch(device, "ReducedScratchBuffer", 4, ResourceHeapType::Default, BufferState::Common,
                      BufferFlags::AllowUnorderedAccess)
{
    mReduce.DoAddConstantBufferView(0);
    mReduce.DoAddUnorderedAccessBufferView(6);
    mReduce.DoAddUnorderedAccessBufferView(7);
    mScanAdd.DoAddConstantBufferView(0);
    for (int32_t r : {8, 9, 10})
        mScanAdd.DoAddUnorderedAccessBufferView(r);
    mScan.DoAddConstantBufferView(0);
    mScan.DoAddUnorderedAccessBufferView(8);
    mScan.DoAddUnorderedAccessBufferView(9);
    mScatter.DoAddConstantBufferView(0);
    mScatter.DoAddConstants(1, 1);
    for (int32_t r : {2, 3, 4, 5, 6})
        mScatter.DoAddUnorderedAccessBufferView(r);
    mCount.DoAddConstantBufferView(0);
    mCount.DoAddConstants(1, 1);
    mCount.DoAddUnorderedAccessBufferView(2);
    mCount.DoAddUnorderedAccessBufferView(6);
    mConstants.CreateIfRequred(1);
}

// Expects the program's root signature and bindings to be set already, since it adds only the
// pipeline state.
void GpuSorting::Run(qe::render::ComputeCommandEncoder& encoder, ComputeProgram& program, uint32_t groups)
{
    encoder.SetPipelineState(program.GetPipelineState());
    encoder.Dispatch(static_cast<int32_t>(groups), 1, 1, 128, 1, 1);
}

void GpuSorting::Dispatch(qe::render::ComputeCommandEncoder& encoder, int32_t count, Buffer& keys, Buffer& payloads)
{
    const uint32_t n = static_cast<uint32_t>(count);
    const uint32_t blocks = BlockCount(n);
    mKeyScratch.CreateIfRequred(n);
    mPayloadScratch.CreateIfRequred(n);
    // Sized from the block count, which is never below the capped group count, so 16 counters per
    // group fit.
    mHistogramScratch.CreateIfRequred(int64_t{kBins} * blocks);
    mReducedScratch.CreateIfRequred(int64_t{kBins} * ((blocks + 511) / 512));
    // Only the scratch buffers are transitioned here; the caller's keys and payloads must already
    // be in the unordered-access state.
    for (Buffer* scratch : {&mKeyScratch, &mPayloadScratch, &mHistogramScratch, &mReducedScratch})
        encoder.BufferTransitionBarrier(scratch->GetBuffer(), BufferState::UnorderedAccess);

    const SortConstants constants = MakeConstants(n);
    *mConstants.Map() = constants;
    mConstants.Unmap();

    qe::render::Buffer& constantBuffer = mConstants.GetBuffer();
    qe::render::Buffer& histogram = mHistogramScratch.GetBuffer();
    qe::render::Buffer& reduced = mReducedScratch.GetBuffer();
    qe::render::Buffer* sourceKeys = &keys.GetBuffer();
    qe::render::Buffer* destinationKeys = &mKeyScratch.GetBuffer();
    qe::render::Buffer* sourcePayloads = &payloads.GetBuffer();
    qe::render::Buffer* destinationPayloads = &mPayloadScratch.GetBuffer();
    const uint32_t groups = constants.mNumThreadGroups;
    const uint32_t reduceGroups = constants.mNumScanValues;

    // Eight passes mean an even number of swaps, so the result ends in the caller's buffers.
    // Stability keeps the order of the lower digits: 0x21, 0x12 stays so after shift 0 and becomes
    // 0x12, 0x21 after shift 4.
    for (uint32_t shift = 0; shift < 32; shift += 4) {
        encoder.SetRootSignature(mCount.GetRootSignature());
        mCount.DoSetRootConstantBufferView(encoder, 0, constantBuffer, 0);
        // A root constant, because the shift changes between passes while the constant buffer
        // holds one record for them all.
        mCount.DoSetRoot32BitConstant(encoder, 1, shift);
        mCount.DoSetRootUnorderedAccessBufferView(encoder, 2, *sourceKeys, 0);
        mCount.DoSetRootUnorderedAccessBufferView(encoder, 6, histogram, 0);
        Run(encoder, mCount, groups);
        encoder.BufferUnorderedAccessBarrier(histogram);

        encoder.SetRootSignature(mReduce.GetRootSignature());
        mReduce.DoSetRootConstantBufferView(encoder, 0, constantBuffer, 0);
        mReduce.DoSetRootUnorderedAccessBufferView(encoder, 6, histogram, 0);
        mReduce.DoSetRootUnorderedAccessBufferView(encoder, 7, reduced, 0);
        Run(encoder, mReduce, reduceGroups);
        encoder.BufferUnorderedAccessBarrier(reduced);

        encoder.SetRootSignature(mScan.GetRootSignature());
        mScan.DoSetRootConstantBufferView(encoder, 0, constantBuffer, 0);
        mScan.DoSetRootUnorderedAccessBufferView(encoder, 8, reduced, 0);
        mScan.DoSetRootUnorderedAccessBufferView(encoder, 9, reduced, 0);
        // One group is enough: the cap leaves at most 32 values, well within a block of 512.
        Run(encoder, mScan, 1);
        // Reduce read the histogram and scan-add overwrites it, so it needs ordering although the
        // scan did not touch it.
        encoder.BufferUnorderedAccessBarrier(histogram);
        encoder.BufferUnorderedAccessBarrier(reduced);

        encoder.SetRootSignature(mScanAdd.GetRootSignature());
        mScanAdd.DoSetRootConstantBufferView(encoder, 0, constantBuffer, 0);
        mScanAdd.DoSetRootUnorderedAccessBufferView(encoder, 8, histogram, 0);
        mScanAdd.DoSetRootUnorderedAccessBufferView(encoder, 9, histogram, 0);
        mScanAdd.DoSetRootUnorderedAccessBufferView(encoder, 10, reduced, 0);
        Run(encoder, mScanAdd, reduceGroups);
        encoder.BufferUnorderedAccessBarrier(*sourceKeys);
        encoder.BufferUnorderedAccessBarrier(*sourcePayloads);
        encoder.BufferUnorderedAccessBarrier(histogram);
        encoder.BufferUnorderedAccessBarrier(reduced); // the next pass's reduce overwrites what this read

        encoder.SetRootSignature(mScatter.GetRootSignature());
        mScatter.DoSetRootConstantBufferView(encoder, 0, constantBuffer, 0);
        mScatter.DoSetRoot32BitConstant(encoder, 1, shift);
        mScatter.DoSetRootUnorderedAccessBufferView(encoder, 2, *sourceKeys, 0);
        mScatter.DoSetRootUnorderedAccessBufferView(encoder, 3, *destinationKeys, 0);
        mScatter.DoSetRootUnorderedAccessBufferView(encoder, 6, histogram, 0);
        mScatter.DoSetRootUnorderedAccessBufferView(encoder, 4, *sourcePayloads, 0);
        mScatter.DoSetRootUnorderedAccessBufferView(encoder, 5, *destinationPayloads, 0);
        Run(encoder, mScatter, groups);
        // Every buffer the scatter bound: the next pass writes the ones it read.
        for (qe::render::Buffer* buffer : {sourceKeys, destinationKeys, sourcePayloads, destinationPayloads, &histogram})
            encoder.BufferUnorderedAccessBarrier(*buffer);

        std::swap(sourceKeys, destinationKeys);
        std::swap(sourcePayloads, destinationPayloads);
    }
}
