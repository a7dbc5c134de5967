#ifndef SPLAT_QUAD_HLSLI
#define SPLAT_QUAD_HLSLI
// What the splat passes read: the drawing order and the view data of every splat instance.
cbuffer TextureConstants : register(b9)
{
    float2 _ScreenParams; // output width, height
    int _StartIndex;      // first instance drawn
    int _Count;           // instances drawn from it
};
StructuredBuffer<uint> _OrderBuffer : register(t7);
ByteAddressBuffer _SplatViewData : register(t8);

struct SplatViewData {
    float4 pos;
    float2 axis1;
    float2 axis2;
    float4 color;
};

SplatViewData LoadViewData(uint instance)
{
    const uint address = _OrderBuffer[instance] * 40;
    SplatViewData v;
    v.pos = asfloat(_SplatViewData.Load4(address));
    const float4 axes = asfloat(_SplatViewData.Load4(address + 16));
    v.axis1 = axes.xy;
    v.axis2 = axes.zw;
    const uint2 color = _SplatViewData.Load2(address + 32);
    v.color = f16tof32(uint4(color.x & 0xFFFF, color.x >> 16, color.y & 0xFFFF, color.y >> 16));
    return v;
}

bool IsDrawn(uint instance, SplatViewData v)
{
    const int i = int(instance);
    const bool inRange = i >= _StartIndex && i < _StartIndex + _Count;
    return inRange && v.pos.w > 0.0;
}

// A clip position outside the view: primitives made only of it are dropped.
static const float4 kOutside = float4(2.0, 2.0, 2.0, 1.0);

float4 ClipAt(SplatViewData v, float2 corner)
{
    const float2 offset = (corner.x * v.axis1 + corner.y * v.axis2) / (_ScreenParams * 0.5);
    return v.pos + float4(offset * v.pos.w, 0.0, 0.0);
}
#endif
