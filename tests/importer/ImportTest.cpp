// Importing files through the importer: the footage it describes, its frame, what it refuses,
// and that failures and disposal leave no memory behind.

#include "QuillaryHost.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/project/Project.h"

#include <cstring>
#include <functional>

namespace {

using brimlow::test::QuillaryHost;
using namespace brimlow::host;

// The options record as stored: zero but for width, height, row bytes and depth.
std::vector<char> DefaultOptionsBytes()
{
    // The four fields fill bytes 260 to 273, and everything before and after them stays zero. The
    // row bytes follow from the width: 128 pixels of 4 bytes make 512.
    std::vector<char> bytes(276, 0);
    const int32_t width = 128, height = 128, rowBytes = 512;
    const int16_t depth = 24;
    std::memcpy(&bytes[260], &width, 4);
    std::memcpy(&bytes[264], &height, 4);
    std::memcpy(&bytes[268], &rowBytes, 4);
    std::memcpy(&bytes[272], &depth, 2);
    return bytes;
}

// Copies a handle's content so that it can be compared after the handle is unlocked again. The
// size has to be asked for separately, because locking yields only a pointer.
std::vector<char> HandleBytes(Host& host, AEGP_MemHandle handle)
{
    AEGP_MemSize size = 0;
    void* data = nullptr;
    EXPECT_EQ(host.GetMemHandles().GetSize(handle, &size), A_Err_NONE);
    EXPECT_EQ(host.GetMemHandles().Lock(handle, &data), A_Err_NONE);
    std::vector<char> bytes(static_cast<char*>(data), static_cast<char*>(data) + size);
    host.GetMemHandles().Unlock(handle);
    return bytes;
}

// The contents run from a proper header to nothing at all, yet every file must give the same
// description, because the importer goes by the extension alone. The name in capitals shows that
// the extension is matched whatever its case.
TEST_F(QuillaryHost, EveryPlyFileBecomesA128By128StillWhateverItHolds)
{
    LoadImporter();
    const std::pair<std::string, std::string> files[] = {
        {"model.ply", "ply\nformat binary_little_endian 1.0\nelement vertex 0\nend_header\n"},
        {"empty.ply", ""},
        {"notes.ply", "not a model at all"},
        {"SHOUTING.PLY", "ply\n"},
    };
    for (const auto& [name, content] : files) {
        const auto footage = ImportedFootage::Import(mHost, MakeFile(name, content));
        const InSpec& inSpec = footage->GetInSpec();
        EXPECT_EQ(footage->GetName(), name);
        EXPECT_EQ(inSpec.width, 128) << name;
        EXPECT_EQ(inSpec.height, 128) << name;
        EXPECT_EQ(inSpec.depth, 24) << name;
        EXPECT_EQ(inSpec.duration.value, 0) << name;
        // A time is a value over a scale, so a still lasts 0/1 seconds; the scale must be 1 and
        // not 0 for the fraction to mean anything.
        EXPECT_EQ(inSpec.duration.scale, 1u) << name;
        EXPECT_TRUE(inSpec.IsStill()) << name;
        // The label is compared as raw bytes, so its trailing zeros count as much as the named
        // fields.
        const FIEL_Label expectedLabel{FIEL_Label_SIGNATURE, 1, 0, FIEL_Type_FRAME_RENDERED, FIEL_Order_LOWER_FIRST,
                                       {0, 0, 0, 0}};
        EXPECT_EQ(std::memcmp(&inSpec.interlace, &expectedLabel, sizeof(FIEL_Label)), 0) << name;
        EXPECT_EQ(footage->GetTexts().name, "vantorel") << name;
        EXPECT_EQ(footage->GetTexts().type, "PLY (Brimlow)") << name;
        EXPECT_EQ(footage->GetTexts().subType, "Model for use with vantorel Brimlow effect") << name;
        // This must stop the test on null, since the next line locks the handle and reads through
        // it.
        ASSERT_NE(inSpec.options, nullptr) << name;
        EXPECT_EQ(HandleBytes(mHost, inSpec.options), DefaultOptionsBytes()) << name;
    }
    // Each suite the importer acquired during the four imports must have been released again.
    EXPECT_EQ(mHost.GetSuites().GetOutstanding(), 0);
    EXPECT_TRUE(mHost.GetLog().GetEntries().empty()); // no module showed a message
}

// Covers two kinds of refusal: extensions that no loaded module claims, and paths the host cannot
// read. Both must throw Error with the exact text, and neither may leave a memory handle behind.
TEST_F(QuillaryHost, FilesNoModuleClaimsAreRefusedWithTheReason)
{
    LoadImporter();
    const struct {
        std::string name;
        bool create;
        std::string reason;
    } cases[] = {
        {"model.txt", true, "cannot be imported: no importer reads files with the extension \".txt\""},
        {"model.ply.bak", true, "cannot be imported: no importer reads files with the extension \".bak\""},
        {"model", true, "cannot be imported: no importer reads files without an extension"},
    };
    // Only the last extension decides: "model.ply.bak" is refused for ".bak" although ".ply"
    // stands in its name, and a name without a dot gets a message of its own.
    for (const auto& c : cases) {
        const std::filesystem::path path = c.create ? MakeFile(c.name) : mFolder / c.name;
        try {
            ImportedFootage::Import(mHost, path);
            // Reached only when Import returns instead of throwing, so a missing refusal cannot
            // pass unnoticed.
            ADD_FAILURE() << c.name << " was imported";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "The file " + path.string() + " " + c.reason);
        }
    }
    // A file the host cannot read is refused with the system's reason, before any module sees it.
    const std::filesystem::path folder = mFolder / "models.ply";
    // The folder's name ends in ".ply", an extension the importer claims, so the refusal can only
    // come from trying to read it as a file.
    std::filesystem::create_directories(folder);
    for (const auto& [path, reason] : {std::pair{mFolder / "absent.ply", "No such file or directory"},
                                       std::pair{folder, "Is a directory"}}) {
        try {
            ImportedFootage::Import(mHost, path);
            ADD_FAILURE() << path << " was imported";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), path.string() + ": cannot be read: " + reason);
        }
    }
    EXPECT_EQ(mHost.GetMemHandles().GetLiveCount(), 0u);
}

