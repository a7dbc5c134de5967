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

// The varyings come before the position: Mesa 22.3's lavapipe at 128-bit vectors (4 lanes) crashes
// in its rasterizer on long texts when the position is the first output of the vertex function.
// The order means nothing to the GPUs.
struct VertexOut {
    float3 texCoord : TEXCOORD0;
    float4 position : SV_Position;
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
