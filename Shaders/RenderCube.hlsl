// A vertex-coloured test cube: eight corners of the unit cube through a view-projection matrix.
cbuffer CubeConstants : register(b0)
{
    float4x4 viewProjection;
};

struct VertexOut {
    float4 position : SV_Position;
    float4 color : COLOR0;
};

VertexOut VSMain(uint vertex : SV_VertexID)
{
    const float3 corner = float3(vertex & 1, (vertex >> 1) & 1, (vertex >> 2) & 1);
    VertexOut output;
    output.position = mul(viewProjection, float4(corner - 0.5, 1.0));
    output.color = float4(corner, 1.0);
    return output;
}

float4 PSMain(VertexOut input) : SV_Target
{
    return input.color;
}
