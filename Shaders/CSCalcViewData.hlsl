// Screen-space view data of every splat of one instance, in the form the draw's vertex stage reads
// (see SplatQuad.hlsli): the centre in clip space divided by w, the quad's two half diagonals in
// clip units (the projected ellipse's half axes cut where the Gaussian is still visible) and the
// colour with opacity as four halves. A splat that is culled (hidden model, cropped, behind the
// camera, outside the near-far range or the view, too faint) gets its centre outside the view and
// no extent, which the draw drops.
#include "SplatData.hlsli"
#include "Effects.hlsli"
#include "Displacement.hlsli"
#include "Quaternion.hlsli"
#include "ElementGrid.h"

cbuffer CalcViewDataConstants : register(b7)
{
    float4x4 _MatrixAlign;
    float4x4 _MatrixTransform;
    float4x4 _MatrixWorldToObject;
    float4x4 _MatrixVP;
    float4x4 _MatrixMV;
    float4x4 _MatrixCamera;
    float4x4 _MatrixP;
    float4 _VecScreenParams;        // output width, height
    float4 _VecWorldSpaceCameraPos;
    float4 _SplatScales;            // splat scale, opacity scale, SH order (int), splat count (int)
    int4 _ViewDataInts;             // camera type, drawing index, lights count, depth output
    float4 _ZDepth;                 // near, far of the depth output
};
RWByteAddressBuffer _SplatViewData : register(u17);

#define CAMERA_ORTHOGRAPHIC 2
static const float kMinAlpha = 1.0 / 255.0;
static const float kLowPass = 0.3; // pixels squared: keeps sub-pixel splats stable

// The covariance of the splat in view space.
float3x3 ViewCovariance(Splat s, float scale)
{
    const float3x3 m = mul(QuaternionToMatrix(s.rotation), float3x3(s.scale.x * scale, 0, 0, 0, s.scale.y * scale, 0, 0, 0, s.scale.z * scale));
    const float3x3 mv = (float3x3)_MatrixMV;
    const float3x3 world = mul(mv, m);
    return mul(world, transpose(world));
}

// The projection's derivative at view position v, in pixels (x right, y as the clip y).
float2x3 Jacobian(float3 v)
{
    const float2 halfScreen = _VecScreenParams.xy * 0.5;
    const float fx = _MatrixP[0][0] * halfScreen.x;
    const float fy = _MatrixP[1][1] * halfScreen.y;
    if (_ViewDataInts.x == CAMERA_ORTHOGRAPHIC)
        return float2x3(fx, 0, 0, 0, fy, 0);
    // Directions far outside the view are clamped so that the derivative stays bounded.
    const float2 shift = float2(_MatrixP[0][2], _MatrixP[1][2]);
    const float2 scale = float2(_MatrixP[0][0], _MatrixP[1][1]);
    const float2 limitA = (-1.3 - shift) / scale;
    const float2 limitB = (1.3 - shift) / scale;
    const float2 t = clamp(v.xy / v.z, min(limitA, limitB), max(limitA, limitB));
    const float iz = 1.0 / v.z;
    return float2x3(fx * iz, 0, -fx * t.x * iz, 0, fy * iz, -fy * t.y * iz);
}

uint2 PackColor(float4 c)
{
    const uint4 h = f32tof16(c);
    return uint2(h.x | (h.y << 16), h.z | (h.w << 16));
}

void WriteCulled(uint address)
{
    const uint4 zero = uint4(0, 0, 0, 0);
    _SplatViewData.Store4(address, asuint(float4(2.0, 2.0, 2.0, 1.0)));
    _SplatViewData.Store4(address + 16, zero);
    _SplatViewData.Store2(address + 32, zero.xy);
}

