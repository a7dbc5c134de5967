// Glyph quads: positions in the target's pixel space mapped by `projection`; the pixel stage reads
// the glyph atlas (white texels whose alpha is the coverage) at (u, v) in the slice rounded to
// the nearest whole number and tints it with `color`. The pipeline blends by alpha.
cbuffer TextColor : register(b0)
{
    float4 color;
};
cbuffer TextProjection : register(b1)
{
    float4x4 projection;
};
Texture2DArray<float4> fontTexture : register(t0);
SamplerState fontSampler : register(s0);

struct VertexOutput {
    float4 position : SV_Position;
    float3 texcoord : TEXCOORD0;
};

VertexOutput VSMain(float2 position : POSITION, float3 texcoord : TEXCOORD)
{
    VertexOutput output;
    output.position = mul(projection, float4(position, 0.0, 1.0));
    output.texcoord = texcoord;
    return output;
}

float4 PSMain(VertexOutput input) : SV_Target
{
    const float4 texel = fontTexture.Sample(fontSampler, float3(input.texcoord.xy, round(input.texcoord.z)));
    return color * texel;
}
