// Copies the effect's drawing target into the output target over the tile-sized viewport: output
// pixel (x, y) takes texel (x, y) of the drawing target. Four vertices as a triangle strip, no
// vertex buffer.
cbuffer OutputSize : register(b0)
{
    float4 outputSize; // xy: the tile's width and height in pixels
};
Texture2D<float4> drawingTarget : register(t0);

float4 VSMain(uint vertex : SV_VertexID) : SV_Position
{
    const float2 corner = float2(vertex & 1, vertex >> 1);
    return float4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
}

float4 ReadTexel(float4 position)
{
    const int2 texel = int2(min(position.xy, max(outputSize.xy - 1.0, 0.0)));
    return drawingTarget.Load(int3(texel, 0));
}

float4 PSConvertNone(float4 position : SV_Position) : SV_Target
{
    return ReadTexel(position);
}

// Colour divided by alpha; a texel with alpha 0 has no colour to recover and becomes
// transparent black.
float4 PSConvertUnmultiply(float4 position : SV_Position) : SV_Target
{
    const float4 texel = ReadTexel(position);
    return texel.a > 0.0 ? float4(texel.rgb / texel.a, texel.a) : float4(0.0, 0.0, 0.0, 0.0);
}
