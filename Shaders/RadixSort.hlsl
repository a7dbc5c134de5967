// Stable least-significant-digit radix sort of 32-bit keys with 32-bit payloads, 4 bits per pass
// (16 bins), in five kernels per pass:
//   count    each thread group counts the digits of its blocks of 512 keys into the histogram
//            scratch, bin-major: histogram[bin * groups + group];
//   reduce   sums the histogram in runs of 512 groups per bin into the reduced scratch;
//   scan     exclusive scan of the reduced sums (bin-major order gives every run its start);
//   scanAdd  exclusive scan of each run of the histogram plus the run's start: every group now
//            knows where its keys of each bin go;
//   scatter  moves each key and payload to its place, keeping the input order of equal digits.
// A thread group has 128 threads, each taking 4 consecutive keys of a block. Groups take
// `blocksPerGroup` consecutive blocks, the first `groupsWithExtraBlock` groups one more.
// With WAVE defined the in-group scans and sums use wave operations (any lane count).
#define THREADS 128
#define KEYS_PER_THREAD 4
#define BLOCK_SIZE (THREADS * KEYS_PER_THREAD)
#define BINS 16

cbuffer SortConstants : register(b0)
{
    uint4 sortSizes;  // keys, blocks per group, groups, groups with an extra block
    uint4 sortReduce; // reduce groups per bin, scan values
};
cbuffer SortShift : register(b1)
{
    uint shift;
};

RWStructuredBuffer<uint> sourceKeys : register(u2);
RWStructuredBuffer<uint> destinationKeys : register(u3);
RWStructuredBuffer<uint> sourcePayloads : register(u4);
RWStructuredBuffer<uint> destinationPayloads : register(u5);
RWStructuredBuffer<uint> histogram : register(u6);
RWStructuredBuffer<uint> reduced : register(u7);
RWStructuredBuffer<uint> scanSource : register(u8);
RWStructuredBuffer<uint> scanDestination : register(u9);
RWStructuredBuffer<uint> scanOffsets : register(u10);

#define KEY_COUNT sortSizes.x
#define BLOCKS_PER_GROUP sortSizes.y
#define GROUPS sortSizes.z
#define GROUPS_WITH_EXTRA_BLOCK sortSizes.w
#define REDUCE_GROUPS_PER_BIN sortReduce.x
#define SCAN_VALUES sortReduce.y

groupshared uint scratch[THREADS];
groupshared uint groupTotal;

#ifdef WAVE
// The exclusive prefix sum of the lanes before this one. WavePrefixSum is exclusive, but some HLSL
// compilers emit an inclusive scan for it; counting the lanes tells which one was emitted.
uint WaveExclusiveSum(uint value)
{
    const uint sum = WavePrefixSum(value);
    const bool inclusive = WavePrefixSum(1u) != WaveGetLaneIndex();
    return inclusive ? sum - value : sum;
}

// Exclusive prefix sum of one value per thread over the group; `total` gets the group's sum.
uint GroupExclusiveScan(uint value, uint thread, out uint total)
{
    const uint lanes = WaveGetLaneCount();
    const uint wave = thread / lanes;
    const uint inWave = WaveExclusiveSum(value);
    if (WaveGetLaneIndex() == lanes - 1)
        scratch[wave] = inWave + value;
    GroupMemoryBarrierWithGroupSync();
    uint before = 0;
    total = 0;
    for (uint w = 0; w < THREADS / lanes; ++w) {
        const uint sum = scratch[w];
        before += w < wave ? sum : 0;
        total += sum;
    }
    GroupMemoryBarrierWithGroupSync();
    return before + inWave;
}
#else
uint GroupExclusiveScan(uint value, uint thread, out uint total)
{
    scratch[thread] = value;
    GroupMemoryBarrierWithGroupSync();
    for (uint step = 1; step < THREADS; step <<= 1) {
        const uint add = thread >= step ? scratch[thread - step] : 0;
        GroupMemoryBarrierWithGroupSync();
        scratch[thread] += add;
        GroupMemoryBarrierWithGroupSync();
    }
    const uint inclusive = scratch[thread];
    total = scratch[THREADS - 1];
    GroupMemoryBarrierWithGroupSync();
    return inclusive - value;
}
#endif

uint FirstBlock(uint group)
{
    const uint extra = min(group, GROUPS_WITH_EXTRA_BLOCK);
    return group * BLOCKS_PER_GROUP + extra;
}

