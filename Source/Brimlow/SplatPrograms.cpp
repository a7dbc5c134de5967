/*
 * Declares the root parameters of the splat renderer's compute kernels, one function per kernel.
 * Each names its precompiled library, adds the parameters one after another and returns the
 * program by value. The order of the calls sets the order of the parameters, so moving a line
 * changes the layout even when its register stays the same. Two helpers hold the runs that several
 * kernels share.
 */
#include "Brimlow/SplatPrograms.h"

#include "RenderHelper/DispatchElements.h"

#include <utility>

using qe::render::DescriptorRangeType;
using qe::render::Device;

namespace {

// Registers 1 to 6 of the kernels that read every splat stream: the chunks, positions, other
// data and SH (shader-resource buffers), the colour texture (a table of one) and the two splat
// constants.
void AddSplatStreams(ComputeProgram& program)
{
    for (int32_t r : {1, 2, 3, 4})
        program.DoAddShaderResourceBufferView(r);
    program.DoAddDescriptorTable(DescriptorRangeType::TextureView, 1, 5);
    program.DoAddConstants(2, 6);
}

// The instance's noise constants (11), ramps and gradients (12, 13) and their sampler (14).
void AddNoiseAndRamps(ComputeProgram& program)
{
    program.DoAddConstantBufferView(11);
    // The count comes before the first register: 2 from 12 covers registers 12 and 13.
    program.DoAddDescriptorTable(DescriptorRangeType::TextureView, 2, 12);
    program.DoAddDescriptorTable(DescriptorRangeType::SamplerView, 1, 14);
}

} // namespace

ComputeProgram MakeIndexProgram(Device& device)
{
    ComputeProgram program(device, "CSSetIndices", kElementGroupThreads);
    program.DoAddUnorderedAccessBufferView(9);
    program.DoAddConstants(1, 10);
    return program;
}

// Binds only the chunks and positions of the splat streams, at the registers AddSplatStreams gives
// them.
ComputeProgram MakeDistanceProgram(Device& device)
{
    ComputeProgram program(device, "CSCalcDistances", kElementGroupThreads);
    program.DoAddShaderResourceBufferView(1);
    program.DoAddShaderResourceBufferView(2);
    program.DoAddConstants(2, 6);
    program.DoAddUnorderedAccessBufferView(8);
    AddNoiseAndRamps(program);
    program.DoAddConstantBufferView(16);
    return program;
}

ComputeProgram MakeViewDataProgram(Device& device)
{
    ComputeProgram program(device, "CSCalcViewData", kElementGroupThreads);
    AddSplatStreams(program);
    program.DoAddConstantBufferView(7);
    AddNoiseAndRamps(program);
    program.DoAddConstantBufferView(15);
    program.DoAddUnorderedAccessBufferView(17);
    program.DoAddShaderResourceBufferView(18);
    return program;
}

// Shares the stream, noise, 15 and 18 bindings with the view-data program, but writes to 19 and
// takes its own constants at 20.
ComputeProgram MakeExportProgram(Device& device, std::string library)
{
    ComputeProgram program(device, std::move(library), kElementGroupThreads);
    AddSplatStreams(program);
    AddNoiseAndRamps(program);
    program.DoAddConstantBufferView(15);
    program.DoAddShaderResourceBufferView(18);
    program.DoAddUnorderedAccessBufferView(19);
    program.DoAddConstantBufferView(20);
    return program;
}
