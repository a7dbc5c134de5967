/*
 * Records the state changes and draws of one render pass. A setter changes encoder state that
 * lasts until it is set again, and a draw uses the state current at that moment, so the pipeline
 * and its arguments go in before the draw that needs them. endEncoding(), from the base class,
 * closes the recording.
 */
#pragma once

#include "Metal/MTLCommandEncoder.hpp"
#include "Metal/MTLTypes.hpp"

namespace MTL {

class Buffer;
class RenderPipelineState;
class SamplerState;
class Texture;

// Six vertices make two separate triangles as Triangle, but four connected ones as TriangleStrip.
enum PrimitiveType : NS::UInteger {
    PrimitiveTypePoint = 0,
    PrimitiveTypeLine = 1,
    PrimitiveTypeLineStrip = 2,
    PrimitiveTypeTriangle = 3,
    PrimitiveTypeTriangleStrip = 4,
};

enum IndexType : NS::UInteger {
    IndexTypeUInt16 = 0,
    IndexTypeUInt32 = 1,
};

enum TriangleFillMode : NS::UInteger {
    TriangleFillModeFill = 0,
    TriangleFillModeLines = 1,
};

// Which faces count as front depends on setFrontFacingWinding(), so change the two together.
enum CullMode : NS::UInteger {
    CullModeNone = 0,
    CullModeFront = 1,
    CullModeBack = 2,
};

enum Winding : NS::UInteger {
    WindingClockwise = 0,
    WindingCounterClockwise = 1,
};

// Draws of one render pass. The vertex and fragment functions each see their own argument
// tables (buffers 0-30, textures 0-127, samplers 0-15); vertex buffers of the pipeline's
// vertex descriptor are vertex-table buffers too.
class RenderCommandEncoder : public NS::Referencing<RenderCommandEncoder, CommandEncoder> {
public:
    void setRenderPipelineState(const RenderPipelineState* pipelineState);
    void setTriangleFillMode(TriangleFillMode fillMode);
    void setCullMode(CullMode cullMode);
    void setFrontFacingWinding(Winding frontFacingWinding);
    void setViewport(Viewport viewport);
    // Metal requires the rectangle to lie inside the render targets, so clamp it before the call.
    void setScissorRect(ScissorRect rect);

    void setVertexBuffer(const Buffer* buffer, NS::UInteger offset, NS::UInteger index);
    // The bytes are copied while encoding, so the caller may reuse its memory at once. Metal
    // intends this for small data, under 4 KB.
    void setVertexBytes(const void* bytes, NS::UInteger length, NS::UInteger index);
    void setVertexTexture(const Texture* texture, NS::UInteger index);
    void setVertexSamplerState(const SamplerState* sampler, NS::UInteger index);
    void setFragmentBuffer(const Buffer* buffer, NS::UInteger offset, NS::UInteger index);
    void setFragmentBytes(const void* bytes, NS::UInteger length, NS::UInteger index);
    void setFragmentTexture(const Texture* texture, NS::UInteger index);
    void setFragmentSamplerState(const SamplerState* sampler, NS::UInteger index);

    void drawPrimitives(PrimitiveType primitiveType, NS::UInteger vertexStart, NS::UInteger vertexCount);
    void drawPrimitives(PrimitiveType primitiveType, NS::UInteger vertexStart, NS::UInteger vertexCount,
                        NS::UInteger instanceCount);
    void drawPrimitives(PrimitiveType primitiveType, NS::UInteger vertexStart, NS::UInteger vertexCount,
                        NS::UInteger instanceCount, NS::UInteger baseInstance);
    // The offset is in bytes, not indices: to start at index 6, pass 12 for UInt16 or 24 for
    // UInt32.
    void drawIndexedPrimitives(PrimitiveType primitiveType, NS::UInteger indexCount, IndexType indexType,
                               const Buffer* indexBuffer, NS::UInteger indexBufferOffset);
    void drawIndexedPrimitives(PrimitiveType primitiveType, NS::UInteger indexCount, IndexType indexType,
                               const Buffer* indexBuffer, NS::UInteger indexBufferOffset, NS::UInteger instanceCount);
    // baseVertex is added to each index after it is read, and may be negative: index 5 with
    // baseVertex 100 fetches vertex 105.
    void drawIndexedPrimitives(PrimitiveType primitiveType, NS::UInteger indexCount, IndexType indexType,
                               const Buffer* indexBuffer, NS::UInteger indexBufferOffset, NS::UInteger instanceCount,
                               NS::Integer baseVertex, NS::UInteger baseInstance);
};

} // namespace MTL
