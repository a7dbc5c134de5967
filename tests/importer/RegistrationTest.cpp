// What the importer tells the host when it is loaded: its registration data, its input module's
// description byte by byte, its callbacks, and how registration fails.

#include "QuillaryHost.h"

#include "FunctionBlock.h"
#include "ModuleInfo.h"

#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/Error.h"
#include "BrimlowHost/modules/Library.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace {

using brimlow::test::QuillaryLibraryPath;
using brimlow::test::QuillaryHost;
using namespace brimlow::host;

// Checks what the importer tells the host, from the outside in: the JSON file beside the library,
// the symbols the library exports, and then what its entry point registers. The module's
// description and function block are compared as raw memory, because the host reads them by
// position. The last tests make registration fail, through null records, missing suites or failing
// calls, and expect an error code with nothing left registered or acquired.
TEST(ImporterRegistrationData, NamesAGeneralPluginAndItsEntryPoint)
{
    const ImporterRegistrationData data =
        ReadImporterRegistrationData(QuillaryLibraryPath().replace_extension(".json"));
    EXPECT_EQ(data.kind, "AEgx");
    EXPECT_EQ(data.name, "vantorel Brimlow");
    EXPECT_EQ(data.category, "vantorel");
    // The major version starts at bit 19 and the stage at bit 9: 1 << 19 is 0x80000 and release,
    // stage 3, adds 0x600, which the next check spells out.
    EXPECT_EQ(data.version, 0x00080600u);
    EXPECT_EQ(DescribePackedVersion(data.version), "1.0.0 release, build 0");
    EXPECT_EQ(data.entryPoint, "EntryPoint");
}

TEST(ImporterLibrary, ExportsOnlyItsEntryPoint)
{
    // nm lists the dynamic symbols the library itself defines, one a line, as address, type letter
    // and name.
    const std::string command = "nm -D --defined-only " + QuillaryLibraryPath().string();
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> exported;
    std::array<char, 512> line{};
    while (fgets(line.data(), line.size(), pipe) != nullptr) {
        char type = 0;
        std::array<char, 256> name{};
        // The address is skipped, so a complete line yields two values. Capital letters mark
        // symbols visible to other libraries: T is code, D and B are data, W is weak. The width of
        // 255 leaves room for the closing NUL in the name.
        if (std::sscanf(line.data(), "%*s %c %255s", &type, name.data()) == 2 && (type == 'T' || type == 'D' ||
                                                                                   type == 'B' || type == 'W'))
            exported.emplace_back(name.data());
    }
    pclose(pipe);
    EXPECT_EQ(exported, std::vector<std::string>{"EntryPoint"});
}

TEST_F(QuillaryHost, EntryPointRegistersOneModuleAndJoinsThePluginRegistry)
{
    const ImporterLibrary& library = mHost.GetInputModules().LoadImporter(QuillaryLibraryPath());
    const auto modules = mHost.GetInputModules().GetModules();
    // Must stop the test here if the list is empty, because front() is called next.
    ASSERT_EQ(modules.size(), 1u);
    const InputModule& module = *modules.front();
    // The host registered the library under its name; the library joined as "vantorelBrimlow".
    EXPECT_EQ(mHost.GetRegisteredPlugins(), (std::vector<std::string>{"vantorel Brimlow", "vantorelBrimlow"}));
    EXPECT_EQ(module.GetPluginId(), library.GetPluginId());
    EXPECT_EQ(module.GetName(), "vantorel Brimlow");
    EXPECT_EQ(module.GetExtensions(), std::vector<std::string>{"ply"});
    EXPECT_EQ(mHost.GetSuites().GetOutstanding(), 0);
}

// The description as the host defines it, built byte by byte from the offsets.
std::array<unsigned char, 396> ExpectedModuleRecord()
{
    // Starts as zeros, so every byte not set below is expected to be zero in the module's record
    // too, including the padding after the 16 characters of the name.
    std::array<unsigned char, 396> record{};
    // Values are copied in the machine's own byte order, as the module's struct holds them, while
    // the extensions are copied as characters in reading order.
    const auto put32 = [&](size_t offset, uint32_t value) { std::memcpy(&record[offset], &value, 4); };
    const auto put16 = [&](size_t offset, uint16_t value) { std::memcpy(&record[offset], &value, 2); };
    put32(0, 0x69504C59);                                // 'iPLY'
    std::memcpy(&record[4], "vantorel Brimlow", 16);     // name, NUL-padded to 32 characters
    // 0x4D sets bits 0, 2, 3 and 6, and 0x00090000 sets bits 16 and 19.
    put32(36, 0x0009004D);                               // input, file, still, no time, bits 16 and 19
    put32(44, 128);                                      // maximum width
    put32(48, 128);                                      // maximum height
    put16(52, 1);                                        // file types
    put16(54, 1);                                        // extensions
    put32(60, 0x69504C59);                               // kind created
    put32(64, 0xFFFFFFFF);                               // any creator
    std::memcpy(&record[68], ".ply", 4);                 // extension created
    put32(72, 0x69504C59);                               // first readable kind
    put32(76, 0xFFFFFFFF);
    std::memcpy(&record[80], ".ply", 4);                 // second readable kind
    return record;
}

