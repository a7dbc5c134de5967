/*
 * Pins down which shader libraries are built into the binary and which stages they open. The first
 * test walks the effect's table in step with an expected list, then looks up every name of the
 * effect's and the framework's tables through the render that registered them. The second goes
 * through the device and opens single stages of chosen libraries.
 */
#include "GpuTest.h"
#include "support/Flavour.h"

#include "PluginBase/Render/EmbeddedShaderTable.h"

#include <string>

namespace brimlow::test {
namespace {

using namespace qe::render;

class EmbeddedShadersTest : public GpuTest {};

// The effect's libraries in registration order, with their vertex, pixel and compute entry points.
struct Library {
    const char* mName;
    const char* mVertex;
    const char* mPixel;
    const char* mCompute;
};
// Position counts: entry i is compared with entry i of the registered table, so a new library
// belongs at its registered place. The Wave libraries keep the entry point names of their plain
// counterparts, so only the library name tells the two apart.
const Library kLibraries[] = {
    {"RenderGaussianSplats", "vert", "frag", ""},
    {"RenderGaussianSplatsBoxes", "vert", "frag", ""},
    {"FillBackground", "VSMain", "PSMain", ""},
    {"CSSetIndices", "", "", "CSSetIndices"},
    {"CSCalcDistances", "", "", "CSCalcDistances"},
    {"CSCalcViewData", "", "", "CSCalcViewData"},
    {"CSExportData", "", "", "CSExportData"},
    {"FfxParallelSortReduce", "", "", "FfxParallelSortReduce"},
    {"FfxParallelSortScanAdd", "", "", "FfxParallelSortScanAdd"},
    {"FfxParallelSortScan", "", "", "FfxParallelSortScan"},
    {"FfxParallelSortScatter", "", "", "FfxParallelSortScatter"},
    {"FfxParallelSortCount", "", "", "FfxParallelSortCount"},
    {"FfxParallelSortReduceWave", "", "", "FfxParallelSortReduce"},
    {"FfxParallelSortScanAddWave", "", "", "FfxParallelSortScanAdd"},
    {"FfxParallelSortScanWave", "", "", "FfxParallelSortScan"},
    {"FfxParallelSortScatterWave", "", "", "FfxParallelSortScatter"},
    {"FfxParallelSortCountWave", "", "", "FfxParallelSortCount"},
    {"RenderCube", "VSMain", "PSMain", ""},
    {"RenderSphereGizmo", "VSSphereMain", "PSMain", ""},
    {"RenderBoxGizmo", "VSBoxMain", "PSMain", ""},
    {"RenderCrossGizmo", "VSCrossMain", "PSMain", ""},
    {"RenderYGridGizmo", "VSYGridMain", "PSMain", ""},
};

// The effect's 22 libraries, in order, with their entry points; both flavours register the same
// names. None shares a name with the framework's libraries, and the render holds both tables,
// each name with the bytes of its own table.
TEST_F(EmbeddedShadersTest, RegistersTheEffectsLibrariesBesideTheFrameworks)
{
    const EmbeddedShaderTable& table = GetEffectShaderTable();
    // Has to stop the test on a mismatch, because the loop indexes kLibraries by the table's count
    // and a longer table would read past its end.
    ASSERT_EQ(table.mCount, std::size(kLibraries));
    for (size_t i = 0; i < table.mCount; ++i) {
        const EmbeddedShaderTableEntry& entry = table.mEntries[i];
        const Library& expected = kLibraries[i];
        EXPECT_STREQ(entry.mName, expected.mName) << i;
        EXPECT_STREQ(entry.mVertexEntry, expected.mVertex) << expected.mName;
        EXPECT_STREQ(entry.mPixelEntry, expected.mPixel) << expected.mName;
        EXPECT_STREQ(entry.mComputeEntry, expected.mCompute) << expected.mName;
    }

    const EmbeddedShaderTable& framework = GetFrameworkShaderTable();
    // The total must be exactly the two tables together, so a library registered from anywhere
    // else fails here as well.
    EXPECT_EQ(sRender->GetEmbeddedShaderCount(), table.mCount + framework.mCount);
    for (const EmbeddedShaderTable* registered : {&table, &framework}) {
        for (const EmbeddedShaderTableEntry& entry : *registered) {
            SCOPED_TRACE(entry.mName);
            // Comparing names from the effect's side covers every pair once, so the framework's
            // pass skips it.
            if (registered == &table) {
                for (const EmbeddedShaderTableEntry& other : framework)
                    EXPECT_STRNE(entry.mName, other.mName);
                EXPECT_NE(GetDevice().CreateShaderLibraryWithName(entry.mName), nullptr);
            }
            // The lookup has nothing but the name to go by, so comparing the data with this
            // entry's own shows that it found the right table.
            const EmbeddedShaderData data = sRender->GetEmbeddedShaderData(entry.mName);
            EXPECT_EQ(data.mMetalLibrary.mData, entry.mLibrary.mData);
            EXPECT_EQ(data.mComputeContainer.mData, entry.mCompute.mData);
            EXPECT_EQ(data.mVertexContainer.mData, entry.mVertex.mData);
        }
    }
}

// Each library opens the stages it has; on Metal a missing stage fails.
TEST_F(EmbeddedShadersTest, OpensTheStagesEachLibraryHas)
{
    // A Wave library is a telling choice, as its entry point has a different name from the library
    // itself.
    EXPECT_NE(GetDevice().CreateShaderLibraryWithName("FfxParallelSortReduceWave")->GetShader(ShaderType::Compute), nullptr);
    EXPECT_NE(GetDevice().CreateShaderLibraryWithName("RenderCube")->GetShader(ShaderType::Vertex), nullptr);
    // Elsewhere nothing is asked of a missing stage. CSSetIndices has only a compute entry point,
    // and FillBackground only a vertex and a pixel one, so each request names a stage its library
    // lacks.
    if (brimlow::test::IsMetal()) {
        EXPECT_ANY_THROW(GetDevice().CreateShaderLibraryWithName("CSSetIndices")->GetShader(ShaderType::Vertex));
        EXPECT_ANY_THROW(GetDevice().CreateShaderLibraryWithName("FillBackground")->GetShader(ShaderType::Compute));
    }
}

} // namespace
} // namespace brimlow::test
