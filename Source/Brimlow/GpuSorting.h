#pragma once

#include "RenderHelper/Buffer.h"
#include "RenderHelper/ComputeProgram.h"

#include <cstdint>
#include <string>

// The constants every sort kernel reads (register 0).
struct SortConstants {
    uint32_t mNumKeys;
    uint32_t mNumBlocksPerThreadGroup;
    uint32_t mNumThreadGroups;
    uint32_t mNumThreadGroupsWithAdditionalBlocks;
    uint32_t mNumReduceThreadgroupPerBin;
    uint32_t mNumScanValues;
    uint8_t mPadding[232];
};
static_assert(sizeof(SortConstants) == 256);

// GPU radix sort of 32-bit keys with 32-bit payloads: stable, ascending, eight passes of 4 bits,
// recorded into a compute encoder. Devices with more than 8 wave lanes get the kernels that use
// wave operations.
class GpuSorting {
public:
    static constexpr uint32_t kBlockSize = 512; // 128 threads x 4 keys
    static constexpr uint32_t kMaxThreadGroups = 800;

    // The sizes of a sort of `count` keys.
    static SortConstants MakeConstants(uint32_t count);
    // The variant's library suffix for a lane count.
    static std::string KernelSuffix(int32_t laneCount) { return laneCount > 8 ? "Wave" : ""; }

    explicit GpuSorting(qe::render::Device& device);

    // Records the sort of the first `count` elements of keys, carrying payloads. Both buffers
    // allow unordered access and hold at least count elements.
    void Dispatch(qe::render::ComputeCommandEncoder& encoder, int32_t count, Buffer& keys, Buffer& payloads);

    int32_t GetLaneCount() const { return mLaneCount; }
    const std::string& GetKernelSuffix() const { return mKernelSuffix; }

private:
    void Run(qe::render::ComputeCommandEncoder& encoder, ComputeProgram& program, uint32_t groups);

    qe::render::Device& mDevice;
    int32_t mLaneCount;
    std::string mKernelSuffix;
    ComputeProgram mReduce;
    ComputeProgram mScanAdd;
    ComputeProgram mScan;
    ComputeProgram mScatter;
    ComputeProgram mCount;
    StructuredBuffer<SortConstants> mConstants;
    Buffer mKeyScratch;
    Buffer mPayloadScratch;
    Buffer mHistogramScratch;
    Buffer mReducedScratch;
};
