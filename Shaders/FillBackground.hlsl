// Brings the depth output's intermediate target into the output: two triangles over the whole
// target; the splats' depth with the far value (white) behind them, opaque.
Texture2D<float4> source : register(t0);
SamplerState linearSampler : register(s1);

struct VertexOut {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

VertexOut VSMain(uint vertex : SV_VertexID)
{
    const float2 corners[6] = {float2(0, 0), float2(1, 0), float2(0, 1), float2(1, 0), float2(1, 1), float2(0, 1)};
    VertexOut output;
    output.uv = corners[vertex];
    output.position = float4(output.uv.x * 2.0 - 1.0, 1.0 - output.uv.y * 2.0, 0.0, 1.0);
    return output;
}

float4 PSMain(VertexOut input) : SV_Target
{
    const float4 texel = source.SampleLevel(linearSampler, input.uv, 0);
    return float4(texel.rgb + (1.0 - texel.a), 1.0);
}