// The fixture makes a new host for each test, so without LoadImporter there is no input module and
// even a ".ply" file has nobody to claim it.
TEST_F(QuillaryHost, WithoutTheImporterNoFileIsImported)
{
    EXPECT_THROW(ImportedFootage::Import(mHost, MakeFile("model.ply")), Error);
}

// Draws the frame into a fresh world for each region and checks all 128 by 128 pixels, so that a
// pixel written outside the region fails as surely as one left out inside it.
TEST_F(QuillaryHost, TheFrameIsOpaqueGreyInTheRequestedRegion)
{
    LoadImporter();
    const auto footage = ImportedFootage::Import(mHost, MakeFile("model.ply"));
    // Regions are left, top, right, bottom, with right and bottom exclusive. {10, 20, 30, 25}
    // fills columns 10 to 29 and rows 20 to 24, which is 100 pixels; {120, 120, 200, 200} reaches
    // past the world and fills only the last 8 by 8.
    const struct {
        A_LRect region;
        A_LRect filled;
    } cases[] = {
        {{0, 0, 0, 0}, {0, 0, 128, 128}},     // no region: the whole world
        {{10, 20, 30, 25}, {10, 20, 30, 25}}, // only the region
        {{0, 0, 1, 1}, {0, 0, 1, 1}},
        {{120, 120, 200, 200}, {120, 120, 128, 128}}, // clipped to the world
    };
    for (const auto& c : cases) {
        // A new world for each case keeps the grey of one region from being taken for that of the
        // next.
        PF_EffectWorld* world = mHost.GetWorlds().New(128, 128, PF_PixelFormat_ARGB32);
        footage->DrawFrame(*world, c.region);
        for (A_long y = 0; y < world->height; ++y)
            for (A_long x = 0; x < world->width; ++x) {
                // Rows lie rowbytes apart, which is a distance in bytes, so the row is found
                // through a char pointer and only then indexed by pixel.
                const auto& pixel = reinterpret_cast<const PF_Pixel*>(static_cast<char*>(world->data) +
                                                                      y * world->rowbytes)[x];
                const bool inside = x >= c.filled.left && x < c.filled.right && y >= c.filled.top &&
                                    y < c.filled.bottom;
                // The channels stand in the order alpha, red, green, blue: opaque with 50 in each
                // colour inside, and all zero outside, as the new world was.
                const PF_Pixel expected = inside ? PF_Pixel{255, 50, 50, 50} : PF_Pixel{0, 0, 0, 0};
                // Stops at the first wrong pixel, as a wrong region could otherwise report
                // thousands.
                ASSERT_EQ(std::memcmp(&pixel, &expected, sizeof(PF_Pixel)), 0)
                    << "region " << c.region.left << "," << c.region.top << "," << c.region.right << ","
                    << c.region.bottom << " pixel " << x << "," << y;
            }
        mHost.GetWorlds().Dispose(world);
    }
}

