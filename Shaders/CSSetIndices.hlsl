// The sort's payload before sorting: every splat instance's own index.
#include "ElementGrid.h"

cbuffer SetIndicesConstants : register(b10)
{
    uint _SetIndiceSplatCount;
};
RWStructuredBuffer<uint> _SplatSortKeys : register(u9);

[numthreads(ELEMENT_GROUP_THREADS, 1, 1)]
void CSSetIndices(uint3 group : SV_GroupID, uint3 thread : SV_GroupThreadID)
{
    const uint index = ElementIndex(group, thread.x);
    if (index < _SetIndiceSplatCount)
        _SplatSortKeys[index] = index;
}
