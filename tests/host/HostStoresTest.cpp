/*
 * Checks the host's bookkeeping for an effect without running one: memory handles, the counting of
 * acquired suites, answers to script dialogs, and the reading of versions and registration data.
 * Each test builds its own store, registry or settings, so no state passes between them. The
 * stores and the registry report misuse through return codes, which the tests provoke by calling
 * out of order, while bad registration data arrives as a thrown Error.
 */
#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/Error.h"
#include "BrimlowHost/memory/HandleStore.h"
#include "BrimlowHost/memory/MemHandleStore.h"
#include "BrimlowHost/ui/ScriptRunner.h"
#include "BrimlowHost/modules/SuiteRegistry.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using namespace brimlow::host;

TEST(HandleStore, ResizeKeepsContentAndRefusesLockedHandles)
{
    HandleStore store;
    PF_Handle handle = store.New(4);
    std::memcpy(store.Lock(handle), "abcd", 4);
    EXPECT_EQ(store.Resize(8, &handle), PF_Err_INTERNAL_STRUCT_DAMAGED); // locked memory never moves
    store.Unlock(handle);
    // Resize takes the handle's address and may move the block, so the content is read through
    // *handle again afterwards. Growing from 4 to 8 bytes keeps "abcd" and zeroes the 4 new ones.
    EXPECT_EQ(store.Resize(8, &handle), PF_Err_NONE);
    EXPECT_EQ(store.GetSize(handle), 8u);
    EXPECT_EQ(std::memcmp(*handle, "abcd\0\0\0\0", 8), 0);
    EXPECT_EQ(store.Resize(2, &handle), PF_Err_NONE);
    EXPECT_EQ(std::memcmp(*handle, "ab", 2), 0);
    store.Dispose(handle);
    EXPECT_EQ(store.GetLiveCount(), 0u);
}

TEST(MemHandleStore, LockUnlockFreeAndUnknownHandles)
{
    MemHandleStore store;
    // The size of 3 counts the terminating zero of "hi", which the string comparison below relies
    // on.
    const AEGP_MemHandle handle = store.NewWithBytes("text", "hi", 3);
    void* pointer = nullptr;
    EXPECT_EQ(store.Lock(handle, &pointer), A_Err_NONE);
    EXPECT_STREQ(static_cast<const char*>(pointer), "hi");
    EXPECT_EQ(store.Unlock(handle), A_Err_NONE);
    EXPECT_EQ(store.Unlock(handle), A_Err_PARAMETER); // not locked any more
    EXPECT_EQ(store.Free(handle), A_Err_NONE);
    EXPECT_EQ(store.Free(handle), A_Err_PARAMETER); // freed twice
    AEGP_MemSize size = 0;
    EXPECT_EQ(store.GetSize(handle, &size), A_Err_PARAMETER);
}

TEST(SuiteRegistry, CountsAcquisitionsAndRefusesUnknownSuites)
{
    SuiteRegistry registry;
    const int table = 0;
    registry.Add("Some Suite", 3, &table);
    const void* suite = nullptr;
    // A suite is found by name and version together: version 2 is refused although the name is
    // known. The refusal is not counted, so one acquisition is outstanding after the next call.
    EXPECT_EQ(registry.Acquire("Some Suite", 2, &suite), kSPSuiteNotFoundError);
    EXPECT_EQ(suite, nullptr);
    EXPECT_EQ(registry.Acquire("Some Suite", 3, &suite), kSPNoError);
    EXPECT_EQ(suite, &table);
    EXPECT_EQ(registry.GetOutstanding(), 1);
    EXPECT_EQ(registry.Release("Some Suite", 3), kSPNoError);
    EXPECT_EQ(registry.Release("Some Suite", 3), kSPSuiteNotFoundError); // more releases than acquisitions
    // The refused release leaves the count at 0 rather than taking it to -1.
    EXPECT_EQ(registry.GetOutstanding(), 0);
}

TEST(ScriptRunner, AnswersTheDialogsFromTheSettings)
{
    HostSettings settings;
    settings.messageBoxResult = "1";
    settings.saveDialogPath = "/tmp/scene.ply";
    const std::string messageBox = "var w = new Window(\"dialog\", \"Model Info\", undefined, { resizeable : true })\n"
                                   "h.text = \"3 splats\"\nw.add(\"button\", undefined, \"OK\")\n";
    const ScriptOutcome box = RunScript(messageBox, settings);
    EXPECT_EQ(box.result, "1");
    EXPECT_EQ(box.logLine, "message box \"Model Info\": 3 splats");
    // The script breaks off at an open brace, so the answer must not depend on its being complete.
    const ScriptOutcome save =
        RunScript("var result = File.saveDialog(\"Export Scene\", \"Brimlow Model:*.ply\")\nif (result == null) {",
                  settings);
    EXPECT_EQ(save.result, "/tmp/scene.ply");
    EXPECT_EQ(save.logLine, "save dialog \"Export Scene\" (Brimlow Model:*.ply): \"/tmp/scene.ply\"");
    // A script that is neither dialog gets an empty result.
    EXPECT_EQ(RunScript("app.quit()", settings).result, "");
}

TEST(EffectModule, DescribesPackedVersions)
{
    // The stage sits just above the 9 bits of the build: 634368 - 633856 = 512, one step from beta
    // to release. The bug-fix number starts at bit 11, so 0x9B600, which is 2048 more than 634368,
    // reads 1.3.6.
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
    // missing.json is never written, broken.json lacks its closing brace, and partial.json parses
    // but has no name. The last two expect the JSON library's own wording inside the Error, so a
    // change of that wording fails here.
    const std::pair<std::string, std::string> cases[] = {
        {"missing.json", "is missing"},
        {"broken.json", "is broken: [json.exception.parse_error"},
        {"partial.json", "is broken: [json.exception.out_of_range.403] key 'name' not found"},
    };
    for (const auto& [file, text] : cases) {
        try {
            ReadRegistrationData(folder / file);
            // Reached only when nothing was thrown; without it a file accepted by mistake would
            // pass unnoticed.
            ADD_FAILURE() << file;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    }
}

} // namespace
