// The per-model effects of the model's packs: crop, colour grading, colour, opacity and scale by
// shape and ramp, and the lights. Shapes and crop planes are in scene units; a shape's weight is
// 1 inside, falls to 0 across its feather (a fraction of its size) and is 0 beyond.
#ifndef EFFECTS_HLSLI
#define EFFECTS_HLSLI

#include "Quaternion.hlsli"
#include "Ramps.hlsli"

#define RAMP_SPLAT_COLOR 0
#define RAMP_SPLAT_OPACITY 1
#define RAMP_SPLAT_SCALE 5

// The pack of the model slot, as packed (Bool and Int32 members read with asint).
cbuffer ModelConstants1 : register(b15)
{
    float4 crop_shape_halfSize;
    float4 splatColor_shape_halfSize;
    float4 splatOpacity_shape_halfSize;
    float4 splatScale_shape_halfSize;
    float4 model_flags;             // showModel, crop enabled, crop invert, crop shape type
    float4 model_crop_shape_center;
    float4 model_crop_yPlane;       // enabled, altitude, brightness, contrast
    float4 model_colorGrading;      // temperature, hue, saturation, vibrance
    float4 model_splatColor;        // enabled, blending, shape type
    float4 model_splatColor_shape_center;
    float4 model_splatColor_opacity; // colour feather, opacity enabled, opacity min, opacity max
    float4 model_splatOpacity_shape; // opacity shape type
    float4 model_splatOpacity_shape_center;
    float4 model_splatScale;        // opacity feather, scale enabled, scale max, scale shape type
    float4 model_splatScale_shape_center;
    float4 model_splatScale_feather; // scale feather
};

// False when the crop removes a splat at scene position p.
bool PassesCrop(float3 p)
{
    if (asint(model_flags.y) != 0) {
        const bool inside = ShapeWeight(p, asint(model_flags.w), model_crop_shape_center.xyz,
                                        crop_shape_halfSize.xyz, 0.0) > 0.0;
        if (inside == (asint(model_flags.z) != 0))
            return false;
    }
    // The host's y axis points down: the plane keeps what lies above the altitude.
    return asint(model_crop_yPlane.x) == 0 || p.y <= model_crop_yPlane.y;
}

float ScaleFactor(uint instance, float3 p)
{
    if (asint(model_splatScale.y) == 0)
        return 1.0;
    const float w = ShapeWeight(p, asint(model_splatScale.w), model_splatScale_shape_center.xyz,
                                splatScale_shape_halfSize.xyz, model_splatScale_feather.x);
    return lerp(1.0, model_splatScale.z, SampleRamp(instance, RAMP_SPLAT_SCALE, w) * w);
}

float OpacityFactor(uint instance, float3 p)
{
    if (asint(model_splatColor_opacity.y) == 0)
        return 1.0;
    const float w = ShapeWeight(p, asint(model_splatOpacity_shape.x), model_splatOpacity_shape_center.xyz,
                                splatOpacity_shape_halfSize.xyz, model_splatScale.x);
    return lerp(1.0, lerp(model_splatColor_opacity.z, model_splatColor_opacity.w, SampleRamp(instance, RAMP_SPLAT_OPACITY, w)), w);
}

float3 SplatColorEffect(uint instance, float3 p, float3 c)
{
    if (asint(model_splatColor.x) == 0)
        return c;
    const float w = ShapeWeight(p, asint(model_splatColor.z), model_splatColor_shape_center.xyz,
                                splatColor_shape_halfSize.xyz, model_splatColor_opacity.x);
    const float4 g = SampleGradient(instance, SampleRamp(instance, RAMP_SPLAT_COLOR, w));
    const float amount = w * g.a;
    switch (asint(model_splatColor.y)) {
    case 1: return c + g.rgb * amount;                 // Add
    case 2: return c * lerp(1.0, g.rgb, amount);       // Multiply
    default: return lerp(c, g.rgb, amount);            // Normal
    }
}

float Luma(float3 c)
{
    return dot(c, float3(0.2126, 0.7152, 0.0722));
}

float3 RotateHue(float3 c, float turns)
{
    // Rotation about the grey axis by the angle.
    const float angle = turns * 6.28318531;
    const float3 k = float3(0.57735027, 0.57735027, 0.57735027);
    const float cosA = cos(angle);
    return c * cosA + cross(k, c) * sin(angle) + k * dot(k, c) * (1.0 - cosA);
}

