/*
 * Records rendering work into a native Direct3D 12 command list: barriers, root arguments, draws,
 * dispatches and copies. The graphics and compute encoders pass their root arguments to a shared
 * binding helper, which checks them against the current root signature and then picks the graphics
 * or compute call. Resource states are tracked on the command list, so a transition takes its
 * starting state from there and writes the new one back. The draw, dispatch and copy methods
 * record no transitions themselves, so the caller has to bring each resource into the right state
 * first. Buffers are reported to the list through UseBuffer before the command that refers to them
 * is recorded.
 */
#include "PluginBase/Render/DX12/CommandsDX12.h"

#include "PluginBase/Render/DX12/ConstantsDX12.h"
#include "PluginBase/Render/DX12/DescriptorHeapDX12.h"
#include "PluginBase/Render/DX12/DownCastDX12.h"
#include "PluginBase/Render/DX12/PipelineDX12.h"
#include "PluginBase/Render/DX12/ResourcesDX12.h"

namespace qe::render {

namespace {

// Moves all subresources at once, which fits the tracking: the list is asked for one state per
// resource, not one per mip or slice.
D3D12_RESOURCE_BARRIER Transition(ID3D12Resource* resource, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after)
{
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Flags = D3D12_RESOURCE_BARRIER_FLAG_NONE;
    barrier.Transition = {resource, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, before, after};
    return barrier;
}

// Changes no state. It makes later unordered accesses to the resource wait for the earlier ones,
// which a transition cannot do while the resource stays in the unordered access state.
D3D12_RESOURCE_BARRIER UnorderedAccess(ID3D12Resource* resource)
{
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
    barrier.UAV.pResource = resource;
    return barrier;
}

// Supplies the parameter kind's name that Check passes on with the expected type. The empty string
// is reached only by a type outside the five cases.
const char* KindName(D3D12_ROOT_PARAMETER_TYPE type)
{
    switch (type) {
    case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE: return "DescriptorTable";
    case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS: return "Constants";
    case D3D12_ROOT_PARAMETER_TYPE_CBV: return "ConstantBufferView";
    case D3D12_ROOT_PARAMETER_TYPE_SRV: return "ShaderResourceBufferView";
    case D3D12_ROOT_PARAMETER_TYPE_UAV: return "UnorderedAccessBufferView";
    }
    return "";
}

// Addresses a texture side of a copy. Direct3D 12 wants the flat subresource index, so the texture
// converts the framework's subresource into it.
D3D12_TEXTURE_COPY_LOCATION SubresourceLocation(const TextureDX12& texture, const TextureSubresource& subresource)
{
    D3D12_TEXTURE_COPY_LOCATION location{};
    location.pResource = texture.GetNativeResource();
    location.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    location.SubresourceIndex = texture.GetSubresourceIndex(subresource);
    return location;
}

// Addresses a buffer side of a copy. A buffer has no format or rows of its own, so the layout has
// to tell where the texels start and how far apart the rows lie.
D3D12_TEXTURE_COPY_LOCATION FootprintLocation(const BufferDX12& buffer, const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& layout)
{
    D3D12_TEXTURE_COPY_LOCATION location{};
    location.pResource = buffer.GetNativeResource();
    location.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    location.PlacedFootprint = layout;
    return location;
}

// Direct3D 12's footprint of the whole subresource at the byte offset.
D3D12_PLACED_SUBRESOURCE_FOOTPRINT WholeFootprint(ID3D12Device& device, const TextureDX12& texture,
                                                  const TextureSubresource& subresource, int32_t offset)
{
    const D3D12_RESOURCE_DESC desc = texture.GetNativeResource()->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT layout{};
    // Asks for one subresource only, with the byte offset as the base of the layout. Direct3D 12
    // pads each row to a multiple of 256 bytes: a row of 100 four-byte texels takes 400 bytes and
    // gets a pitch of 512, so whoever fills or reads the buffer must step by the pitch, not by the
    // row's size. The row count, row size and total size are not needed, hence the null pointers.
    device.GetCopyableFootprints(&desc, texture.GetSubresourceIndex(subresource), 1, static_cast<uint64_t>(offset),
                                 &layout, nullptr, nullptr, nullptr);
    return layout;
}

// A region laid out as the framework's footprint (depth 1) at the byte offset.
D3D12_PLACED_SUBRESOURCE_FOOTPRINT RegionFootprint(const Texture& texture, const Footprint& footprint, int32_t offset)
{
    // The row pitch is taken from the caller as it is, unlike in WholeFootprint, where the device
    // computes it. Direct3D 12 requires the pitch to be a multiple of 256 bytes. The format comes
    // from the texture, since the footprint carries only sizes.
    return {static_cast<uint64_t>(offset),
            {GetFormatDX12(texture.GetDescription().mFormat), static_cast<UINT>(footprint.mWidth),
             static_cast<UINT>(footprint.mHeight), 1, static_cast<UINT>(footprint.mRowPitch)}};
}

} // namespace

// Takes the starting state from the list's tracking. Asking for CopyDest twice in a row records
// one barrier: the second call finds the state already there and returns.
void BarriersDX12::TextureTransition(Texture& texture, TextureState state)
{
    TextureDX12& textureDX12 = QE_DOWN_CAST_DX12(texture);
    const TextureState current = mList.GetState(textureDX12);
    // Direct3D 12 does not accept a transition whose two states are equal, so this test is more
    // than a saving.
    if (current == state)
        return;
    // Both states are translated before anything is recorded. A value outside the table throws
    // here and leaves the command list and the tracked state as they were.
    const D3D12_RESOURCE_STATES after = GetResourceStateDX12(state);
    const D3D12_RESOURCE_STATES before = GetResourceStateDX12(current);
    const D3D12_RESOURCE_BARRIER barrier = Transition(textureDX12.GetNativeResource(), before, after);
    mCommandList->ResourceBarrier(1, &barrier);
    // Must follow each recorded barrier: the next transition uses this as its before state, which
    // has to match what the GPU will really find.
    mList.SetState(textureDX12, state);
}

void BarriersDX12::BufferTransition(Buffer& buffer, BufferState state)
{
    BufferDX12& bufferDX12 = QE_DOWN_CAST_DX12(buffer);
    // Comes before the state is looked up and before the early return, so the list learns of the
    // buffer even when no barrier is needed.
    mList.UseBuffer(bufferDX12);
    const BufferState current = mList.GetState(bufferDX12);
    if (current == state)
        return;
    const D3D12_RESOURCE_STATES after = GetResourceStateDX12(state);
    const D3D12_RESOURCE_STATES before = GetResourceStateDX12(current);
    const D3D12_RESOURCE_BARRIER barrier = Transition(bufferDX12.GetNativeResource(), before, after);
    mCommandList->ResourceBarrier(1, &barrier);
    mList.SetState(bufferDX12, state);
}

// Leaves the tracked state alone, because an unordered access barrier orders accesses without
// changing the state. Needed between two dispatches when the second reads what the first wrote.
void BarriersDX12::TextureUnorderedAccess(Texture& texture)
{
    const TextureDX12& textureDX12 = QE_DOWN_CAST_DX12(texture);
    const D3D12_RESOURCE_BARRIER barrier = UnorderedAccess(textureDX12.GetNativeResource());
    mCommandList->ResourceBarrier(1, &barrier);
}

void BarriersDX12::BufferUnorderedAccess(Buffer& buffer)
{
    BufferDX12& bufferDX12 = QE_DOWN_CAST_DX12(buffer);
    mList.UseBuffer(bufferDX12);
    const D3D12_RESOURCE_BARRIER barrier = UnorderedAccess(bufferDX12.GetNativeResource());
    mCommandList->ResourceBarrier(1, &barrier);
}

// Has to come before any root argument is set, since Check refuses arguments without a signature.
// The signature is kept by pointer, so it must stay alive while arguments are being set. Switching
// to a different signature makes the root arguments set before it invalid, and they must be set
// again.
void RootBindingsDX12::SetRootSignature(RootSignature& rootSignature)
{
    RootSignatureDX12& rootSignatureDX12 = QE_DOWN_CAST_DX12(rootSignature);
    // May have to compile first. The pointer is stored only at the end, so if this throws, the
    // checks go on using the signature that is still bound.
    ID3D12RootSignature* native = rootSignatureDX12.CompileAndGet();
    if (mGraphics)
        mCommandList->SetGraphicsRootSignature(native);
    else
        mCommandList->SetComputeRootSignature(native);
    mRootSignature = &rootSignatureDX12;
}

// Runs before each root argument is recorded. A wrong kind of argument thus ends in an exception
// at the call that made it, not in a failure of the whole list later.
void RootBindingsDX12::Check(int32_t parameterIndex, D3D12_ROOT_PARAMETER_TYPE type) const
{
    if (!mRootSignature)
        QE_THROW(kErrInternalStructDamaged, "Root signature is not set");
    mRootSignature->CheckParameterType(parameterIndex, type, KindName(type));
}

// The offset counts descriptors, not bytes: 2 selects the third descriptor of the range as the
// start of the table. The heap that holds the range must be bound on the command list, see
// CommandListDX12::SetDescriptorHeaps.
void RootBindingsDX12::SetRootDescriptorTable(int32_t parameterIndex, const DescriptorRange& range, int32_t offsetInDescriptors)
{
    Check(parameterIndex, D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE);
    const DescriptorRangeDX12& rangeDX12 = QE_DOWN_CAST_DX12(range);
    const D3D12_GPU_DESCRIPTOR_HANDLE handle = rangeDX12.GetGpuHandle(offsetInDescriptors);
    const auto index = static_cast<UINT>(parameterIndex);
    if (mGraphics)
        mCommandList->SetGraphicsRootDescriptorTable(index, handle);
    else
        mCommandList->SetComputeRootDescriptorTable(index, handle);
}

// The count is in 32-bit values, not bytes: a 4x4 float matrix has a count of 16, and 64 bytes are
// read from data. Writing starts at the parameter's first constant, as the last argument is 0.
void RootBindingsDX12::SetRoot32BitConstants(int32_t parameterIndex, int32_t count, const void* data)
{
    Check(parameterIndex, D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS);
    const auto index = static_cast<UINT>(parameterIndex);
    if (mGraphics)
        mCommandList->SetGraphicsRoot32BitConstants(index, static_cast<UINT>(count), data, 0);
    else
        mCommandList->SetComputeRoot32BitConstants(index, static_cast<UINT>(count), data, 0);
}

// Binds a buffer by its GPU address, without a descriptor. The type serves twice: it is checked
// against the root signature and it selects the native call. A root view carries no size, so the
// shader's accesses are not bounded by the buffer's end. For a constant buffer, Direct3D 12
// requires the resulting address to be a multiple of 256.
void RootBindingsDX12::SetRootView(int32_t parameterIndex, Buffer& buffer, int32_t offset, D3D12_ROOT_PARAMETER_TYPE type)
{
    Check(parameterIndex, type);
    BufferDX12& bufferDX12 = QE_DOWN_CAST_DX12(buffer);
    // Refuses a buffer that is still mapped before it is reported to the list or bound.
    bufferDX12.CheckUnmapped();
    mList.UseBuffer(bufferDX12);
    const D3D12_GPU_VIRTUAL_ADDRESS address = bufferDX12.GetGPUVirtualAddress() + static_cast<uint64_t>(offset);
    const auto index = static_cast<UINT>(parameterIndex);
    switch (type) {
    case D3D12_ROOT_PARAMETER_TYPE_CBV:
        return mGraphics ? mCommandList->SetGraphicsRootConstantBufferView(index, address)
                         : mCommandList->SetComputeRootConstantBufferView(index, address);
    case D3D12_ROOT_PARAMETER_TYPE_SRV:
        return mGraphics ? mCommandList->SetGraphicsRootShaderResourceView(index, address)
                         : mCommandList->SetComputeRootShaderResourceView(index, address);
    // Stands for the unordered access view; the encoders in these files pass only the CBV, SRV and
    // UAV types.
    default:
        return mGraphics ? mCommandList->SetGraphicsRootUnorderedAccessView(index, address)
                         : mCommandList->SetComputeRootUnorderedAccessView(index, address);
    }
}

// Binds the pass's color targets and clears those that ask for it, so the commands are recorded as
// soon as the encoder is created. The target textures must therefore already be in the render
// target state at that point.
GraphicsCommandEncoderDX12::GraphicsCommandEncoderDX12(ID3D12Device& device, CommandListDX12& list,
                                                       const RenderPassDescription& pass)
    : GraphicsCommandEncoder(pass), mList(list), mCommandList(list.GetNativeList()), mRoot(device, list, true)
{
    const RenderPassDescription& renderPassDesc = GetRenderPassDescription();
    const RenderTargetDescription& targets = renderPassDesc.mRenderTargets;
    // A pass without color targets returns before the attachments are dereferenced, so it needs
    // none.
    if (targets.mNumColorTargets == 0)
        return;
    const DescriptorRangeDX12& range = QE_DOWN_CAST_DX12(*renderPassDesc.mColorAttachments);
    const D3D12_CPU_DESCRIPTOR_HANDLE first = range.GetCpuHandle(0);
    // TRUE tells Direct3D 12 that the handles follow one another in the heap, starting at the
    // first. The attachments must therefore lie in consecutive descriptors, in the order of the
    // color targets. No depth stencil view is bound.
    mCommandList->OMSetRenderTargets(static_cast<UINT>(targets.mNumColorTargets), &first, TRUE, nullptr);
    // Descriptor i of the range belongs to color target i. Load actions other than Clear record
    // nothing and leave the target's contents alone.
    for (int32_t i = 0; i < targets.mNumColorTargets; ++i) {
        const RenderTargetDescription::ColorTarget& target = targets.mColorTargets[static_cast<size_t>(i)];
        if (target.mLoadAction != LoadAction::Clear)
            continue;
        const float color[4] = {static_cast<float>(target.mClearColor[0]), static_cast<float>(target.mClearColor[1]),
                                static_cast<float>(target.mClearColor[2]), static_cast<float>(target.mClearColor[3])};
        // Zero rectangles means the whole view is cleared, whatever scissor is set later.
        mCommandList->ClearRenderTargetView(range.GetCpuHandle(i), color, 0, nullptr);
    }
}

void GraphicsCommandEncoderDX12::SetRootConstantBufferView(int32_t index, Buffer& buffer, int32_t offset)
{
    mRoot.SetRootView(index, buffer, offset, D3D12_ROOT_PARAMETER_TYPE_CBV);
}

void GraphicsCommandEncoderDX12::SetRootShaderResourceBufferView(int32_t index, Buffer& buffer, int32_t offset)
{
    mRoot.SetRootView(index, buffer, offset, D3D12_ROOT_PARAMETER_TYPE_SRV);
}

void GraphicsCommandEncoderDX12::SetRootUnorderedAccessBufferView(int32_t index, Buffer& buffer, int32_t offset)
{
    mRoot.SetRootView(index, buffer, offset, D3D12_ROOT_PARAMETER_TYPE_UAV);
}

// The view must name a buffer, as it is dereferenced here. One slot is set per call and the other
// slots keep their buffers.
void GraphicsCommandEncoderDX12::SetVertexBuffer(const VertexBufferView& view, int32_t slot)
{
    const D3D12_VERTEX_BUFFER_VIEW native = BufferDX12::GetNativeVertexBufferView(view);
    mList.UseBuffer(QE_DOWN_CAST_DX12(*view.mBuffer));
    mCommandList->IASetVertexBuffers(static_cast<UINT>(slot), 1, &native);
}

void GraphicsCommandEncoderDX12::SetIndexBuffer(const IndexBufferView& view)
{
    const D3D12_INDEX_BUFFER_VIEW native = BufferDX12::GetNativeIndexBufferView(view);
    mList.UseBuffer(QE_DOWN_CAST_DX12(*view.mBuffer));
    mCommandList->IASetIndexBuffer(&native);
}

void GraphicsCommandEncoderDX12::SetViewport(const Viewport& viewport)
{
    const D3D12_VIEWPORT native{viewport.mX, viewport.mY, viewport.mWidth, viewport.mHeight, viewport.mMinDepth,
                                viewport.mMaxDepth};
    mCommandList->RSSetViewports(1, &native);
}

// Direct3D 12 always applies the scissor test and a new command list starts with empty rectangles,
// so nothing is drawn until this has been called. Right and bottom are exclusive: {0, 0, 640, 480}
// covers columns 0 to 639 and rows 0 to 479.
void GraphicsCommandEncoderDX12::SetScissorRects(const Rect& rect)
{
    const D3D12_RECT native{rect.mLeft, rect.mTop, rect.mRight, rect.mBottom};
    mCommandList->RSSetScissorRects(1, &native);
}

// Does not set the root signature. That goes through the root bindings and must match the one the
// pipeline state was created with.
void GraphicsCommandEncoderDX12::SetPipelineState(GraphicsPipelineState& pipelineState)
{
    const GraphicsPipelineStateDX12& pipelineStateDX12 = QE_DOWN_CAST_DX12(pipelineState);
    mCommandList->SetPipelineState(pipelineStateDX12.GetNativePipelineState());
}

// The framework puts the first vertex before the count, the native call the other way round. A
// triangle list with firstVertex 3 and vertexCount 6 becomes DrawInstanced(6, 1, 3, 0), which
// draws two triangles from vertex 3 on.
void GraphicsCommandEncoderDX12::Draw(PrimitiveTopology topology, int32_t firstVertex, int32_t vertexCount)
{
    // Set anew for each draw, so no draw depends on the topology a former one left. It must belong
    // to the topology type of the bound pipeline state.
    mCommandList->IASetPrimitiveTopology(GetPrimitiveTopologyDX12(topology));
    mCommandList->DrawInstanced(static_cast<UINT>(vertexCount), 1, static_cast<UINT>(firstVertex), 0);
}

void GraphicsCommandEncoderDX12::DrawInstanced(PrimitiveTopology topology, int32_t firstVertex, int32_t vertexCount,
                                               int32_t firstInstance, int32_t instanceCount)
{
    mCommandList->IASetPrimitiveTopology(GetPrimitiveTopologyDX12(topology));
    mCommandList->DrawInstanced(static_cast<UINT>(vertexCount), static_cast<UINT>(instanceCount),
                                static_cast<UINT>(firstVertex), static_cast<UINT>(firstInstance));
}

void GraphicsCommandEncoderDX12::DrawIndexed(PrimitiveTopology topology, int32_t firstIndex, int32_t indexCount)
{
    mCommandList->IASetPrimitiveTopology(GetPrimitiveTopologyDX12(topology));
    // The fourth argument, the base vertex, is 0: index values address the vertex buffer directly,
    // with nothing added.
    mCommandList->DrawIndexedInstanced(static_cast<UINT>(indexCount), 1, static_cast<UINT>(firstIndex), 0, 0);
}

void GraphicsCommandEncoderDX12::DrawIndexedInstanced(PrimitiveTopology topology, int32_t firstIndex, int32_t indexCount,
                                                      int32_t firstInstance, int32_t instanceCount)
{
    mCommandList->IASetPrimitiveTopology(GetPrimitiveTopologyDX12(topology));
    // The native order is count, instances, first index, base vertex, first instance. The first
    // instance shifts only the per-instance vertex data; SV_InstanceID in the shader still starts
    // at 0.
    mCommandList->DrawIndexedInstanced(static_cast<UINT>(indexCount), static_cast<UINT>(instanceCount),
                                       static_cast<UINT>(firstIndex), 0, static_cast<UINT>(firstInstance));
}

// The false makes the shared bindings use the compute calls. Direct3D 12 keeps graphics and
// compute root arguments apart, so neither encoder overwrites the other's.
ComputeCommandEncoderDX12::ComputeCommandEncoderDX12(ID3D12Device& device, CommandListDX12& list)
    : mList(list), mCommandList(list.GetNativeList()), mRoot(device, list, false)
{
}

void ComputeCommandEncoderDX12::SetRootConstantBufferView(int32_t index, Buffer& buffer, int32_t offset)
{
    mRoot.SetRootView(index, buffer, offset, D3D12_ROOT_PARAMETER_TYPE_CBV);
}

void ComputeCommandEncoderDX12::SetRootShaderResourceBufferView(int32_t index, Buffer& buffer, int32_t offset)
{
    mRoot.SetRootView(index, buffer, offset, D3D12_ROOT_PARAMETER_TYPE_SRV);
}

void ComputeCommandEncoderDX12::SetRootUnorderedAccessBufferView(int32_t index, Buffer& buffer, int32_t offset)
{
    mRoot.SetRootView(index, buffer, offset, D3D12_ROOT_PARAMETER_TYPE_UAV);
}

void ComputeCommandEncoderDX12::SetPipelineState(ComputePipelineState& pipelineState)
{
    const ComputePipelineStateDX12& pipelineStateDX12 = QE_DOWN_CAST_DX12(pipelineState);
    mCommandList->SetPipelineState(pipelineStateDX12.GetNativePipelineState());
}

// Takes numbers of thread groups, not threads: with numthreads(8, 8, 1) in the shader, 4 by 4
// groups cover 32 by 32 threads. The last three arguments are ignored, as the native call has no
// place for a group size.
void ComputeCommandEncoderDX12::Dispatch(int32_t groupsX, int32_t groupsY, int32_t groupsZ, int32_t, int32_t, int32_t)
{
    mCommandList->Dispatch(static_cast<UINT>(groupsX), static_cast<UINT>(groupsY), static_cast<UINT>(groupsZ));
}

void CopyCommandEncoderDX12::CopyToTextureFromBuffer(Texture& dst, const TextureSubresource& subresource, Buffer& src,
                                                     int32_t srcOffset)
{
    const TextureDX12& texture = QE_DOWN_CAST_DX12(dst);
    BufferDX12& buffer = QE_DOWN_CAST_DX12(src);
    buffer.CheckUnmapped();
    mBarriers.GetList().UseBuffer(buffer);
    const D3D12_TEXTURE_COPY_LOCATION to = SubresourceLocation(texture, subresource);
    // The layout is computed from the destination texture, so the buffer must hold the texels with
    // exactly the row pitch that the device gives for that subresource.
    const D3D12_TEXTURE_COPY_LOCATION from = FootprintLocation(buffer, WholeFootprint(mDevice, texture, subresource, srcOffset));
    mCommandList->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
}

// The footprint decides how much is copied, as no source box is given: a footprint of 64 by 32 at
// dstX 16 and dstY 8 fills columns 16 to 79 and rows 8 to 39.
void CopyCommandEncoderDX12::CopyToTextureFromBuffer(Texture& dst, const TextureSubresource& subresource, int32_t dstX,
                                                     int32_t dstY, Buffer& src, const Footprint& footprint,
                                                     int32_t srcOffset)
{
    const TextureDX12& texture = QE_DOWN_CAST_DX12(dst);
    BufferDX12& buffer = QE_DOWN_CAST_DX12(src);
    buffer.CheckUnmapped();
    mBarriers.GetList().UseBuffer(buffer);
    const D3D12_TEXTURE_COPY_LOCATION to = SubresourceLocation(texture, subresource);
    const D3D12_TEXTURE_COPY_LOCATION from = FootprintLocation(buffer, RegionFootprint(dst, footprint, srcOffset));
    mCommandList->CopyTextureRegion(&to, static_cast<UINT>(dstX), static_cast<UINT>(dstY), 0, &from, nullptr);
}

// Only records the copy. The data is in the buffer once the GPU has run the list, so the caller
// must wait for the completion event before reading it.
void CopyCommandEncoderDX12::CopyToBufferFromTexture(Buffer& dst, int32_t dstOffset, Texture& src,
                                                     const TextureSubresource& subresource)
{
    BufferDX12& buffer = QE_DOWN_CAST_DX12(dst);
    const TextureDX12& texture = QE_DOWN_CAST_DX12(src);
    buffer.CheckUnmapped();
    mBarriers.GetList().UseBuffer(buffer);
    const D3D12_TEXTURE_COPY_LOCATION to = FootprintLocation(buffer, WholeFootprint(mDevice, texture, subresource, dstOffset));
    const D3D12_TEXTURE_COPY_LOCATION from = SubresourceLocation(texture, subresource);
    mCommandList->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
}

// Copies a rectangle of the texture into a place within the footprint. dstX and dstY are texels
// inside the layout that begins at dstOffset, not bytes, and the layout must be large enough for
// the rectangle at that place.
void CopyCommandEncoderDX12::CopyToBufferFromTexture(Buffer& dst, const Footprint& footprint, int32_t dstOffset,
                                                     int32_t dstX, int32_t dstY, Texture& src,
                                                     const TextureSubresource& subresource, int32_t srcX, int32_t srcY,
                                                     int32_t width, int32_t height)
{
    BufferDX12& buffer = QE_DOWN_CAST_DX12(dst);
    const TextureDX12& texture = QE_DOWN_CAST_DX12(src);
    buffer.CheckUnmapped();
    mBarriers.GetList().UseBuffer(buffer);
    const D3D12_TEXTURE_COPY_LOCATION to = FootprintLocation(buffer, RegionFootprint(src, footprint, dstOffset));
    const D3D12_TEXTURE_COPY_LOCATION from = SubresourceLocation(texture, subresource);
    // The box takes end coordinates, which are exclusive: srcX 10 and width 20 give left 10 and
    // right 30. Front 0 and back 1 select the single slice of a 2D texture; a box with equal ends
    // would be empty and copy nothing.
    const D3D12_BOX box{static_cast<UINT>(srcX), static_cast<UINT>(srcY), 0, static_cast<UINT>(srcX + width),
                        static_cast<UINT>(srcY + height), 1};
    mCommandList->CopyTextureRegion(&to, static_cast<UINT>(dstX), static_cast<UINT>(dstY), 0, &from, &box);
}

// Copies one whole subresource to the origin of the other. No layout is involved, as both sides
// are textures and the driver knows how they are stored.
void CopyCommandEncoderDX12::CopyTexture(Texture& dst, const TextureSubresource& dstSubresource, Texture& src,
                                         const TextureSubresource& srcSubresource)
{
    const TextureDX12& to = QE_DOWN_CAST_DX12(dst);
    const TextureDX12& from = QE_DOWN_CAST_DX12(src);
    const D3D12_TEXTURE_COPY_LOCATION toLocation = SubresourceLocation(to, dstSubresource);
    const D3D12_TEXTURE_COPY_LOCATION fromLocation = SubresourceLocation(from, srcSubresource);
    mCommandList->CopyTextureRegion(&toLocation, 0, 0, 0, &fromLocation, nullptr);
}

// Copies the entire resource, so both buffers must be different resources of the same size. Both
// are checked for being unmapped before either is reported to the list.
void CopyCommandEncoderDX12::CopyBuffer(Buffer& dst, Buffer& src)
{
    BufferDX12& to = QE_DOWN_CAST_DX12(dst);
    BufferDX12& from = QE_DOWN_CAST_DX12(src);
    to.CheckUnmapped();
    from.CheckUnmapped();
    mBarriers.GetList().UseBuffer(to);
    mBarriers.GetList().UseBuffer(from);
    mCommandList->CopyResource(to.GetNativeResource(), from.GetNativeResource());
}

} // namespace qe::render
