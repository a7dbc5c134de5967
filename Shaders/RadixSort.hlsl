// Stable least-significant-digit radix sort of 32-bit keys with 32-bit payloads, 4 bits per pass
// (16 bins), in five kernels per pass:
//   count    each thread group counts the digits of its keys into the histogram scratch,
//            bin-major: histogram[bin * groups + group];
//   reduce   sums the histogram in runs of 512 groups per bin into the reduced scratch;
//   scan     exclusive scan of the reduced sums (bin-major order gives every run its start);
//   scanAdd  exclusive scan of each run of the histogram plus the run's start: every group now
//            knows where its keys of each bin go;
//   scatter  moves each key and payload to its place, keeping the input order of equal digits.
// A thread group has 128 threads and takes `blocksPerGroup` consecutive blocks of 512 keys, the
// first `groupsWithExtraBlock` groups one more. Count and scatter split a group's keys into
// contiguous runs, in order, each walked by one thread that counts its digits in registers; one
// scan of the per-run counts in (bin, run) order then gives every key its place. That costs three
// group barriers per group whatever its size, where a scan per block costs a dozen per block.
// Drivers that run compute on the CPU (a group's threads as SIMD batches, switched at every
// barrier, each group-memory access a loop over the lanes) pay for every barrier and every
// access of every thread, so the runs are few and long: 32 per group.
// With WAVE defined the reduce and scan kernels' in-group scans use wave operations (any lane
// count).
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

// Count and scatter split a group's keys into RUNS contiguous runs, walked by the first RUNS
// threads; counters[bin * RUNS + run] holds the keys of a bin in a run.
#define RUNS 32
groupshared uint counters[BINS * RUNS];
// Every thread sums one segment of one bin's counters: segments tile the counters in bin-major
// order, SEGMENTS_PER_BIN to a bin.
#define SEGMENT_LENGTH (BINS * RUNS / THREADS)
#define SEGMENTS_PER_BIN (RUNS / SEGMENT_LENGTH)
groupshared uint segmentSums[THREADS];

// The keys [start, end) of the thread's run; empty for the threads past the runs.
void ThreadRun(uint group, uint thread, out uint start, out uint end)
{
    const uint length = BlockCount(group) * (BLOCK_SIZE / RUNS);
    start = FirstBlock(group) * BLOCK_SIZE + thread * length;
    end = thread < RUNS ? min(start + length, KEY_COUNT) : start;
}

// Counts the digits of the thread's run into its counters. The counting runs in registers, two
// bins to a word in 16-bit halves: a run holds (blocks per group + 1) x 16 keys, at most 21,000
// for the largest buffer of keys (2^29).
void CountRun(uint group, uint thread)
{
    uint4 low = uint4(0, 0, 0, 0);  // bins 0-7
    uint4 high = uint4(0, 0, 0, 0); // bins 8-15
    uint start, end;
    ThreadRun(group, thread, start, end);
    for (uint index = start; index < end; ++index) {
        const uint digit = Digit(sourceKeys[index]);
        const uint word = digit >> 1;
        const uint half = (digit & 1) * 16;
        low += uint4(uint4(0, 1, 2, 3) == word) << half;
        high += uint4(uint4(4, 5, 6, 7) == word) << half;
    }
    const uint words = thread < RUNS ? BINS / 2 : 0;
    for (uint w = 0; w < words; ++w) {
        const uint packed = w < 4 ? low[w] : high[w - 4];
        counters[2 * w * RUNS + thread] = packed & 0xFFFF;
        counters[(2 * w + 1) * RUNS + thread] = packed >> 16;
    }
    GroupMemoryBarrierWithGroupSync();
}

// Sums the thread's segment of the counters into segmentSums[thread]; returns the counters'
// first index of the segment.
uint SumCounterSegment(uint thread)
{
    const uint first = thread * SEGMENT_LENGTH;
    uint sum = 0;
    for (uint i = 0; i < SEGMENT_LENGTH; ++i)
        sum += counters[first + i];
    segmentSums[thread] = sum;
    GroupMemoryBarrierWithGroupSync();
    return first;
}

[numthreads(THREADS, 1, 1)]
void FfxParallelSortCount(uint thread : SV_GroupThreadID, uint group : SV_GroupID)
{
    CountRun(group, thread);
    SumCounterSegment(thread);
    if (thread < BINS) {
        uint total = 0;
        for (uint segment = 0; segment < SEGMENTS_PER_BIN; ++segment)
            total += segmentSums[thread * SEGMENTS_PER_BIN + segment];
        histogram[thread * GROUPS + group] = total;
    }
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

[numthreads(THREADS, 1, 1)]
void FfxParallelSortScatter(uint thread : SV_GroupThreadID, uint group : SV_GroupID)
{
    CountRun(group, thread);
    // Turn every counter into the destination of the first key it counted: the bin's start for
    // this group plus the keys of the bin in earlier runs.
    const uint first = SumCounterSegment(thread);
    const uint bin = thread / SEGMENTS_PER_BIN;
    uint place = histogram[bin * GROUPS + group];
    for (uint segment = bin * SEGMENTS_PER_BIN; segment < thread; ++segment)
        place += segmentSums[segment];
    for (uint i = 0; i < SEGMENT_LENGTH; ++i) {
        const uint count = counters[first + i];
        counters[first + i] = place;
        place += count;
    }
    GroupMemoryBarrierWithGroupSync();

    uint start, end;
    ThreadRun(group, thread, start, end);
    for (uint index = start; index < end; ++index) {
        const uint key = sourceKeys[index];
        const uint counter = Digit(key) * RUNS + thread;
        const uint destination = counters[counter];
        counters[counter] = destination + 1;
        destinationKeys[destination] = key;
        destinationPayloads[destination] = sourcePayloads[index];
    }
}
