// What the host reads of an effect before it runs it: the registration data beside the library.
#include "BrimlowHost/Error.h"
#include "BrimlowHost/ReadFile.h"
#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/modules/ImporterLibrary.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace brimlow::host;

TEST(EffectModule, DescribesPackedVersions)
{
    EXPECT_EQ(DescribePackedVersion(634368), "1.3.5 release, build 0");
    EXPECT_EQ(DescribePackedVersion(633856), "1.3.5 beta, build 0");
    EXPECT_EQ(DescribePackedVersion(0x9B600), "1.3.6 release, build 0");
    EXPECT_EQ(DescribePackedVersion(PF_VERSION(9, 1, 2, PF_Stage_RELEASE, 7)), "9.1.2 release, build 7");
    EXPECT_EQ(FourCharToString(AE_FOUR_CHAR('e', 'F', 'K', 'T')), "eFKT");
}

// Registration data the host cannot use is refused naming the file and what is wrong with it, in
// the user's words: the effect's and the importer's readers alike.
TEST(EffectModule, RefusesMissingAndBrokenRegistrationData)
{
    const brimlow::test::TempFolder folder("brimlow-host-test");
    const nlohmann::json effect = ReadJsonFile(RegistrationFile(TEST_EFFECT_LIBRARY));
    const auto changed = [&](const char* key, const nlohmann::json& value) {
        nlohmann::json data = effect;
        if (value.is_null())
            data.erase(key);
        else
            data[key] = value;
        return data.dump();
    };
    std::filesystem::create_symlink(folder / "loop.json", folder / "loop.json");
    const struct {
        std::string file;
        std::optional<std::string> text; // none: the file is not written
        bool importer;                   // read as an importer's, else as an effect's
        std::string message;             // after the file's name; the start of it
    } cases[] = {
        {"missing.json", std::nullopt, false, ": cannot be read: No such file or directory"},
        {"loop.json", std::nullopt, false, ": cannot be read: Too many levels of symbolic links"},
        {"broken.json", "{\"kind\": \"eFKT\"", false, ": not JSON: at line 1, column 16: "},
        {"list.json", "[\"eFKT\"]", false, ": the registration data is not a JSON object"},
        {"empty.json", "{}", false, ": the registration data has no \"kind\""},
        {"partial.json", "{\"kind\": \"eFKT\"}", false, ": the registration data has no \"name\""},
        {"unnamed.json", changed("name", nullptr), false, ": the registration data has no \"name\""},
        {"named.json", changed("name", 5), false, ": the registration data's \"name\" is 5, not a text"},
        {"version.json", changed("version", "1.0"), false,
         ": the registration data's \"version\" is \"1.0\", not a whole number"},
        {"api.json", changed("apiVersion", {13}), false,
         ": the registration data's \"apiVersion\" is [13], not two whole numbers"},
        {"importer.json", changed("kind", "AEgx"), false,
         ": the registration data of a general plug-in (kind \"AEgx\"), not of an effect (kind \"eFKT\")"},
        {"effect.json", effect.dump(), true,
         ": the registration data of an effect (kind \"eFKT\"), not of a general plug-in (kind \"AEgx\")"},
        {"other.json", changed("kind", "eTST"), true,
         ": the registration data of a plug-in of kind \"eTST\", not of a general plug-in (kind \"AEgx\")"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file = folder / c.file;
        if (c.text)
            folder.Write(c.file, *c.text);
        try {
            if (c.importer)
                ReadImporterRegistrationData(file);
            else
                ReadRegistrationData(file);
            ADD_FAILURE() << c.file << " is read";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(file.string() + c.message, 0), 0u) << e.what();
        }
    }
    EXPECT_EQ(ReadRegistrationData(RegistrationFile(TEST_EFFECT_LIBRARY)).name, "Test Effect");
}

} // namespace