uint BlockCount(uint group)
{
    return BLOCKS_PER_GROUP + (group < GROUPS_WITH_EXTRA_BLOCK ? 1 : 0);
}

uint Digit(uint key)
{
    return (key >> shift) & (BINS - 1);
}

groupshared uint binCounts[BINS];

[numthreads(THREADS, 1, 1)]
void FfxParallelSortCount(uint thread : SV_GroupThreadID, uint group : SV_GroupID)
{
    if (thread < BINS)
        binCounts[thread] = 0;
    GroupMemoryBarrierWithGroupSync();
    const uint first = FirstBlock(group);
    const uint blocks = BlockCount(group);
    for (uint block = first; block < first + blocks; ++block) {
        for (uint i = 0; i < KEYS_PER_THREAD; ++i) {
            const uint index = block * BLOCK_SIZE + thread * KEYS_PER_THREAD + i;
            if (index < KEY_COUNT)
                InterlockedAdd(binCounts[Digit(sourceKeys[index])], 1);
        }
    }
    GroupMemoryBarrierWithGroupSync();
    if (thread < BINS)
        histogram[thread * GROUPS + group] = binCounts[thread];
}

[numthreads(THREADS, 1, 1)]
void FfxParallelSortReduce(uint thread : SV_GroupThreadID, uint group : SV_GroupID)
{
    const uint bin = group / REDUCE_GROUPS_PER_BIN;
    const uint part = group % REDUCE_GROUPS_PER_BIN;
    uint sum = 0;
    for (uint i = 0; i < KEYS_PER_THREAD; ++i) {
        const uint entry = part * BLOCK_SIZE + thread * KEYS_PER_THREAD + i;
        if (entry < GROUPS)
            sum += histogram[bin * GROUPS + entry];
    }
    uint total;
    GroupExclusiveScan(sum, thread, total);
    if (thread == 0)
        reduced[group] = total;
}

[numthreads(THREADS, 1, 1)]
void FfxParallelSortScan(uint thread : SV_GroupThreadID)
{
    uint carry = 0;
    for (uint start = 0; start < SCAN_VALUES; start += THREADS) {
        const uint index = start + thread;
        const uint value = index < SCAN_VALUES ? scanSource[index] : 0;
        uint total;
        const uint prefix = GroupExclusiveScan(value, thread, total);
        if (index < SCAN_VALUES)
            scanDestination[index] = carry + prefix;
        carry += total;
    }
}

[numthreads(THREADS, 1, 1)]
void FfxParallelSortScanAdd(uint thread : SV_GroupThreadID, uint group : SV_GroupID)
{
    const uint bin = group / REDUCE_GROUPS_PER_BIN;
    const uint part = group % REDUCE_GROUPS_PER_BIN;
    uint values[KEYS_PER_THREAD];
    uint sum = 0;
    for (uint i = 0; i < KEYS_PER_THREAD; ++i) {
        const uint entry = part * BLOCK_SIZE + thread * KEYS_PER_THREAD + i;
        values[i] = entry < GROUPS ? scanSource[bin * GROUPS + entry] : 0;
        sum += values[i];
    }
    uint total;
    uint offset = scanOffsets[group] + GroupExclusiveScan(sum, thread, total);
    for (uint j = 0; j < KEYS_PER_THREAD; ++j) {
        const uint entry = part * BLOCK_SIZE + thread * KEYS_PER_THREAD + j;
        if (entry < GROUPS)
            scanDestination[bin * GROUPS + entry] = offset;
        offset += values[j];
    }
}


// The scatter's per-bin counts of one thread: 16 bins of 16 bits in eight words.
struct BinCounts {
    uint4 low;  // bins 0-7
    uint4 high; // bins 8-15
};

groupshared uint4 packedLow[THREADS];
groupshared uint4 packedHigh[THREADS];

#ifdef WAVE
uint4 WaveExclusiveSum4(uint4 value)
{
    const uint4 sum = WavePrefixSum(value);
    const bool inclusive = WavePrefixSum(1u) != WaveGetLaneIndex();
    return inclusive ? sum - value : sum;
}

