// Glyph quads: positions in target pixels mapped by `projection` (stored column by column),
// texture coordinates (u, v) and the atlas slice. The atlas holds white texels whose alpha is
// the glyph's coverage; the result is the colour scaled by the texel, blended by its alpha.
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

struct VertexIn {
    float3 position : POSITION;
    float3 texCoord : TEXCOORD0; // u, v, slice
};

struct VertexOut {
    float4 position : SV_Position;
    float3 texCoord : TEXCOORD0;
};

VertexOut VSMain(VertexIn input)
{
    VertexOut output;
    output.position = mul(projection, float4(input.position, 1.0));
    output.texCoord = input.texCoord;
    return output;
}

float4 PSMain(VertexOut input) : SV_Target
{
    const float3 at = float3(input.texCoord.xy, round(input.texCoord.z));
    return color * fontTexture.Sample(fontSampler, at);
}
