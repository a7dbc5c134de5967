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
    const uint address = ViewDataAddress(instance);
    const uint corners[8] = {0, 1, 1, 3, 3, 2, 2, 0};
    const bool drawn = InDrawnRange(instance) && vertex < 8;
    output.position = drawn ? CornerPosition(address, Corner(corners[min(vertex, 7u)])) : kOutside;
    output.color = float4(UnpackColor(LoadColor(address)).rgb, 1.0);
    return output;
}

float4 frag(VertexOut input) : SV_Target
{
    return input.color;
}
