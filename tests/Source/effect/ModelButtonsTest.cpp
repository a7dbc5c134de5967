// The model file check and the "Info" button, pressed through the host's user-change command.
#include "EffectInHost.h"

#include "Source/ExceptionText.h"
#include "support/AddressSpaceLimit.h"
#include "support/FileOpenCounter.h"

#include "BrimlowHost/memory/ComputeCacheStore.h"
#include "BrimlowHost/render/SmartRender.h"
#include "BrimlowHost/ui/ScriptRunner.h"

#include <gmock/gmock.h>

namespace {

using brimlow::test::EffectInHost;
namespace host = brimlow::host;
using testing::HasSubstr;
using testing::StartsWith;

class ModelButtonsTest : public EffectInHost {
protected:
    // The text of the last message box the effect showed (the host logs it as the script's
    // string literal).
    std::string LastMessageBox()
    {
        const std::vector<std::string> log = Log();
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->starts_with("message box \"Model Info\": "))
                return host::ScriptLiteralText(it->substr(std::strlen("message box \"Model Info\": ")));
        return {};
    }

    // A plain model whose header announces one splat more than the colour texture holds; its rows
    // are a hole of a sparse file, never written.
    std::filesystem::path WriteTooLargeModel(const std::string& name)
    {
        constexpr uint64_t kCount = 33554433;
        std::string header = brimlow::test::LineModel(0);
        header.replace(header.find("vertex 0\n"), 9, "vertex " + std::to_string(kCount) + "\n");
        const std::filesystem::path path = mFolder.Write(name, header);
        std::filesystem::resize_file(path, header.size() + kCount * 14 * sizeof(float));
        return path;
    }
};

TEST_F(ModelButtonsTest, AFileTheReaderRefusesEmptiesTheSlotWithTheReadersMessage)
{
    const auto path = mFolder.Write("broken.ply", "ply\nformat ascii 1.0\nend_header\n");
    const host::CallResult result = ChooseModel(2, &ImportLayer(path));
    EXPECT_EQ(result.error, PF_Err_NONE) << result.message;
    EXPECT_EQ(ChosenLayer(2), 0);
    EXPECT_EQ(result.message,
              "Failed to load model \"" + path.string() + "\" with error: \"Unexpected file format.\"");
}

TEST_F(ModelButtonsTest, AReadableFileStaysChosenAndClearingShowsNothing)
{
    host::Layer& layer = ImportLayer(WriteModel("line.ply", 10));
    host::CallResult result = ChooseModel(1, &layer);
    EXPECT_EQ(result.error, PF_Err_NONE) << result.message;
    EXPECT_EQ(ChosenLayer(1), layer.GetId());
    EXPECT_EQ(result.message, "");

    result = ChooseModel(1, nullptr);
    EXPECT_EQ(result.error, PF_Err_NONE) << result.message;
    EXPECT_EQ(ChosenLayer(1), 0);
    EXPECT_EQ(result.message, "");
}

// A file that the reader takes, or whose header the parser fails on, cannot be refused as the
// reader refuses a file: the choice stays, and what failed is the call's error as it was raised,
// with nothing shown: the parser's standard error as an unexpected exception, the conversion's own
// exception with the place of its throw.
TEST_F(ModelButtonsTest, AFailureThatIsNotTheReadersRefusalKeepsTheChoiceAndIsTheCallsError)
{
    const struct {
        const char* source;
        std::filesystem::path path;
        std::string message; // the line of a throw as N
    } cases[] = {
        {"header parser", mFolder.Write("parser.ply", "ply\nformat binary_little_endian 1.0\nproperty float x\n"),
         "Unexpected exception with message \"no elements defined; file is malformed\""},
        {"asset creator", WriteTooLargeModel("large.ply"),
         brimlow::test::ThrowText("GaussianSplatAssetCreator.cpp", "{anonymous}::CheckTextureLimit",
                                  "The model has 33554433 splats, more than the 33554432 that fit in the colour "
                                  "texture of at most 16384 rows.",
                                  "PF_Err_INTERNAL_STRUCT_DAMAGED")},
    };
    for (const auto& c : cases) {
        host::Layer& layer = ImportLayer(c.path);
        const host::CallResult result = ChooseModel(1, &layer);
        EXPECT_EQ(result.error, PF_Err_INTERNAL_STRUCT_DAMAGED) << c.source;
        EXPECT_EQ(brimlow::test::WithoutLine(result.message), c.message) << c.source;
        EXPECT_TRUE(result.messageIsError) << c.source;
        EXPECT_EQ(ChosenLayer(1), layer.GetId()) << c.source;
    }
}

// The check converts a file that the model cache does not hold as a trial and keeps nothing of
// it: the next frame converts the model into the cache, where choosing the file again and "Info"
// find it without opening the file.
TEST_F(ModelButtonsTest, TheChecksTrialLeavesTheModelCacheToTheDraw)
{
    const auto path = WriteModel("line.ply", 1001);
    host::Layer& layer = ImportLayer(path);
    const host::ComputeCacheStore& cache = mHost.GetComputeCache();
    brimlow::test::FileOpenCounter opens(path);
    EXPECT_EQ(ChooseModel(1, &layer).message, "");
    EXPECT_EQ(opens.Count(), 1) << "the trial";
    EXPECT_EQ(cache.GetValueCount(), 0u);

    const host::RenderedFrame frame =
        host::RenderFrame(mRunner, *mInstance, {.downsampleX = {1, 16}, .downsampleY = {1, 16}});
    EXPECT_TRUE(frame.Succeeded()) << frame.Failure().message;
    EXPECT_EQ(opens.Count(), 2) << "the draw's conversion";
    EXPECT_EQ(cache.GetValueCount(), 1u);

    EXPECT_EQ(ChooseModel(1, &layer).message, "");
    EXPECT_EQ(Press("Info").error, PF_Err_NONE);
    EXPECT_THAT(LastMessageBox(), HasSubstr("\nSplats: 1 001\n"));
    EXPECT_EQ(opens.Count(), 2) << "both found the draw's item";
    EXPECT_EQ(cache.GetValueCount(), 1u);
}

