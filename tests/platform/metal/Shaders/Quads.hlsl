// Instanced quads: corner c (0..1 per axis, a vertex stream) of instance i spans the rectangle
// rects[i] (x0, y0, x1, y1 in normalised device coordinates) with the premultiplied colour
// colors[i]; the colour is scaled by tint.
struct Instance {
    float4 rect;
    float4 color;
};
ByteAddressBuffer instances : register(t0); // 32-byte records: rect, colour
cbuffer Tint : register(b1)
{
    float4 tint;
};

struct VSOut {
    float4 position : SV_Position;
    float4 color : COLOR0;
};

VSOut VSMain(float2 corner : POSITION, uint instance : SV_InstanceID)
{
    const float4 rect = asfloat(instances.Load4(instance * 32));
    const float4 color = asfloat(instances.Load4(instance * 32 + 16));
    VSOut result;
    result.position = float4(lerp(rect.xy, rect.zw, corner), 0.0, 1.0);
    result.color = color * tint;
    return result;
}

float4 PSMain(VSOut input) : SV_Target
{
    return input.color * tint.w;
}
