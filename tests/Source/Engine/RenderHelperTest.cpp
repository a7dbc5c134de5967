#include "GpuTest.h"

#include "PluginBase/AE/Exception.h"
#include "RenderHelper/Buffer.h"
#include "RenderHelper/ComputeProgram.h"

namespace brimlow::test {
namespace {

using namespace qe::render;

class RenderHelperTest : public GpuTest {};

// Buffers are made at exactly the size asked for, kept for smaller requests and replaced by
// larger ones; a raw buffer counts 4-byte units; sizes past the 32-bit limit are refused first.
TEST_F(RenderHelperTest, BuffersGrowToExactlyTheRequestedSize)
{
    ::Buffer buffer(GetDevice(), "Grows", 16, ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None);
    EXPECT_TRUE(buffer.CreateIfRequred(10));
    EXPECT_EQ(buffer.GetBuffer().GetSize(), 160);
    const qe::render::Buffer* first = &buffer.GetBuffer();
    EXPECT_FALSE(buffer.CreateIfRequred(4));
    EXPECT_EQ(&buffer.GetBuffer(), first);
    EXPECT_EQ(buffer.GetCount(), 4);
    EXPECT_TRUE(buffer.CreateIfRequred(11));
    EXPECT_EQ(buffer.GetBuffer().GetSize(), 176);

    ::Buffer raw(GetDevice(), "Raw", 0, ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None);
    raw.CreateIfRequredWithSizeInBytes(10);
    EXPECT_EQ(raw.GetBuffer().GetSize(), 12);
    ::Buffer raw8(GetDevice(), "Raw8", 0, ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None);
    raw8.CreateIfRequredWithSizeInBytes(8);
    EXPECT_EQ(raw8.GetBuffer().GetSize(), 8);

    ::Buffer huge(GetDevice(), "Huge", 40, ResourceHeapType::Default, BufferState::Common, BufferFlags::None);
    EXPECT_THROW(huge.CreateIfRequred(int64_t{60'000'000}), qe::Exception);
    EXPECT_FALSE(huge.HasBuffer());
}

// Root parameters are addressed by register; an unknown register names itself; the pipeline is
// made once.
TEST_F(RenderHelperTest, ProgramsMapRegistersToRootIndices)
{
    ComputeProgram program(GetDevice(), "CSSetIndices", 256);
    program.DoAddConstantBufferView(0);
    program.DoAddConstants(1, 1);
    program.DoAddUnorderedAccessBufferView(2);
    program.DoAddUnorderedAccessBufferView(6);
    EXPECT_EQ(program.GetParameterIndex(0), 0);
    EXPECT_EQ(program.GetParameterIndex(1), 1);
    EXPECT_EQ(program.GetParameterIndex(2), 2);
    EXPECT_EQ(program.GetParameterIndex(6), 3);
    try {
        program.GetParameterIndex(5);
        FAIL();
    } catch (const qe::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Failed to get the parameter index by register index of 5"), std::string::npos);
    }
    ComputeProgram indices(GetDevice(), "CSSetIndices", 256);
    indices.DoAddUnorderedAccessBufferView(9);
    indices.DoAddConstants(1, 10);
    EXPECT_EQ(&indices.GetPipelineState(), &indices.GetPipelineState());
}

} // namespace
} // namespace brimlow::test