// Tests that cap the address space: the sanitizer lane, whose shadow memory cannot fit under a cap,
// leaves out the suites named ...UnderLimits.
using ModelButtonsUnderLimits = ModelButtonsTest;

// A conversion that finds too little memory keeps the user's choice, and the shortage is the
// call's error (the host's out-of-memory code); the failure is not kept, so the next load converts
// the file. In a process of its own (a death test), so that the limit meets no other test.
TEST_F(ModelButtonsUnderLimits, AShortageOfMemoryKeepsTheChoiceAndIsNotKept)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    host::Layer& layer = ImportLayer(WriteModel("large.ply", 200000));
    mHost.GetThreadPool(); // the host's threads, made before the limit
    EXPECT_EXIT(
        {
            host::CallResult check;
            {
                const brimlow::test::AddressSpaceLimit limit(2 << 20);
                check = ChooseModel(1, &layer);
            }
            std::cerr << "chosen: " << (ChosenLayer(1) == layer.GetId()) << ", " << check.message << "\n";
            Press("Info");
            std::cerr << "cached: " << mHost.GetComputeCache().GetValueCount() << ", "
                      << (LastMessageBox().find("\nSplats: 200 000\n") != std::string::npos) << "\n";
            std::_Exit(check.error == PF_Err_OUT_OF_MEMORY && check.messageIsError ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "chosen: 1, [^\n]* with message \"Not enough memory to convert 200000 splats \\([0-9]+ MB\\)\\.\" and code "
        "PF_Err_OUT_OF_MEMORY\ncached: 1, 1\n");
}

TEST_F(ModelButtonsTest, ALayerThatIsNotFootageReadsAsNoFile)
{
    const host::CallResult result = ChooseModel(1, &mHost.GetProject().AddSolidLayer(*mComp, "Solid"));
    EXPECT_EQ(result.error, PF_Err_NONE) << result.message;
    EXPECT_EQ(result.message, "Failed to get a path: the layer must be of type footage");
    EXPECT_EQ(ChosenLayer(1), 0);
}

TEST_F(ModelButtonsTest, InfoWithoutAModelExplainsHowToChooseOne)
{
    const host::CallResult result = Press("Info", 3);
    EXPECT_EQ(result.error, PF_Err_NONE) << result.message;
    const std::string text = LastMessageBox();
    EXPECT_THAT(text, StartsWith("Please import a ply file, add it to a composition and select in popup \"3 Model\" "
                                 "to apply a model.\n\nPlugin Version: v"));
    EXPECT_THAT(text, HasSubstr("\nRender Info:\n"));
}

TEST_F(ModelButtonsTest, InfoShowsTheModelInSceneUnits)
{
    const auto path = WriteModel("line.ply", 1001);
    ChooseModel(4, &ImportLayer(path));
    const host::CallResult result = Press("Info", 4);
    EXPECT_EQ(result.error, PF_Err_NONE) << result.message;
    const std::string text = LastMessageBox();
    EXPECT_THAT(text, HasSubstr("\n\nPath: \"" + path.string() + "\"\nSplats: 1 001\nSpherical Harmonics Degree: 0\n"
                                "Video Memory: "));
    EXPECT_THAT(text, HasSubstr("\n\nBBox Min: [0, 0, 0]\nBBox Max: [10000, 0, 0]\nNote: Splat positions were "
                                "multiplied by 1000 to match the dimensions of the scene."));
}

TEST_F(ModelButtonsTest, InfoOfAFileThatFailsShowsTheError)
{
    const auto path = WriteModel("line.ply", 5);
    ChooseModel(1, &ImportLayer(path));
    mFolder.Write("line.ply", "not a model any more");
    Press("Info", 1);
    EXPECT_THAT(LastMessageBox(), StartsWith("Failed to load model \"" + path.string() + "\": "));
    EXPECT_THAT(LastMessageBox(), HasSubstr("Unexpected file format."));
}

TEST_F(ModelButtonsTest, ExportEndsEarlyWhenCancelledOrWithoutModels)
{
    const auto path = mFolder / "scene.ply";
    const struct {
        std::string dialogAnswer;
        const char* message;
    } cases[] = {{"", "Exporting was cancelled."}, {path.string(), "No splats to export."}};
    for (const auto& c : cases) {
        mHost.GetSettings().saveDialogPath = c.dialogAnswer;
        const host::CallResult result = Press("Export");
        EXPECT_EQ(result.error, PF_Err_NONE) << result.message;
        EXPECT_EQ(result.message, c.message);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // A model that is switched off is not exported either.
    ChooseModel(1, &ImportLayer(WriteModel("line.ply", 10)));
    Value("1 Show Model").u.bd.value = 0;
    EXPECT_EQ(Press("Export").message, "No splats to export.");
}

} // namespace
