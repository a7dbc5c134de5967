// The instance's ramps and gradient, and the weight of a shape at a point: 1 inside, falling to 0
// across its feather (a fraction of its size), 0 beyond.
#ifndef RAMPS_HLSLI
#define RAMPS_HLSLI

#define SHAPE_SPHERE 0
#define SHAPE_BOX 1
#define RAMPS_PER_INSTANCE 7

Texture2D<float> _SplatRamps : register(t12);
Texture2D<float4> _SplatGradients : register(t13);
SamplerState _LinearSampler : register(s14);

float ShapeWeight(float3 p, int type, float3 center, float3 halfSize, float feather)
{
    const float3 q = abs(p - center) / max(abs(halfSize), 1e-6);
    const float d = type == SHAPE_BOX ? max(q.x, max(q.y, q.z)) : length(q);
    return feather > 0.0 ? saturate((1.0 + feather - d) / feather) : (d <= 1.0 ? 1.0 : 0.0);
}

// Ramp j of the instance at x in [0, 1]: sample i of the ramp lies at column i.
float SampleRamp(uint instance, uint j, float x)
{
    uint width, rows;
    _SplatRamps.GetDimensions(width, rows);
    const float2 uv = float2((saturate(x) * (width - 1) + 0.5) / width, (instance * RAMPS_PER_INSTANCE + j + 0.5) / rows);
    return _SplatRamps.SampleLevel(_LinearSampler, uv, 0);
}

float4 SampleGradient(uint instance, float x)
{
    uint width, rows;
    _SplatGradients.GetDimensions(width, rows);
    const float2 uv = float2((saturate(x) * (width - 1) + 0.5) / width, (instance + 0.5) / rows);
    return _SplatGradients.SampleLevel(_LinearSampler, uv, 0);
}

#endif
