// Draws the source texture into the viewport as a triangle strip of four vertices with no
// vertex buffer: pixel (x, y) of the viewport samples the source at its own pixel centre
// (sampler) and adds what the offset texture holds there (Load).
cbuffer Size : register(b0)
{
    float4 size; // xy: the source's size in pixels
};
Texture2D source : register(t0);
Texture2D offsetTexture : register(t1);
SamplerState pointSampler : register(s0);

float4 VSMain(uint vertex : SV_VertexID) : SV_Position
{
    const float2 corner = float2(vertex & 1, vertex >> 1);
    return float4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
}

float4 PSMain(float4 position : SV_Position) : SV_Target
{
    const float2 uv = position.xy / size.xy;
    return source.Sample(pointSampler, uv) + offsetTexture.Load(int3(position.xy, 0));
}
