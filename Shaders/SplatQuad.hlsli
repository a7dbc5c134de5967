#ifndef SPLAT_QUAD_HLSLI
#define SPLAT_QUAD_HLSLI
// What the splat passes read: the drawing order and the view data of every splat instance.
//
// The vertex stage runs four times per splat instance on the serial front end of a software
// rasteriser, where every 32-bit word read from a buffer costs a loop over the lanes; so the view
// data holds the quad ready to use and each vertex reads only the words it needs:
// - `pos`: the centre in clip space divided by w (w = 1; the quad has one depth, so nothing is
//   lost); a culled splat has its centre outside the view, and the corners there are dropped.
// - `axis1`, `axis2`: the quad's two half diagonals in clip units, from its centre to the corners
//   (1, 1) and (1, -1) of the ellipse's frame (the half axes, scaled to where the Gaussian fades
//   out, summed and subtracted). Each corner lies at the centre plus or minus one of them.
// - `color`: colour and opacity as four halves (red, green in the first word).
cbuffer TextureConstants : register(b9)
{
    float2 _ScreenParams; // output width, height
    int _StartIndex;      // first instance drawn
    int _Count;           // instances drawn from it
};
StructuredBuffer<uint> _OrderBuffer : register(t7);
ByteAddressBuffer _SplatViewData : register(t8);

// A clip position outside the view: primitives made only of it are dropped.
static const float4 kOutside = float4(2.0, 2.0, 2.0, 1.0);

// The corner (each coordinate -1 or 1) of a vertex number 0 to 3.
float2 Corner(uint vertex)
{
    return float2((vertex & 1) ? 1.0 : -1.0, (vertex & 2) ? 1.0 : -1.0);
}

// The record of the splat drawn by instance i.
uint ViewDataAddress(uint instance)
{
    return _OrderBuffer[instance] * 40;
}

// The clip position of corner c of the quad at address: the corners (1, 1) and (-1, -1) lie on
// the first diagonal, (1, -1) and (-1, 1) on the second.
float4 CornerPosition(uint address, float2 corner)
{
    const float3 centre = asfloat(_SplatViewData.Load3(address));
    const float2 diagonal = asfloat(_SplatViewData.Load2(address + (corner.x == corner.y ? 16 : 24)));
    return float4(centre.xy + corner.x * diagonal, centre.z, 1.0);
}

uint2 LoadColor(uint address)
{
    return _SplatViewData.Load2(address + 32);
}

float4 UnpackColor(uint2 color)
{
    return f16tof32(uint4(color.x & 0xFFFF, color.x >> 16, color.y & 0xFFFF, color.y >> 16));
}

bool InDrawnRange(uint instance)
{
    const int i = int(instance);
    return i >= _StartIndex && i < _StartIndex + _Count;
}
#endif
