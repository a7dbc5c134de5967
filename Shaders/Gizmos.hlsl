// Line gizmos of the models (sphere, box, cross, ground grid), one instance per shape record:
// the shape's centre and half size in its own space, its colour and its transform into the
// scene, through a view-projection.
cbuffer ShapesConstants : register(b0)
{
    float4x4 viewProjection;
    float4 segments; // line segments per circle, grid lines
};
// 108-byte records: centre at byte 0, half size at 12, colour at 24, transform (column by
// column) at 40.
ByteAddressBuffer shapes : register(t1);

struct VertexOut {
    float4 position : SV_Position;
    float4 color : COLOR0;
};

VertexOut Place(uint instance, float3 local)
{
    const uint at = instance * 108;
    const float3 center = asfloat(shapes.Load3(at));
    const float3 halfSize = asfloat(shapes.Load3(at + 12));
    const float3 p = center + local * halfSize;
    const float4 scene = asfloat(shapes.Load4(at + 40)) * p.x + asfloat(shapes.Load4(at + 56)) * p.y +
                         asfloat(shapes.Load4(at + 72)) * p.z + asfloat(shapes.Load4(at + 88));
    VertexOut output;
    output.position = mul(viewProjection, scene);
    output.color = asfloat(shapes.Load4(at + 24));
    return output;
}

// Three circles, one per axis plane.
VertexOut VSSphereMain(uint vertex : SV_VertexID, uint instance : SV_InstanceID)
{
    const uint count = max(uint(segments.x), 3u);
    const uint circle = vertex / (2 * count);
    const uint corner = (vertex / 2 + (vertex & 1)) % count;
    const float angle = 6.28318531 * corner / count;
    const float2 p = float2(cos(angle), sin(angle));
    const float3 local = circle == 0 ? float3(p, 0) : circle == 1 ? float3(p.x, 0, p.y) : float3(0, p);
    return Place(instance, local);
}

VertexOut VSBoxMain(uint vertex : SV_VertexID, uint instance : SV_InstanceID)
{
    const uint edges[24] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 2, 1, 3, 4, 6, 5, 7, 0, 4, 1, 5, 2, 6, 3, 7};
    const uint c = edges[vertex % 24];
    return Place(instance, float3(c & 1, (c >> 1) & 1, (c >> 2) & 1) * 2.0 - 1.0);
}

VertexOut VSCrossMain(uint vertex : SV_VertexID, uint instance : SV_InstanceID)
{
    const uint axis = (vertex / 2) % 3;
    float3 local = 0;
    local[axis] = (vertex & 1) ? 1.0 : -1.0;
    return Place(instance, local);
}

VertexOut VSYGridMain(uint vertex : SV_VertexID, uint instance : SV_InstanceID)
{
    const uint lines = max(uint(segments.y), 2u);
    const uint index = (vertex / 2) % lines;
    const bool alongX = (vertex / 2) / lines == 0;
    const float t = index / float(lines - 1) * 2.0 - 1.0;
    const float s = (vertex & 1) ? 1.0 : -1.0;
    return Place(instance, alongX ? float3(s, 0, t) : float3(t, 0, s));
}

float4 PSMain(VertexOut input) : SV_Target
{
    return input.color;
}
