/*
 * Checks the table of embedded framework shaders against the flavour that IsMetal reports. The
 * first test walks every entry and requires shader bytes exactly where that flavour keeps them and
 * nowhere else. The second looks up a sample of entries by name and compares their entry points
 * and root parameter strings, which are expected to be the same in both flavours.
 */
#include "PluginBase/Render/EmbeddedShaderTable.h"
#include "support/Flavour.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

namespace {

bool StartsWith(const qe::render::EmbeddedShaderBytes& bytes, const char* magic)
{
    // The size is tested first, so an empty container gives false and memcmp never reads past its
    // end.
    return bytes.mSize >= 4 && std::memcmp(bytes.mData, magic, 4) == 0;
}

// Each flavour embeds its own containers: one Metal library per library ("MTLB"), or one
// Direct3D 12 container per stage ("DXBC") and no library.
TEST(EmbeddedShaderTable, HoldsTheFlavoursContainers)
{
    const bool metal = brimlow::test::IsMetal();
    const qe::render::EmbeddedShaderTable& table = qe::render::GetFrameworkShaderTable();
    // The count and the two end names pin the table's size and order, so adding a shader means
    // changing the count here.
    EXPECT_EQ(table.mCount, 39u);
    EXPECT_STREQ(table.begin()->mName, "TextDrawing");
    EXPECT_STREQ((table.end() - 1)->mName, "WaveGetLaneCount");
    for (const qe::render::EmbeddedShaderTableEntry& entry : table) {
        SCOPED_TRACE(entry.mName);
        const std::pair<const char*, const qe::render::EmbeddedShaderBytes*> stages[] = {
            {entry.mVertexEntry, &entry.mVertex}, {entry.mPixelEntry, &entry.mPixel}, {entry.mComputeEntry, &entry.mCompute}};
        EXPECT_EQ(StartsWith(entry.mLibrary, "MTLB"), metal);
        EXPECT_EQ(entry.mLibrary.mSize == 0, !metal);
        for (const auto& [name, bytes] : stages) {
            // A stage the shader lacks has an empty name, not a null one, as its first character
            // is read here. CopyU8RGBA names only a compute stage, so under Direct3D 12 only its
            // compute bytes may be non-empty.
            const bool present = *name != '\0';
            EXPECT_EQ(StartsWith(*bytes, "DXBC"), !metal && present) << name;
            EXPECT_EQ(bytes->mSize == 0, metal || !present) << name;
        }
    }
}

TEST(EmbeddedShaderTable, NamesEachLibrarysEntryPoints)
{
    struct Case {
        const char* name;
        const char* vertex;
        const char* pixel;
        const char* compute;
        const char* rootParameters;
    };
    constexpr const char* kCopyRoot = "cbv:b0:all,textures:t0:1:all,uav:u1:all";
    const Case cases[] = {
        {"TextDrawing", "VSMain", "PSMain", "",
         "constants:b0:pixel,constants:b1:vertex,textures:t0:1:pixel,samplers:s0:1:pixel"},
        {"ConvertUnmultiply", "VSMain", "PSConvertUnmultiply", "", "constants:b0:all,textures:t0:1:pixel"},
        {"CopyU8RGBA", "", "", "CSCopyRGBA", kCopyRoot},
        {"CopyF16SRGBA", "", "", "CSCopySRGBA", kCopyRoot},
        {"CopyF32Alpha", "", "", "CSCopyAlpha", kCopyRoot},
        {"WaveGetLaneCount", "", "", "WaveGetLaneCountKernel", "uav:u0:all"},
    };
    const qe::render::EmbeddedShaderTable& table = qe::render::GetFrameworkShaderTable();
    for (const Case& test : cases) {
        const qe::render::EmbeddedShaderTableEntry* entry = nullptr;
        for (const qe::render::EmbeddedShaderTableEntry& candidate : table) {
            if (std::string_view(candidate.mName) == test.name)
                entry = &candidate;
        }
        // A missing name ends the whole test here, because the checks below dereference the entry.
        ASSERT_NE(entry, nullptr) << test.name;
        EXPECT_STREQ(entry->mComputeEntry, test.compute);
        EXPECT_STREQ(entry->mVertexEntry, test.vertex);
        EXPECT_STREQ(entry->mPixelEntry, test.pixel);
        EXPECT_STREQ(entry->mRootParameters, test.rootParameters);
    }
}

} // namespace
