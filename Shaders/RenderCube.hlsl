// A vertex-coloured test cube: the unit cube about the origin through a view-projection matrix,
// 12 triangles drawn without an index buffer. Each corner's colour is its position in the unit
// cube: corner c has x = bit 0, y = bit 1 and z = bit 2 of c.
cbuffer CubeConstants : register(b0)
{
    float4x4 viewProjection;
};

// The corners of each face's two triangles, counter-clockwise about the face's outward normal
// (faces -x, +x, -y, +y, -z, +z).
static const uint kCorners[36] = {
    4, 6, 2, 4, 2, 0, 1, 3, 7, 1, 7, 5, 1, 5, 4, 1, 4, 0,
    2, 6, 7, 2, 7, 3, 2, 3, 1, 2, 1, 0, 4, 5, 7, 4, 7, 6,
};

struct VertexOut {
    float4 position : SV_Position;
    float4 color : COLOR0;
};

VertexOut VSMain(uint vertex : SV_VertexID)
{
    const uint c = kCorners[vertex % 36];
    const float3 corner = float3(c & 1, (c >> 1) & 1, (c >> 2) & 1);
    VertexOut output;
    output.position = mul(viewProjection, float4(corner - 0.5, 1.0));
    output.color = float4(corner, 1.0);
    return output;
}

float4 PSMain(VertexOut input) : SV_Target
{
    return input.color;
}
