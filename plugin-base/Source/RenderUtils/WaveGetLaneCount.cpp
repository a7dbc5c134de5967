/*
 * Finds a number that only the GPU can report by running one small compute dispatch and returning
 * the 4 bytes it writes. The value goes from the shader's buffer to a readback buffer, which the
 * CPU maps once the queue has finished. All GPU objects are created anew on each call and the call
 * blocks, so a caller that needs the number often should keep it.
 */
#include "PluginBase/RenderUtils/WaveGetLaneCount.h"

#include "PluginBase/Render/Device.h"

#include <cstring>

namespace qe {

int32_t WaveGetLaneCount(render::Device& device)
{
    using namespace render;
    UniquePtr<ShaderLibrary> library = device.CreateShaderLibraryWithName("WaveGetLaneCount");
    UniquePtr<Shader> shader = library->GetShader(ShaderType::Compute);
    UniquePtr<RootSignature> rootSignature = device.CreateRootSignature("WaveGetLaneCount");
    rootSignature->AddUnorderedAccessBufferView(0, ShaderVisibility::All);
    UniquePtr<ComputePipelineState> pipeline =
        device.CreateComputePipelineState("WaveGetLaneCount", {rootSignature.get(), shader.get(), 0});
    UniquePtr<Buffer> laneCount = device.CreateBuffer("LaneCount", 4, ResourceHeapType::Default, BufferState::Common,
                                                      BufferFlags::AllowUnorderedAccess);
    UniquePtr<Buffer> readback = device.CreateBuffer("LaneCountReadback", 4, ResourceHeapType::Readback,
                                                     BufferState::CopyDest, BufferFlags::DenyShaderResource);

    CommandQueue& queue = *device.GetCurrentThreadContext().mCommandQueue;
    UniquePtr<CommandList> list = queue.CreateCommandList("WaveGetLaneCount");
    {
        UniquePtr<ComputeCommandEncoder> encoder = list->CreateComputeCommandEncoder();
        // The buffer is created in Common; it has to be in UnorderedAccess for the shader's write
        // and in CopySource before the copy pass reads it.
        encoder->BufferTransitionBarrier(*laneCount, BufferState::UnorderedAccess);
        encoder->SetRootSignature(*rootSignature);
        encoder->SetRootUnorderedAccessBufferView(0, *laneCount, 0);
        encoder->SetPipelineState(*pipeline);
        encoder->Dispatch(1, 1, 1, 1, 1, 1);
        encoder->BufferTransitionBarrier(*laneCount, BufferState::CopySource);
        encoder->EndEncoding();
    }
    {
        UniquePtr<CopyCommandEncoder> encoder = list->CreateCopyCommandEncoder();
        encoder->CopyBuffer(*readback, *laneCount);
        encoder->EndEncoding();
    }
    // The wait makes the Map below meaningful: without it the CPU could read the bytes before the
    // GPU has copied them.
    queue.ExecuteAndWait(*list);

    uint32_t count = 0;
    std::memcpy(&count, readback->Map(0, 0), sizeof(count));
    readback->Unmap();
    return static_cast<int32_t>(count);
}

} // namespace qe
