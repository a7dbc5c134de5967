// The options record the host keeps with each footage item: flattened when the project is saved,
// inflated when it is opened, and flattened again when it is saved once more.

#include "QuillaryHost.h"

#include "BrimlowHost/Error.h"

#include <nlohmann/json.hpp>

#include <cstring>

namespace {

using brimlow::test::QuillaryHost;
using namespace brimlow::host;

// Follows the options record through a project's life: footage is imported, flattened to JSON,
// restored from it and flattened again, and the bytes are compared with the defaults built here.
// Imported footage owns a live options handle, while restored footage has none, and yet both must
// flatten to the same 276 bytes. The live handle count is checked throughout, since flattening
// makes a temporary handle that must be gone afterwards on success and on failure alike.
std::vector<char> DefaultOptionsBytes()
{
    std::vector<char> bytes(276, 0);
    // Width, height and row bytes lie next to each other, so one copy of 12 bytes fills 260 to 271
    // and the depth follows at 272.
    const int32_t fields[] = {128, 128, 512};
    const int16_t depth = 24;
    std::memcpy(&bytes[260], fields, sizeof(fields));
    std::memcpy(&bytes[272], &depth, 2);
    return bytes;
}

// The footage as a project saves it.
nlohmann::json Flattened(const ImportedFootage& footage)
{
    nlohmann::json saved;
    footage.Flatten(saved);
    return saved;
}

TEST_F(QuillaryHost, FlatOptionsAreTheDefaultsAndBelongToTheHost)
{
    LoadImporter();
    const auto footage = ImportedFootage::Import(mHost, MakeFile("model.ply"));
    EXPECT_EQ(footage->FlattenOptions(), DefaultOptionsBytes());
    EXPECT_EQ(mHost.GetMemHandles().GetLiveCount(), 1u); // only the footage's own options
}

TEST_F(QuillaryHost, OptionsSurviveSavingAndReopeningAndSavingAgain)
{
    LoadImporter();
    const std::filesystem::path path = MakeFile("model.ply");
    // Declared outside the block so that the record outlives the footage; the first footage and
    // its handle are gone before the record is reopened.
    nlohmann::json saved;
    {
        const auto footage = ImportedFootage::Import(mHost, path);
        saved = Flattened(*footage);
    }
    EXPECT_EQ(saved.at("path"), path.string());
    EXPECT_EQ(saved.at("module"), "iPLY");
    // The options are saved as hexadecimal text, two digits a byte, so 276 bytes become 552
    // characters.
    EXPECT_EQ(saved.at("options").get<std::string>().size(), 2u * 276);

    const auto reopened = ImportedFootage::Restore(mHost, path, saved);
    const InSpec& inSpec = reopened->GetInSpec();
    EXPECT_EQ(inSpec.width, 128);
    EXPECT_EQ(inSpec.height, 128);
    EXPECT_EQ(inSpec.depth, 24);
    EXPECT_TRUE(inSpec.IsStill());
    EXPECT_EQ(inSpec.interlace.signature, static_cast<A_u_long>(FIEL_Label_SIGNATURE));
    EXPECT_EQ(reopened->GetTexts().type, "PLY (Brimlow)");
    // Inflating keeps no options handle; saving again must still write the options.
    EXPECT_EQ(inSpec.options, nullptr);
    EXPECT_EQ(reopened->FlattenOptions(), DefaultOptionsBytes());
    // The second save must equal the first in every field, or a project would change merely by
    // being opened and saved.
    EXPECT_EQ(Flattened(*reopened), saved);
    EXPECT_EQ(mHost.GetMemHandles().GetLiveCount(), 0u);
}

TEST_F(QuillaryHost, AFailedFlatteningReportsTheErrorAndLeavesNoHandle)
{
    LoadImporter();
    const auto imported = ImportedFootage::Import(mHost, MakeFile("model.ply"));
    const nlohmann::json saved = Flattened(*imported);
    const auto reopened = ImportedFootage::Restore(mHost, imported->GetPath(), saved); // no options of its own
    // The same failing call strikes at different places: imported footage locks its own options
    // first, while reopened footage has none, so its first lock is that of the new flat handle.
    const struct {
        const ImportedFootage* footage;
        std::string call;
    } cases[] = {
        {imported.get(), "AEGP_GetInSpecOptionsHandle"},
        {imported.get(), "AEGP_LockMemHandle"}, // the footage's options
        {imported.get(), "AEGP_NewMemHandle"},
        {reopened.get(), "AEGP_LockMemHandle"}, // the new flat handle
        {reopened.get(), "AEGP_UnlockMemHandle"},
    };
    // The imported footage keeps its own handle throughout, so a leak shows as a change from this
    // count and not as a count above zero.
    const size_t live = mHost.GetMemHandles().GetLiveCount();
    for (const auto& c : cases) {
        mHost.FailCalls(c.call, A_Err_ALLOC);
        try {
            c.footage->FlattenOptions();
            ADD_FAILURE() << "flattened although " << c.call << " failed";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "The importer \"vantorel Brimlow\" failed to flatten the options of " +
                                                 c.footage->GetPath().string() + " (error 4)")
                << c.call;
            EXPECT_NE(dynamic_cast<const OutOfMemory*>(&e), nullptr) << c.call << ": a shortage, passed on as one";
        }
        EXPECT_EQ(mHost.GetMemHandles().GetLiveCount(), live) << c.call;
    }
}

TEST_F(QuillaryHost, RestoringRefusesUnknownModulesAndBrokenRecords)
{
    LoadImporter();
    // The footage is a temporary that ends with this statement, so only the record remains and the
    // final count can be zero. Each record below spoils one field of it, which leaves one possible
    // cause for each refusal.
    nlohmann::json saved = Flattened(*ImportedFootage::Import(mHost, MakeFile("model.ply")));
    nlohmann::json otherModule = saved;
    otherModule["module"] = "xPLY";
    nlohmann::json broken = saved;
    broken.erase("width");
    nlohmann::json badOptions = saved;
    // Two characters would make one whole byte, so it is the digits that are refused and not the
    // length.
    badOptions["options"] = "zz";
    const std::pair<nlohmann::json, std::string> cases[] = {
        {otherModule, "The footage " + saved.at("path").get<std::string>() +
                          " needs the importer \"xPLY\", which the host has not loaded"},
        {broken, "the saved footage has no \"width\""},
        {badOptions, "The flattened options are not hexadecimal bytes"},
    };
    for (const auto& [record, message] : cases) {
        try {
            ImportedFootage::Restore(mHost, record.at("path").get<std::string>(), record);
            ADD_FAILURE() << record.dump();
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    EXPECT_EQ(mHost.GetMemHandles().GetLiveCount(), 0u);
}

} // namespace