// Brightness, contrast, temperature, hue, saturation and vibrance, before the clamp to
// non-negative colours: affine in the colour but for vibrance, so the export can carry it into
// the view-dependent terms too.
float3 GradeColor(float3 c)
{
    c += model_crop_yPlane.z;                                  // brightness
    c = (c - 0.5) * (1.0 + model_crop_yPlane.w) + 0.5;        // contrast
    const float warmth = clamp(log2(6500.0 / max(model_colorGrading.x, 1.0)), -3.0, 3.0);
    if (model_colorGrading.x > 0.0)
        c *= float3(1.0 + 0.2 * warmth, 1.0, 1.0 - 0.2 * warmth); // temperature
    c = RotateHue(c, model_colorGrading.y);                   // hue
    const float grey = Luma(c);
    c = lerp(grey, c, 1.0 + model_colorGrading.z);            // saturation
    const float chroma = saturate(max(c.r, max(c.g, c.b)) - min(c.r, min(c.g, c.b)));
    return lerp(Luma(c), c, 1.0 + model_colorGrading.w * (1.0 - chroma)); // vibrance
}

float3 ColorGrading(float3 c)
{
    return max(GradeColor(c), 0.0);
}

// The lights of the draw (the host's light records).
#define LIGHT_PARALLEL 0
#define LIGHT_SPOT 1
#define LIGHT_POINT 2
#define LIGHT_AMBIENT 3
ByteAddressBuffer _Lights : register(t18);

float Falloff(uint light, float distance)
{
    const int type = asint(_Lights.Load(light * 88 + 64));
    const float start = asfloat(_Lights.Load(light * 88 + 68));
    const float length = asfloat(_Lights.Load(light * 88 + 72));
    if (type == 1)
        return 1.0 - smoothstep(start, start + max(length, 1e-3), distance);
    if (type == 2)
        return distance <= start ? 1.0 : (start * start) / max(distance * distance, 1e-6);
    return 1.0;
}

// A light whose direction is undefined (zero: its point of interest equals its position) shines
// along the camera's view axis, +z.
float3 LightDirection(uint light)
{
    const float3 d = asfloat(_Lights.Load3(light * 88 + 32));
    return dot(d, d) > 1e-12 ? normalize(d) : float3(0.0, 0.0, 1.0);
}

// The scene-space direction the lights see a splat face: its flattest axis (rotation x, y, z, w;
// linear scales) through the model's align and transform matrices.
float3 SplatNormal(float4 rotation, float3 scale, float4x4 align, float4x4 transform)
{
    const float3x3 r = QuaternionToMatrix(rotation);
    const uint flat = scale.x <= scale.y ? (scale.x <= scale.z ? 0 : 2) : (scale.y <= scale.z ? 1 : 2);
    const float3 axis = float3(r[0][flat], r[1][flat], r[2][flat]);
    const float3 sceneAxis = mul((float3x3)transform, mul((float3x3)align, axis));
    return dot(sceneAxis, sceneAxis) > 0.0 ? normalize(sceneAxis) : float3(0, 0, 1);
}

// Diffuse light at a splat at scene position p whose flattest axis is `normal` (either side
// lit). Without lights the splat keeps its own colour.
float3 Lighting(uint lightCount, float3 p, float3 normal)
{
    if (lightCount == 0)
        return 1.0;
    float3 total = 0.0;
    for (uint i = 0; i < lightCount; ++i) {
        const uint at = i * 88;
        const float3 color = asfloat(_Lights.Load3(at)) * asfloat(_Lights.Load(at + 52));
        const int type = asint(_Lights.Load(at + 48));
        if (type == LIGHT_AMBIENT) {
            total += color;
            continue;
        }
        float3 toLight = -LightDirection(i);
        float attenuation = 1.0;
        if (type != LIGHT_PARALLEL) {
            const float3 offset = asfloat(_Lights.Load3(at + 16)) - p;
            const float distance = length(offset);
            toLight = distance > 1e-6 ? offset / distance : -LightDirection(i);
            attenuation = Falloff(i, distance);
            if (type == LIGHT_SPOT) {
                const float halfAngle = radians(asfloat(_Lights.Load(at + 56))) * 0.5;
                const float feather = halfAngle * saturate(asfloat(_Lights.Load(at + 60)) * 0.01);
                const float angle = acos(clamp(dot(-toLight, LightDirection(i)), -1.0, 1.0));
                attenuation *= 1.0 - smoothstep(halfAngle - feather, halfAngle + 1e-4, angle);
            }
        }
        total += color * attenuation * abs(dot(normal, toLight));
    }
    return total;
}

#endif
