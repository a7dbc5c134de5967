// The sort's payload before sorting: every splat instance's own index.
cbuffer SetIndicesConstants : register(b10)
{
    uint _SetIndiceSplatCount;
};
RWStructuredBuffer<uint> _SplatSortKeys : register(u9);

[numthreads(256, 1, 1)]
void CSSetIndices(uint index : SV_DispatchThreadID)
{
    if (index < _SetIndiceSplatCount)
        _SplatSortKeys[index] = index;
}