[numthreads(ELEMENT_GROUP_THREADS, 1, 1)]
void CSCalcViewData(uint3 group : SV_GroupID, uint3 thread : SV_GroupThreadID)
{
    const uint splat = ElementIndex(group, thread.x);
    if (splat >= asuint(_SplatScales.w))
        return;
    const uint address = splat * 40;
    const uint instance = _ViewDataInts.y;
    const Splat s = LoadSplat(splat);
    const float3 aligned = Displace(mul(_MatrixAlign, float4(s.position, 1.0)).xyz, instance);
    const float3 scene = mul(_MatrixTransform, float4(aligned, 1.0)).xyz;
    const float opacity = saturate(s.opacity * _SplatScales.y * OpacityFactor(instance, scene));
    const float4 clip = mul(_MatrixVP, float4(scene, 1.0));
    const float3 view = mul(_MatrixCamera, float4(scene, 1.0)).xyz;
    if (asint(model_flags.x) == 0 || !PassesCrop(scene) || opacity < kMinAlpha || clip.w <= 0.0 ||
        clip.z < 0.0 || clip.z > clip.w) {
        WriteCulled(address);
        return;
    }
    const float2x3 j = Jacobian(view);
    const float2x2 cov = mul(mul(j, ViewCovariance(s, _SplatScales.x * ScaleFactor(instance, scene))), transpose(j)) +
                         float2x2(kLowPass, 0, 0, kLowPass);
    const float mid = 0.5 * (cov[0][0] + cov[1][1]);
    const float radius = sqrt(max(0.25 * (cov[0][0] - cov[1][1]) * (cov[0][0] - cov[1][1]) + cov[0][1] * cov[0][1], 0.0));
    const float major = mid + radius;
    const float minor = max(mid - radius, 0.01);
    // The major axis from the better conditioned of the two eigenvector forms.
    const float2 fromX = float2(major - cov[1][1], cov[0][1]);
    const float2 fromY = float2(cov[0][1], major - cov[0][0]);
    const float2 v = cov[0][0] >= cov[1][1] ? fromX : fromY;
    const float2 direction = dot(v, v) > 0.0 ? normalize(v) : float2(1, 0);
    // The Gaussian is visible where opacity * exp(-r^2 / 2) reaches one step of an 8-bit channel;
    // the draw's pixel stage finds the same cut from the opacity it reads, a half.
    const float drawnOpacity = f16tof32(f32tof16(opacity));
    const float extent = min(sqrt(2.0 * max(log(drawnOpacity / kMinAlpha), 0.0)), 3.0);
    const float2 axis1 = direction * min(sqrt(major), 4096.0) * extent;
    const float2 axis2 = float2(-direction.y, direction.x) * min(sqrt(minor), 4096.0) * extent;
    const float2 halfScreen = _VecScreenParams.xy * 0.5;
    const float2 reach = (abs(axis1) + abs(axis2)) / halfScreen;
    if (any(abs(clip.xy / clip.w) - reach > 1.0)) {
        WriteCulled(address);
        return;
    }

    const float3 camera = mul(_MatrixWorldToObject, float4(_VecWorldSpaceCameraPos.xyz, 1.0)).xyz;
    const float3 toSplat = s.position - camera;
    const float3 d = dot(toSplat, toSplat) > 0.0 ? normalize(toSplat) : float3(0, 0, 1);
    float3 color = max(s.color + EvaluateSH(splat, asuint(_SplatScales.z), d), 0.0);
    color = ColorGrading(SplatColorEffect(instance, scene, color));
    color *= Lighting(asuint(_ViewDataInts.z), scene, SplatNormal(s.rotation, s.scale, _MatrixAlign, _MatrixTransform));
    if (_ViewDataInts.w != 0) {
        const float range = _ZDepth.y - _ZDepth.x;
        color = abs(range) > 1e-6 ? saturate((view.z - _ZDepth.x) / range) : (view.z < _ZDepth.x ? 0.0 : 1.0);
    }
    _SplatViewData.Store4(address, asuint(float4(clip.xyz / clip.w, 1.0)));
    const float2 diagonal1 = (axis1 + axis2) / halfScreen;
    const float2 diagonal2 = (axis1 - axis2) / halfScreen;
    _SplatViewData.Store4(address + 16, asuint(float4(diagonal1, diagonal2)));
    _SplatViewData.Store2(address + 32, PackColor(float4(color, opacity)));
}
