// The sort key of every splat of one instance: its depth along the camera's view axis (+z), so
// that keys ascend from the nearest splat to the farthest.
#define SPLAT_POSITION_ONLY
#include "SplatData.hlsli"
#include "SortKey.hlsli"
#include "Displacement.hlsli"
#include "ElementGrid.h"

cbuffer CalcDistancesConstants : register(b16)
{
    float4x4 _CalcDistancesMatrixAlign;
    float4x4 _CalcDistancesMatrixVP; // view * model
    int4 _CalcDistancesCounts;       // splat count, instance index
};
RWStructuredBuffer<uint> _SplatSortDistances : register(u8);

[numthreads(ELEMENT_GROUP_THREADS, 1, 1)]
void CSCalcDistances(uint3 group : SV_GroupID, uint3 thread : SV_GroupThreadID)
{
    const uint splat = ElementIndex(group, thread.x);
    if (splat >= uint(_CalcDistancesCounts.x))
        return;
    const float3 aligned = mul(_CalcDistancesMatrixAlign, float4(LoadSplatPosition(splat), 1.0)).xyz;
    const float4 view = mul(_CalcDistancesMatrixVP, float4(Displace(aligned, _CalcDistancesCounts.y), 1.0));
    _SplatSortDistances[splat] = SortableFloat(view.z);
}
