// One export record per splat of one instance, in the model file's convention and the export's
// frame: position through align, transform and the export's unscale; rotation and scale with
// the instance's; rest coefficients rotated band by band; opacity as a logit, scales as logs.
// A splat of a hidden model or removed by the crop is marked skipped.
#include "SplatData.hlsli"
#include "Effects.hlsli"
#include "Quaternion.hlsli"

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

[numthreads(256, 1, 1)]
void CSExportData(uint splat : SV_DispatchThreadID)
{
    if (splat >= asuint(_ExportScales.w))
        return;
    const uint address = splat * 252;
    const Splat s = LoadSplat(splat);
    const float3 aligned = mul(_ExportMatrixAlign, float4(s.position, 1.0)).xyz;
    const float4 scene = mul(_ExportMatrixTransform, float4(aligned, 1.0));
    const bool kept = asint(model_flags.x) != 0 && PassesCrop(scene.xyz);
    _ExportBuffer.Store(address, kept ? 0u : 1u);
    StoreFloat3(address + 4, mul(_ExportMatrixUnscale, scene).xyz);
    StoreFloat3(address + 16, float3(0, 0, 0));
    StoreFloat3(address + 28, (s.color - 0.5) / kC0);

    // Rest coefficients: band l holds coefficients l*l to l*l + 2l; out = D * in per channel.
    const uint degree = IsCompressed() ? 0 : asuint(_ExportScales.z);
    const SHRanges ranges = LoadSHRanges(splat);
    float3 rest[15];
    for (uint m = 0; m < 15; ++m)
        rest[m] = m < (degree + 1) * (degree + 1) - 1 ? LoadSHCoefficient(splat, degree, m + 1, ranges) : 0.0;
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

    const float opacity = clamp(s.opacity * _ExportScales.y, 1e-6, 1.0 - 1e-6);
    _ExportBuffer.Store(address + 220, asuint(log(opacity / (1.0 - opacity))));
    StoreFloat3(address + 224, log(max(s.scale * _ExportScales.x, 1e-30)));
    const float4 q = normalize(QuaternionMultiply(_ExportRotationQuat, s.rotation));
    _ExportBuffer.Store4(address + 236, asuint(float4(q.w, q.xyz)));
}
