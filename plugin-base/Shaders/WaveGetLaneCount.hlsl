// Writes the number of lanes in one wave (SIMD group) of the device as a uint at byte 0.
RWByteAddressBuffer laneCount : register(u0);

[numthreads(1, 1, 1)]
void WaveGetLaneCountKernel()
{
    laneCount.Store(0, WaveGetLaneCount());
}
