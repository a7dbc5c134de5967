// Displacement and noise of splat positions, in the model's aligned space (scene units, before
// the model's own position, rotation and scale, so that the shapes travel with the model). The
// distance and view-data kernels move every splat the same way, so sorting and drawing agree.
#ifndef DISPLACEMENT_HLSLI
#define DISPLACEMENT_HLSLI

#include "Ramps.hlsli"

#define RAMP_DISPLACEMENT_OFFSET 2
#define RAMP_DISPLACEMENT_SCALE 3
#define RAMP_DISPLACEMENT_ROTATION 4
#define RAMP_NOISE 6

// The pack "NoiseConstants{}" of the model slot, as packed (Bool and Int32 read with asint).
cbuffer NoiseConstants1 : register(b11)
{
    float4 noise_seed;                   // seed
    float4 noise_amplitude;              // per axis, scene units
    float4 noise_scale;                  // per axis and overall frequency
    float4 noise_shape_halfSize;
    float4 displacement_scale;           // per axis factor at the full ramp
    float4 displacement_shape_halfSize;
    float4 displacement_enabled;
    float4 displacement_offset;          // scene units at the full ramp
    float4 displacement_rotation;        // angles (radians) at the full ramp
    float4 displacement_shape_type;
    float4 displacement_shape_center;
    float4 displacement_feather;         // feather, noise enabled
    float4 noise_settings_offset;
    float4 noise_settings;               // evolution, shape type
    float4 noise_shape_center;
    float4 noise_feather;
};

float3x3 EulerRotation(float3 a)
{
    const float3 c = cos(a), s = sin(a);
    const float3x3 x = float3x3(1, 0, 0, 0, c.x, -s.x, 0, s.x, c.x);
    const float3x3 y = float3x3(c.y, 0, s.y, 0, 1, 0, -s.y, 0, c.y);
    const float3x3 z = float3x3(c.z, -s.z, 0, s.z, c.z, 0, 0, 0, 1);
    return mul(z, mul(y, x));
}

float Hash(float3 cell, float seed)
{
    return frac(sin(dot(cell, float3(127.1, 311.7, 74.7)) + seed * 43.758) * 43758.5453) * 2.0 - 1.0;
}

// Smooth value noise in [-1, 1].
float ValueNoise(float3 p, float seed)
{
    const float3 cell = floor(p);
    const float3 t = p - cell;
    const float3 f = t * t * (3.0 - 2.0 * t);
    float corners[8];
    for (uint i = 0; i < 8; ++i)
        corners[i] = Hash(cell + float3(i & 1, (i >> 1) & 1, i >> 2), seed);
    const float4 alongX = lerp(float4(corners[0], corners[2], corners[4], corners[6]),
                               float4(corners[1], corners[3], corners[5], corners[7]), f.x);
    const float2 alongY = lerp(alongX.xz, alongX.yw, f.y);
    return lerp(alongY.x, alongY.y, f.z);
}

// The amount of a ramp for a shape weight: nothing outside the shape.
float RampAmount(uint instance, uint ramp, float weight)
{
    return weight > 0.0 ? SampleRamp(instance, ramp, weight) : 0.0;
}

float3 Displace(float3 p, uint instance)
{
    if (asint(displacement_enabled.x) != 0) {
        const float3 center = displacement_shape_center.xyz;
        const float w = ShapeWeight(p, asint(displacement_shape_type.x), center, displacement_shape_halfSize.xyz,
                                    displacement_feather.x);
        float3 local = (p - center) * lerp(1.0, displacement_scale.xyz, RampAmount(instance, RAMP_DISPLACEMENT_SCALE, w));
        local = mul(EulerRotation(displacement_rotation.xyz * RampAmount(instance, RAMP_DISPLACEMENT_ROTATION, w)), local);
        p = center + local + displacement_offset.xyz * RampAmount(instance, RAMP_DISPLACEMENT_OFFSET, w);
    }
    if (asint(displacement_feather.y) != 0) {
        const float w = ShapeWeight(p, asint(noise_settings.y), noise_shape_center.xyz, noise_shape_halfSize.xyz,
                                    noise_feather.x);
        const float3 q = p * noise_scale.xyz * noise_scale.w + noise_settings_offset.xyz +
                         noise_settings.x * float3(0.37, 0.71, 0.13);
        const float3 n = float3(ValueNoise(q, noise_seed.x), ValueNoise(q, noise_seed.x + 1.0), ValueNoise(q, noise_seed.x + 2.0));
        p += noise_amplitude.xyz * n * RampAmount(instance, RAMP_NOISE, w);
    }
    return p;
}

#endif