// The options handle lives as long as the footage: one handle is live inside the block, none after
// it. The second half calls the module's dispose function directly, with an InSpec that never had
// options.
TEST_F(QuillaryHost, DisposingFootageFreesItsOptionsAndAnInSpecWithoutOptionsIsFine)
{
    const InputModule& module = LoadImporter();
    {
        const auto footage = ImportedFootage::Import(mHost, MakeFile("model.ply"));
        EXPECT_EQ(mHost.GetMemHandles().GetLiveCount(), 1u);
    }
    EXPECT_EQ(mHost.GetMemHandles().GetLiveCount(), 0u);

    InSpec bare;
    // The host has to know the InSpec before its handle goes to the module, and it is taken out
    // again below before it leaves scope.
    mHost.GetInputModules().AddInSpec(bare);
    AEIO_BasicData basic = BasicData(module);
    EXPECT_EQ(module.GetFunctions().AEIO_DisposeInSpec(&basic, bare.GetHandle()), A_Err_NONE);
    mHost.GetInputModules().RemoveInSpec(bare);
}

// Fails the host calls an import makes, one after another, to show that every error path frees the
// options handle and releases the suites. The module's error code must reach the message
// unchanged: A_Err_ALLOC is the 4 in "(error 4)".
TEST_F(QuillaryHost, AFailingHostCallFailsTheImportAndLeavesNoHandle)
{
    LoadImporter();
    // Each name must be a call the import really makes, for otherwise the import succeeds and the
    // loop reports it. The calls differ in what there is to clean up: when AEGP_NewMemHandle fails
    // there is no handle yet, but when AEGP_UnlockMemHandle fails one exists and must still be
    // freed.
    const std::string calls[] = {"AEGP_NewMemHandle",        "AEGP_LockMemHandle",     "AEGP_SetInSpecOptionsHandle",
                                 "AEGP_SetInSpecDepth",      "AEGP_SetInSpecDuration", "AEGP_SetInSpecDimensions",
                                 "AEGP_SetInSpecInterlaceLabel", "AEGP_UnlockMemHandle"};
    const std::filesystem::path path = MakeFile("model.ply");
    for (const std::string& call : calls) {
        mHost.FailCalls(call, A_Err_ALLOC);
        try {
            ImportedFootage::Import(mHost, path);
            ADD_FAILURE() << "imported although " << call << " failed";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "The importer \"vantorel Brimlow\" failed to import " + path.string() + " (error 4)")
                << call;
        }
        // Checked after each call, so that a leak is reported with the call that caused it.
        EXPECT_EQ(mHost.GetMemHandles().GetLiveCount(), 0u) << call;
        EXPECT_EQ(mHost.GetSuites().GetOutstanding(), 0) << call;
    }
    // The suite goes only after the importer has loaded, so the module is registered and fails
    // while importing. It goes last because this host cannot import without it. The 516 in the
    // message is PF_Err_BAD_CALLBACK_PARAM, the same code a missing suite gives at registration.
    mHost.GetSuites().Remove(kAEGPIOInSuite, kAEGPIOInSuiteVersion4);
    try { // a host without the IO In suite
        ImportedFootage::Import(mHost, path);
        ADD_FAILURE() << "imported without the IO In suite";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The importer \"vantorel Brimlow\" failed to import " + path.string() + " (error 516)");
    }
    EXPECT_EQ(mHost.GetMemHandles().GetLiveCount(), 0u);
}

