// One export record per splat of one instance, in the model file's convention and the export's
// frame, carrying what the drawing shows: the position displaced and noised as drawn, then
// through transform and the export's unscale; rotation and scale with the instance's and the
// scale effect; opacity with the opacity effect, as a logit; scales as logs; the colour effects
// and lights baked into the colour terms; rest coefficients rotated band by band. A splat of a
// hidden model or removed by the crop is marked skipped.
#include "SplatData.hlsli"
#include "Effects.hlsli"
#include "Displacement.hlsli"
#include "Quaternion.hlsli"
#include "ElementGrid.h"

cbuffer ExportDataConstants : register(b20)
{
    float4x4 _ExportMatrixAlign;
    float4x4 _ExportMatrixTransform;
    float4x4 _ExportMatrixUnscale;
    float4 _ExportRotationQuat;    // x, y, z, w
    float4 _ExportWignerD1[3];     // 9 values, row by row
    float4 _ExportWignerD2[7];     // 25
    float4 _ExportWignerD3[13];    // 49
    float4 _ExportScales;          // splat scale, opacity scale, SH order (int), splat count (int)
    int4 _ExportInts;              // drawing index, lights count
};
RWByteAddressBuffer _ExportBuffer : register(u19);

static const float kC0 = 0.28209479;

float Wigner(uint band, uint i)
{
    if (band == 1)
        return _ExportWignerD1[i >> 2][i & 3];
    if (band == 2)
        return _ExportWignerD2[i >> 2][i & 3];
    return _ExportWignerD3[i >> 2][i & 3];
}

void StoreFloat3(uint address, float3 v)
{
    _ExportBuffer.Store3(address, asuint(v));
}

// The drawing's colour effects on a splat's colour c, before the clamp and the lights.
float3 ColorEffects(uint instance, float3 scene, float3 c)
{
    return GradeColor(SplatColorEffect(instance, scene, c));
}

// The colour effects as an affine map about the splat's base colour: the base colour's image
// and the slope (column i: the change per unit of channel i) that carries the view-dependent
// terms, so the exported model shows under any view what the drawing shows. Exact for every
// effect but vibrance, which it follows to first order.
struct ColorMap {
    float3 base;
    float3x3 slope;
};

ColorMap LinearizeColorEffects(uint instance, float3 scene, float3 c)
{
    static const float h = 1.0 / 64.0;
    ColorMap map;
    map.base = ColorEffects(instance, scene, c);
    float3 columns[3];
    for (uint i = 0; i < 3; ++i) {
        float3 step = 0.0;
        step[i] = h;
        columns[i] = (ColorEffects(instance, scene, c + step) - ColorEffects(instance, scene, c - step)) / (2.0 * h);
    }
    map.slope = transpose(float3x3(columns[0], columns[1], columns[2]));
    return map;
}

[numthreads(ELEMENT_GROUP_THREADS, 1, 1)]
void CSExportData(uint3 group : SV_GroupID, uint3 thread : SV_GroupThreadID)
{
    const uint splat = ElementIndex(group, thread.x);
    if (splat >= asuint(_ExportScales.w))
        return;
    const uint address = splat * 252;
    const uint instance = _ExportInts.x;
    const Splat s = LoadSplat(splat);
    const float3 aligned = Displace(mul(_ExportMatrixAlign, float4(s.position, 1.0)).xyz, instance);
    const float4 scene = mul(_ExportMatrixTransform, float4(aligned, 1.0));
    const bool kept = asint(model_flags.x) != 0 && PassesCrop(scene.xyz);
    _ExportBuffer.Store(address, kept ? 0u : 1u);
    StoreFloat3(address + 4, mul(_ExportMatrixUnscale, scene).xyz);
    StoreFloat3(address + 16, float3(0, 0, 0));

    const ColorMap map = LinearizeColorEffects(instance, scene.xyz, s.color);
    const float3 light = Lighting(asuint(_ExportInts.y), scene.xyz,
                                  SplatNormal(s.rotation, s.scale, _ExportMatrixAlign, _ExportMatrixTransform));
    StoreFloat3(address + 28, (map.base * light - 0.5) / kC0);

    // Rest coefficients: band l holds coefficients l*l to l*l + 2l; out = D * in per channel,
    // after the colour map's slope and the light. Compressed input has none, and its 48-byte
    // chunk rows hold no SH ranges: nothing is read for it.
    const uint degree = IsCompressed() ? 0 : asuint(_ExportScales.z);
    float3 rest[15];
    for (uint m = 0; m < 15; ++m)
        rest[m] = 0.0;
    if (degree > 0) {
        const SHRanges ranges = LoadSHRanges(splat);
        const uint count = (degree + 1) * (degree + 1) - 1;
        for (uint m = 0; m < 15; ++m) {
            if (m < count)
                rest[m] = mul(map.slope, LoadSHCoefficient(splat, degree, m + 1, ranges)) * light;
        }
    }
    for (uint band = 1; band <= 3; ++band) {
        const uint first = band * band - 1;
        const uint size = 2 * band + 1;
        for (uint row = 0; row < size; ++row) {
            float3 value = 0.0;
            if (band <= degree) {
                for (uint column = 0; column < size; ++column)
                    value += Wigner(band, row * size + column) * rest[first + column];
            }
            const uint m = first + row;
            _ExportBuffer.Store(address + 40 + m * 4, asuint(value.r));
            _ExportBuffer.Store(address + 100 + m * 4, asuint(value.g));
            _ExportBuffer.Store(address + 160 + m * 4, asuint(value.b));
        }
    }

    const float opacity = clamp(s.opacity * _ExportScales.y * OpacityFactor(instance, scene.xyz), 1e-6, 1.0 - 1e-6);
    _ExportBuffer.Store(address + 220, asuint(log(opacity / (1.0 - opacity))));
    StoreFloat3(address + 224, log(max(s.scale * _ExportScales.x * ScaleFactor(instance, scene.xyz), 1e-30)));
    const float4 q = normalize(QuaternionMultiply(_ExportRotationQuat, s.rotation));
    _ExportBuffer.Store4(address + 236, asuint(float4(q.w, q.xyz)));
}
