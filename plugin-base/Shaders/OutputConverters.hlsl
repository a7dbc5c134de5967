// The passes that copy the effect's render target into the output target: a strip of four
// vertices covers the viewport (the output's tile region, from its top-left corner), and each
// pixel reads the source texel at its own position, unfiltered.
cbuffer OutputSize : register(b0)
{
    float2 outputSize; // the output target's width and height in pixels
};
Texture2D<float4> source : register(t0);

float4 VSMain(uint vertex : SV_VertexID) : SV_Position
{
    const float2 corner = float2(vertex & 1, vertex >> 1);
    return float4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
}

float4 PSConvertNone(float4 position : SV_Position) : SV_Target
{
    return source.Load(int3(position.xy, 0));
}

// Premultiplied to straight colour; a pixel without coverage (alpha 0) becomes transparent black.
float4 PSConvertUnmultiply(float4 position : SV_Position) : SV_Target
{
    const float4 texel = source.Load(int3(position.xy, 0));
    return texel.a > 0.0 ? float4(texel.rgb / texel.a, texel.a) : float4(0.0, 0.0, 0.0, 0.0);
}