TEST_F(QuillaryHost, SequenceOptionsShowAMessageBoxOnly)
{
    const InputModule& module = LoadImporter();
    const auto footage = ImportedFootage::Import(mHost, MakeFile("model.ply"));
    AEIO_BasicData basic = BasicData(module);
    // Starts as TRUE so that the FALSE expected below proves the module wrote its answer.
    A_Boolean interacted = TRUE;
    // The handle is a made-up value that stands for no InSpec, so this works only while the dialog
    // leaves it alone.
    EXPECT_EQ(module.GetFunctions().AEIO_SeqOptionsDlg(&basic, reinterpret_cast<AEIO_InSpecH>(1), &interacted),
              A_Err_NONE);
    EXPECT_FALSE(interacted);
    // The whole log is compared, which also shows that the import before it logged nothing.
    EXPECT_EQ(mHost.GetLog().GetEntries(),
              std::vector<std::string>{"input module message (error 0): IO: Here's my sequence options dialog!"});
}

// Calls the module's slots directly, as the host would. The first table holds those that answer
// A_Err_NONE, the second those that leave the answer to the host by returning
// AEIO_Err_USE_DEFAULT.
TEST_F(QuillaryHost, SlotsWithNothingToDoAnswerNoneOrTheHostsDefault)
{
    const InputModule& module = LoadImporter();
    const AEIO_FunctionBlock4& f = module.GetFunctions();
    AEIO_BasicData basic = BasicData(module);
    InSpec inSpec;
    mHost.GetInputModules().AddInSpec(inSpec);
    const AEIO_InSpecH h = inSpec.GetHandle();
    A_Boolean flag = FALSE;
    A_Time time{};
    A_LRect extent{};
    A_long width = 0, height = 0;
    // The count, the user count and the user data start with values the module must overwrite (-1,
    // 7 and a non-null pointer), so a slot that returned success without answering would be
    // caught.
    A_long count = -1;
    A_u_long userCount = 7;
    AEIO_Handle userData = reinterpret_cast<AEIO_Handle>(1);
    // The lambdas capture by reference and run only in the loop, so the results can be checked
    // only after it.
    const std::pair<const char*, std::function<A_Err()>> cases[] = {
        {"init interactive", [&] { return f.AEIO_InitInSpecInteractive(&basic, h); }},
        {"inflate options", [&] { return f.AEIO_InflateOptions(&basic, h, nullptr); }},
        {"close source files", [&] { return f.AEIO_CloseSourceFiles(&basic, h); }},
        {"set user data", [&] { return f.AEIO_SetUserData(&basic, h, 0, 0, nullptr); }},
        {"add marker", [&] { return f.AEIO_AddMarker(&basic, h, 0, nullptr); }},
        {"aux files", [&] { return f.AEIO_GetNumAuxFiles(&basic, h, &count); }},
        {"count user data", [&] { return f.AEIO_CountUserData(&basic, h, 0, 0, &userCount); }},
        {"get user data", [&] { return f.AEIO_GetUserData(&basic, h, 0, 0, 0, &userData); }},
    };
    for (const auto& [name, call] : cases)
        EXPECT_EQ(call(), A_Err_NONE) << name;
    EXPECT_EQ(count, 0);
    EXPECT_EQ(userCount, 0u);
    EXPECT_EQ(userData, nullptr);

    const std::pair<const char*, std::function<A_Err()>> defaults[] = {
        {"synch", [&] { return f.AEIO_SynchInSpec(&basic, h, &flag); }},
        {"extent", [&] { return f.AEIO_GetActiveExtent(&basic, h, &time, &extent); }},
        {"dimensions", [&] { return f.AEIO_GetDimensions(&basic, h, nullptr, &width, &height); }},
        {"duration", [&] { return f.AEIO_GetDuration(&basic, h, &time); }},
        {"time", [&] { return f.AEIO_GetTime(&basic, h, &time); }},
        {"next frame time", [&] { return f.AEIO_InqNextFrameTime(&basic, h, &time, 0, &flag, &time); }},
    };
    for (const auto& [name, call] : defaults)
        EXPECT_EQ(call(), AEIO_Err_USE_DEFAULT) << name;
    // The host must let go of the InSpec before this local object is destroyed.
    mHost.GetInputModules().RemoveInSpec(inSpec);
}

