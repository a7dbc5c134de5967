// What the host reads of an effect before it runs it: the registration data beside the library.
#include "BrimlowHost/Error.h"
#include "BrimlowHost/modules/EffectModule.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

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

TEST(EffectModule, RefusesMissingAndBrokenRegistrationData)
{
    const brimlow::test::TempFolder folder("brimlow-host-test");
    std::ofstream(folder / "broken.json") << "{\"kind\": \"eFKT\"";
    std::ofstream(folder / "partial.json") << "{\"kind\": \"eFKT\"}";
    const std::pair<std::string, std::string> cases[] = {
        {"missing.json", "is missing"},
        {"broken.json", "is broken: [json.exception.parse_error"},
        {"partial.json", "is broken: [json.exception.out_of_range.403] key 'name' not found"},
    };
    for (const auto& [file, text] : cases) {
        try {
            ReadRegistrationData(folder / file);
            ADD_FAILURE() << file;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    }
}

} // namespace
