// One quad per splat instance, in sorted order, composited front to back: the pixel stage writes
// premultiplied colour that the blend puts under what the target holds.
#include "SplatQuad.hlsli"

struct VertexOut {
    float4 position : SV_Position;
    nointerpolation uint2 color : COLOR0; // four halves, the same at every corner
    float2 corner : TEXCOORD0;            // position in the quad, -1 to 1 along each axis
};

VertexOut vert(uint vertex : SV_VertexID, uint instance : SV_InstanceID)
{
    VertexOut output;
    const uint address = ViewDataAddress(instance);
    const float2 corner = Corner(vertex);
    output.position = InDrawnRange(instance) ? CornerPosition(address, corner) : kOutside;
    output.color = LoadColor(address);
    output.corner = corner;
    return output;
}

// The quad reaches where opacity * exp(-r^2 / 2) falls to one step of an 8-bit channel (r in
// standard deviations), at most three standard deviations: r^2 / 2 at the edge is
// min(ln(255 opacity), 4.5), the same as the view data's cut.
float4 frag(VertexOut input) : SV_Target
{
    const float4 color = UnpackColor(input.color);
    const float edge = clamp(log(color.a * 255.0), 0.0, 4.5);
    const float alpha = min(color.a * exp(-edge * dot(input.corner, input.corner)), 0.99);
    if (alpha < 1.0 / 255.0)
        discard;
    return float4(color.rgb * alpha, alpha);
}