TEST_F(QuillaryHost, ModuleRecordHoldsTheDescriptionAtTheHostsOffsets)
{
    const InputModule& module = LoadImporter();
    std::array<unsigned char, 396> actual{};
    // The record has to be 396 bytes long, the size of both arrays, for the offsets to line up.
    std::memcpy(actual.data(), &module.GetInfo(), sizeof(AEIO_ModuleInfo));
    const std::array<unsigned char, 396> expected = ExpectedModuleRecord();
    // Compared byte by byte so that a failure names its offset; the conversion to int makes the
    // values print as numbers and not as characters.
    for (size_t offset = 0; offset < expected.size(); ++offset)
        EXPECT_EQ(int{actual[offset]}, int{expected[offset]}) << "byte " << offset;
    EXPECT_FALSE(module.GetInfo().flags & AEIO_MFlag_OUTPUT);
}

TEST_F(QuillaryHost, FunctionBlockOffersTheImportSlotsAndLeavesSoundAndOutputEmpty)
{
    const InputModule& module = LoadImporter();
    // The function block is nothing but function pointers, so it can be viewed as 49 slots
    // numbered by their position in the struct.
    std::array<void*, 49> slots{};
    std::memcpy(slots.data(), &module.GetFunctions(), sizeof(AEIO_FunctionBlock4));
    // These 21 slots must be filled and the other 28 must be null; the comparison below fails for
    // a missing function and for an unexpected one.
    const std::set<size_t> offered{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 32, 37, 39, 40, 41, 42, 43, 44};
    for (size_t slot = 0; slot < slots.size(); ++slot)
        EXPECT_EQ(slots[slot] != nullptr, offered.contains(slot)) << "slot " << slot;
}

TEST(ImporterRecords, NullRecordsAreRefused)
{
    const AEGP_SuiteHandler suites(nullptr); // never used: the record is checked first
    EXPECT_EQ(quillary::FillModuleInfo(suites, nullptr), A_Err_STRUCT);
    EXPECT_EQ(quillary::FillFunctionBlock(nullptr), A_Err_STRUCT);
}

TEST_F(QuillaryHost, EntryPointWithoutABasicSuiteFailsWithBadCallbackParam)
{
    // Opened directly and not through LoadImporter, so the entry point can be called with a null
    // basic suite. The library must stay open for as long as the function pointer is used.
    const Library library(QuillaryLibraryPath());
    const auto entry = reinterpret_cast<AEGP_PluginInitFuncPrototype>(library.GetSymbol("EntryPoint"));
    AEGP_GlobalRefcon refcon = nullptr;
    EXPECT_EQ(entry(nullptr, 1, 0, 7, &refcon), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(mHost.GetInputModules().GetModules().empty());
}

TEST(ImporterEntryPoint, FailedRegistrationLeavesNoModuleAndNoSuiteBehind)
{
    struct Case {
        std::string missingSuite; // or
        std::string failingCall;
        A_Err expected;
    };
    // A missing suite is expected as PF_Err_BAD_CALLBACK_PARAM, while a failing call's own code is
    // passed on: A_Err_ALLOC from AEGP_RegisterIO ends the message with "(error 4)".
    const Case cases[] = {
        {kPFANSISuite, "", PF_Err_BAD_CALLBACK_PARAM},
        {kAEGPRegisterSuite, "", PF_Err_BAD_CALLBACK_PARAM},
        {kAEGPUtilitySuite, "", PF_Err_BAD_CALLBACK_PARAM},
        {"", "AEGP_RegisterIO", A_Err_ALLOC},
        {"", "AEGP_RegisterWithAEGP", A_Err_PARAMETER},
    };
    // Removing a suite takes its version as well as its name, so the two are kept together here.
    const std::pair<std::string, int32_t> suites[] = {{kPFANSISuite, kPFANSISuiteVersion1},
                                                      {kAEGPRegisterSuite, kAEGPRegisterSuiteVersion5},
                                                      {kAEGPUtilitySuite, kAEGPUtilitySuiteVersion3}};
    for (const Case& c : cases) {
        Host host; // a fresh host per case: the suite table changes
        for (const auto& [name, version] : suites)
            if (name == c.missingSuite)
                host.GetSuites().Remove(name, version);
        if (!c.failingCall.empty())
            host.FailCalls(c.failingCall, c.expected);
        try {
            host.GetInputModules().LoadImporter(QuillaryLibraryPath());
            ADD_FAILURE() << "loaded despite " << c.missingSuite << c.failingCall;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "The importer " + QuillaryLibraryPath().string() +
                                                 " failed to start (error " + std::to_string(c.expected) + ")");
        }
        // Whatever was registered or acquired before the failure must be undone, at whichever step
        // it came.
        EXPECT_TRUE(host.GetInputModules().GetModules().empty()) << c.missingSuite << c.failingCall;
        EXPECT_EQ(host.GetSuites().GetOutstanding(), 0) << c.missingSuite << c.failingCall;
    }
}

} // namespace
