// Sums values * multiplier per thread group in group-shared memory with atomics, then adds
// each group's sum to a global total: results[0] = total, results[1 + g] = sum of group g.
cbuffer Params : register(b0)
{
    uint4 params; // x: value count, y: multiplier (z, w unused)
};
ByteAddressBuffer values : register(t0);
RWByteAddressBuffer results : register(u0);

groupshared uint groupSum;

[numthreads(64, 1, 1)]
void GroupSum(uint3 id : SV_DispatchThreadID, uint3 group : SV_GroupID, uint index : SV_GroupIndex)
{
    if (index == 0)
        groupSum = 0;
    GroupMemoryBarrierWithGroupSync();
    if (id.x < params.x)
        InterlockedAdd(groupSum, values.Load(id.x * 4) * params.y);
    GroupMemoryBarrierWithGroupSync();
    if (index == 0) {
        results.Store(4 + group.x * 4, groupSum);
        uint previous;
        results.InterlockedAdd(0, groupSum, previous);
    }
}