// Takes the way a plug-in would: acquire the footage suite, make footage from a UTF-16 path, then
// add it to the project. The item must carry what the module described, and a refused file must
// come back as an error code, not as an exception.
TEST_F(QuillaryHost, TheFootageSuiteImportsThroughTheModuleIntoTheProject)
{
    LoadImporter();
    const void* acquired = nullptr;
    ASSERT_EQ(mHost.GetBasicSuite()->AcquireSuite(kAEGPFootageSuite, kAEGPFootageSuiteVersion5, &acquired),
              kSPNoError);
    const auto& suite = *static_cast<const AEGP_FootageSuite5*>(acquired);
    const auto utf16 = [](const std::filesystem::path& path) {
        const std::string text = path.string();
        return std::u16string(text.begin(), text.end()); // the test's paths are ASCII
    };
    const std::filesystem::path model = MakeFile("model.ply");
    // Kept in a named variable because the suite is handed a pointer into it.
    const std::u16string modelPath = utf16(model);
    AEGP_FootageH footageH = nullptr;
    ASSERT_EQ(suite.AEGP_NewFootage(1, reinterpret_cast<const A_UTF16Char*>(modelPath.c_str()), nullptr, nullptr,
                                    AEGP_InterpretationStyle_NO_DIALOG_NO_GUESS, nullptr, &footageH),
              A_Err_NONE);
    AEGP_ItemH itemH = nullptr;
    Project& project = mHost.GetProject();
    ASSERT_EQ(suite.AEGP_AddFootageToProject(footageH, reinterpret_cast<AEGP_ItemH>(&project.GetRootFolder()), &itemH),
              A_Err_NONE);
    const Item* item = project.FindItem(itemH);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetName(), "model.ply");
    EXPECT_EQ(item->GetWidth(), 128);
    EXPECT_EQ(item->GetHeight(), 128);
    const ImportedFootage* imported = item->GetFootage()->GetImported();
    // Stops on null, as the next line reads the texts through this pointer.
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->GetTexts().subType, "Model for use with vantorel Brimlow effect");
    EXPECT_EQ(mHost.GetMemHandles().GetLiveCount(), 1u); // the item's options

    const std::u16string textPath = utf16(MakeFile("notes.txt"));
    AEGP_FootageH refused = nullptr;
    // The suite can return only a code, so the caller sees A_Err_PARAMETER and a null footage
    // handle, and the reason is found in the host's log.
    EXPECT_EQ(suite.AEGP_NewFootage(1, reinterpret_cast<const A_UTF16Char*>(textPath.c_str()), nullptr, nullptr,
                                    AEGP_InterpretationStyle_NO_DIALOG_NO_GUESS, nullptr, &refused),
              A_Err_PARAMETER);
    EXPECT_EQ(refused, nullptr);
    // An empty log must end the test here, because back() on an empty list is undefined.
    ASSERT_FALSE(mHost.GetLog().GetEntries().empty());
    EXPECT_NE(mHost.GetLog().GetEntries().back().find("no importer reads files with the extension \".txt\""),
              std::string::npos);
    mHost.GetBasicSuite()->ReleaseSuite(kAEGPFootageSuite, kAEGPFootageSuiteVersion5);
    // The host ends with the item in its project: the module disposes of its InSpec then.
}

} // namespace
