// One quad per splat instance, in sorted order, composited front to back: the pixel stage writes
// premultiplied colour that the blend puts under what the target holds.
#include "SplatQuad.hlsli"

struct VertexOut {
    float4 position : SV_Position;
    nointerpolation float4 color : COLOR0; // the same at every corner: not interpolated
    float2 offset : TEXCOORD0; // position in the ellipse, in standard deviations
};

VertexOut vert(uint vertex : SV_VertexID, uint instance : SV_InstanceID)
{
    VertexOut output;
    const SplatViewData v = LoadViewData(instance);
    const float2 corner = float2((vertex & 1) ? 1.0 : -1.0, (vertex & 2) ? 1.0 : -1.0);
    const float extent = sqrt(2.0 * log(max(v.color.a, 1.0 / 255.0) * 255.0));
    output.position = IsDrawn(instance, v) ? ClipAt(v, corner) : kOutside;
    output.color = v.color;
    output.offset = corner * min(extent, 3.0);
    return output;
}

float4 frag(VertexOut input) : SV_Target
{
    const float alpha = min(input.color.a * exp(-0.5 * dot(input.offset, input.offset)), 0.99);
    if (alpha < 1.0 / 255.0)
        discard;
    return float4(input.color.rgb * alpha, alpha);
}
