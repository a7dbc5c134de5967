// The outline of every splat instance's quad as lines (24 vertices per instance as a line list:
// the four edges drawn, the rest collapsed), blended over the target.
#include "SplatQuad.hlsli"

struct VertexOut {
    float4 position : SV_Position;
    float4 color : COLOR0;
};

VertexOut vert(uint vertex : SV_VertexID, uint instance : SV_InstanceID)
{
    VertexOut output;
    const SplatViewData v = LoadViewData(instance);
    const uint corners[8] = {0, 1, 1, 3, 3, 2, 2, 0};
    const uint c = corners[min(vertex, 7u)];
    const float2 corner = float2((c & 1) ? 1.0 : -1.0, (c & 2) ? 1.0 : -1.0);
    output.position = IsDrawn(instance, v) && vertex < 8 ? ClipAt(v, corner) : kOutside;
    output.color = float4(v.color.rgb, 1.0);
    return output;
}

float4 frag(VertexOut input) : SV_Target
{
    return input.color;
}
