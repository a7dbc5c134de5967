#include "GpuTest.h"

#include "PluginBase/Render/EmbeddedShaderTable.h"


#include <string>

namespace brimlow::test {
namespace {

using namespace qe::render;

class EmbeddedShadersTest : public GpuTest {};

const char* const kLibraries[] = {
    "RenderGaussianSplats", "RenderGaussianSplatsBoxes", "FillBackground", "CSSetIndices", "CSCalcDistances",
    "CSCalcViewData", "CSExportData", "FfxParallelSortReduce", "FfxParallelSortScanAdd", "FfxParallelSortScan",
    "FfxParallelSortScatter", "FfxParallelSortCount", "FfxParallelSortReduceWave", "FfxParallelSortScanAddWave",
    "FfxParallelSortScanWave", "FfxParallelSortScatterWave", "FfxParallelSortCountWave", "RenderCube",
    "RenderSphereGizmo", "RenderBoxGizmo", "RenderCrossGizmo", "RenderYGridGizmo", "CSCalcViewDataLean"};

// The effect's 23 libraries are registered first, in order, with their entry points; both flavours
// register the same names.
TEST_F(EmbeddedShadersTest, RegistersTheEffectsLibrariesFirst)
{
    const EmbeddedShaderTable& table = GetEffectShaderTable();
    ASSERT_EQ(table.mCount, std::size(kLibraries));
    for (size_t i = 0; i < table.mCount; ++i)
        EXPECT_STREQ(table.mEntries[i].mName, kLibraries[i]);
    EXPECT_STREQ(table.mEntries[12].mComputeEntry, "FfxParallelSortReduce");
    EXPECT_STREQ(table.mEntries[0].mVertexEntry, "vert");
    EXPECT_STREQ(table.mEntries[2].mPixelEntry, "PSMain");
    for (const char* name : kLibraries) {
        SCOPED_TRACE(name);
        const EmbeddedShaderData data = sRender->GetEmbeddedShaderData(name);
        EXPECT_NE(GetDevice().CreateShaderLibraryWithName(name), nullptr);
        (void)data;
    }
}

// Each library opens the stages it has; on Metal a missing stage fails.
TEST_F(EmbeddedShadersTest, OpensTheStagesEachLibraryHas)
{
    EXPECT_NE(GetDevice().CreateShaderLibraryWithName("FfxParallelSortReduceWave")->GetShader(ShaderType::Compute), nullptr);
    EXPECT_NE(GetDevice().CreateShaderLibraryWithName("RenderCube")->GetShader(ShaderType::Vertex), nullptr);
    if (std::string(BRIMLOW_FLAVOUR) == "metal") {
        EXPECT_ANY_THROW(GetDevice().CreateShaderLibraryWithName("CSSetIndices")->GetShader(ShaderType::Vertex));
        EXPECT_ANY_THROW(GetDevice().CreateShaderLibraryWithName("FillBackground")->GetShader(ShaderType::Compute));
    }
}

} // namespace
} // namespace brimlow::test