// Exclusive prefix of every bin's count over the group; `total` gets the sums.
BinCounts GroupExclusiveScanBins(BinCounts value, uint thread, out BinCounts total)
{
    const uint lanes = WaveGetLaneCount();
    const uint wave = thread / lanes;
    BinCounts prefix;
    prefix.low = WaveExclusiveSum4(value.low);
    prefix.high = WaveExclusiveSum4(value.high);
    if (WaveGetLaneIndex() == lanes - 1) {
        packedLow[wave] = prefix.low + value.low;
        packedHigh[wave] = prefix.high + value.high;
    }
    GroupMemoryBarrierWithGroupSync();
    total.low = uint4(0, 0, 0, 0);
    total.high = uint4(0, 0, 0, 0);
    for (uint w = 0; w < THREADS / lanes; ++w) {
        if (w < wave) {
            prefix.low += packedLow[w];
            prefix.high += packedHigh[w];
        }
        total.low += packedLow[w];
        total.high += packedHigh[w];
    }
    GroupMemoryBarrierWithGroupSync();
    return prefix;
}
#else
// Exclusive prefix of every bin's count over the group in one scan; `total` gets the sums.
BinCounts GroupExclusiveScanBins(BinCounts value, uint thread, out BinCounts total)
{
    packedLow[thread] = value.low;
    packedHigh[thread] = value.high;
    GroupMemoryBarrierWithGroupSync();
    for (uint step = 1; step < THREADS; step <<= 1) {
        const uint4 addLow = thread >= step ? packedLow[thread - step] : uint4(0, 0, 0, 0);
        const uint4 addHigh = thread >= step ? packedHigh[thread - step] : uint4(0, 0, 0, 0);
        GroupMemoryBarrierWithGroupSync();
        packedLow[thread] += addLow;
        packedHigh[thread] += addHigh;
        GroupMemoryBarrierWithGroupSync();
    }
    BinCounts prefix;
    prefix.low = packedLow[thread] - value.low;
    prefix.high = packedHigh[thread] - value.high;
    total.low = packedLow[THREADS - 1];
    total.high = packedHigh[THREADS - 1];
    GroupMemoryBarrierWithGroupSync();
    return prefix;
}

#endif

uint BinOf(BinCounts counts, uint bin)
{
    const uint word = bin >> 1;
    const uint packed = word < 4 ? counts.low[word] : counts.high[word - 4];
    return (packed >> ((bin & 1) * 16)) & 0xFFFF;
}

void AddToBin(inout BinCounts counts, uint bin)
{
    const uint word = bin >> 1;
    const uint one = 1u << ((bin & 1) * 16);
    if (word < 4)
        counts.low[word] += one;
    else
        counts.high[word - 4] += one;
}

groupshared uint binStarts[BINS];

[numthreads(THREADS, 1, 1)]
void FfxParallelSortScatter(uint thread : SV_GroupThreadID, uint group : SV_GroupID)
{
    if (thread < BINS)
        binStarts[thread] = histogram[thread * GROUPS + group];
    GroupMemoryBarrierWithGroupSync();
    const uint first = FirstBlock(group);
    const uint blocks = BlockCount(group);
    for (uint block = first; block < first + blocks; ++block) {
        uint keys[KEYS_PER_THREAD];
        uint digits[KEYS_PER_THREAD];
        for (uint i = 0; i < KEYS_PER_THREAD; ++i) {
            const uint index = block * BLOCK_SIZE + thread * KEYS_PER_THREAD + i;
            keys[i] = index < KEY_COUNT ? sourceKeys[index] : 0;
            digits[i] = index < KEY_COUNT ? Digit(keys[i]) : BINS; // BINS: no key
        }
        BinCounts mine;
        mine.low = uint4(0, 0, 0, 0);
        mine.high = uint4(0, 0, 0, 0);
        for (uint k = 0; k < KEYS_PER_THREAD; ++k) {
            if (digits[k] < BINS)
                AddToBin(mine, digits[k]);
        }
        BinCounts total;
        const BinCounts before = GroupExclusiveScanBins(mine, thread, total);
        BinCounts seen;
        seen.low = uint4(0, 0, 0, 0);
        seen.high = uint4(0, 0, 0, 0);
        for (uint m = 0; m < KEYS_PER_THREAD; ++m) {
            const uint bin = digits[m];
            if (bin < BINS) {
                const uint place = binStarts[bin] + BinOf(before, bin) + BinOf(seen, bin);
                const uint index = block * BLOCK_SIZE + thread * KEYS_PER_THREAD + m;
                destinationKeys[place] = keys[m];
                destinationPayloads[place] = sourcePayloads[index];
                AddToBin(seen, bin);
            }
        }
        GroupMemoryBarrierWithGroupSync(); // every thread has read binStarts
        if (thread < BINS)
            binStarts[thread] += BinOf(total, thread);
        GroupMemoryBarrierWithGroupSync();
    }
}
