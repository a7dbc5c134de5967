// The model cache and the models of a draw or an export, on the effect's plug-in object made by its
// own global setup in the test process.
#include "EffectInProcess.h"

#include "../Brimlow/SameAsset.h"
#include "Source/ExceptionText.h"
#include "support/AddressSpaceLimit.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>
#include <utility>

namespace {

using brimlow::test::InProcessCall;
namespace host = brimlow::host;
using testing::ElementsAre;
using testing::HasSubstr;

using ModelsTest = brimlow::test::EffectInProcess;

TEST_F(ModelsTest, TheCacheConvertsAFileOncePerSettings)
{
    const auto path = WriteModel("a.ply", 300);
    EXPECT_FALSE(GetPlugin().HasCachedModel(path, Settings()));
    const CacheableAsset* first = GetPlugin().GetCachedModel(path, Settings()).Get();
    EXPECT_TRUE(GetPlugin().HasCachedModel(path, Settings()));
    EXPECT_EQ(GetPlugin().GetCachedModel(path, Settings()).Get(), first);
    ASSERT_NE(first->GetAsset(), nullptr);
    EXPECT_EQ(first->GetAsset()->mCount, 300u);
    EXPECT_GT(first->GetApproxSize(), 0u);

    const auto finer = GetPlugin().GetCachedModel(path, Settings(1));
    EXPECT_NE(finer.Get(), first);
    // Another text of the same file is another key: a second item beside the first.
    const std::filesystem::path otherText = path.parent_path() / "." / "a.ply";
    EXPECT_FALSE(GetPlugin().HasCachedModel(otherText, Settings()));
    const auto doubled = GetPlugin().GetCachedModel(otherText, Settings());
    EXPECT_NE(doubled.Get(), first);
    EXPECT_EQ(doubled->GetAsset()->mCount, 300u);
    EXPECT_TRUE(GetPlugin().HasCachedModel(otherText, Settings()));
    EXPECT_EQ(GetPlugin().GetCachedModel(path, Settings()).Get(), first);
}

TEST_F(ModelsTest, ThreadsAskingForOneNewFileShareOneConversion)
{
    const auto path = WriteModel("shared.ply", 5000);
    std::array<const CacheableAsset*, 4> items{};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < items.size(); ++i)
        threads.emplace_back([&, i] {
            // A render thread of the host: its own call records.
            PF_InData inData = mCall.GetInData();
            PF_OutData outData{};
            const qe::ThreadContextGuard context(PF_Cmd_SMART_RENDER, &inData, &outData, nullptr, nullptr);
            items[i] = GetPlugin().GetCachedModel(path, Settings()).Get();
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_THAT(items, testing::Each(items[0]));
}

TEST_F(ModelsTest, AReplacedFileIsReadAgainAndAFailedLoadIsRetriedOnceFixed)
{
    const auto path = mFolder.Write("changing.ply", "not a model");
    const auto failed = GetPlugin().GetCachedModel(path, Settings());
    EXPECT_EQ(failed->GetAsset(), nullptr);
    EXPECT_EQ(failed->GetApproxSize(), 0u);
    EXPECT_FALSE(failed->GetError().empty());
    EXPECT_TRUE(GetPlugin().HasCachedModel(path, Settings()));

    WriteModel("changing.ply", 40);
    const auto fixed = GetPlugin().GetCachedModel(path, Settings());
    ASSERT_NE(fixed->GetAsset(), nullptr);
    EXPECT_EQ(fixed->GetAsset()->mCount, 40u);

    WriteModel("changing.ply", 70, 1, 2);
    EXPECT_EQ(GetPlugin().GetCachedModel(path, Settings())->GetAsset()->mCount, 70u);
}

TEST_F(ModelsTest, AMissingFileIsAnItemWithTheReadersError)
{
    const auto item = GetPlugin().GetCachedModel(mFolder.Path() / "missing.ply", Settings());
    EXPECT_EQ(item->GetAsset(), nullptr);
    EXPECT_THAT(item->GetError(), HasSubstr("Failed to open the file."));
}

// A load that fails otherwise than by the reader's refusal is an item too, with the full text of
// what failed: the conversion's own exception, with the place of its throw; and the header
// parser's error as the reader's failure, so that one malformed file fails no frame.
TEST_F(ModelsTest, AFailureOfTheParserOrTheConversionIsAnItemWithItsText)
{
    const struct {
        const char* source;
        std::filesystem::path path;
        GaussianSplatAssetCreator::Settings settings;
        std::string error; // the line of the throw as N
    } cases[] = {
        {"header parser", mFolder.Write("parser.ply", "ply\nformat binary_little_endian 1.0\nproperty float x\n"),
         Settings(),
         brimlow::test::ThrowText("PLYFileReader.cpp", "{anonymous}::Read",
                                  "Failed to read the file: no elements defined; file is malformed",
                                  "PF_Err_INTERNAL_STRUCT_DAMAGED")},
        {"asset creator", WriteModel("plain.ply", 10), Settings(3),
         brimlow::test::ThrowText("GaussianSplatAssetCreator.cpp", "{anonymous}::CheckPlainFormats",
                                  "Clustering is not supported yet.", "PF_Err_INTERNAL_STRUCT_DAMAGED")},
    };
    for (const auto& c : cases) {
        const auto item = GetPlugin().GetCachedModel(c.path, c.settings);
        EXPECT_EQ(item->GetAsset(), nullptr) << c.source;
        EXPECT_EQ(brimlow::test::WithoutLine(item->GetError()), c.error) << c.source;
        EXPECT_TRUE(GetPlugin().HasCachedModel(c.path, c.settings)) << c.source;
    }
}

// Tests that cap the address space: the sanitizer lane, whose shadow memory cannot fit under a cap,
// leaves out the suites named ...UnderLimits.
using ModelsUnderLimits = ModelsTest;

// Not enough memory is no fault of the file: the cache keeps no item for it, and the next lookup
// converts the file. In a process of its own (a death test), so that the limit meets no other test.
TEST_F(ModelsUnderLimits, AShortageOfMemoryLeavesNoItem)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto path = WriteModel("large.ply", 200000);
    EXPECT_EXIT(
        {
            std::string failure;
            try {
                const brimlow::test::AddressSpaceLimit limit(2 << 20);
                GetPlugin().GetCachedModel(path, Settings());
            } catch (const qe::Exception& e) {
                failure = e.what();
            }
            std::cerr << "failed: " << !failure.empty() << ", kept: " << GetPlugin().HasCachedModel(path, Settings())
                      << ", then " << GetPlugin().GetCachedModel(path, Settings())->GetAsset()->mCount << "\n";
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "failed: 1, kept: 0, then 200000\n");
}

TEST_F(ModelsTest, SlotsNamingOneFileShareOneModelInSlotOrder)
{
    const auto a = WriteModel("a.ply", 100);
    const auto b = WriteModel("b.ply", 50);
    mPacks.Show(5, false);
    const ModelsAndAssets models = GetPlugin().MakeModelsAndAssets(
        DrawJson({{7, a}, {3, a}, {4, b}, {5, b}}), mPacks.Get(), Settings(), false, false);
    ASSERT_EQ(models.mModels.size(), 2u);
    EXPECT_EQ(models.mCacheResults.size(), 2u);
    EXPECT_EQ(models.mModels[0].mPath, a);
    ASSERT_EQ(models.mModels[0].mInstances.size(), 2u);
    EXPECT_EQ(models.mModels[0].mInstances[0].mModelNumber, 3);
    EXPECT_EQ(models.mModels[0].mInstances[1].mModelNumber, 7);
    ASSERT_EQ(models.mModels[1].mInstances.size(), 1u); // slot 5 is switched off
    EXPECT_EQ(models.mModels[1].mInstances[0].mModelNumber, 4);
    EXPECT_EQ(models.mModels[1].mAsset->mCount, 50u);
    EXPECT_EQ(models.mProgressTotal, 0);
}

TEST_F(ModelsTest, NeutralValuesPlaceFileUnitsInSceneUnits)
{
    const auto a = WriteModel("a.ply", 10);
    const ModelsAndAssets models =
        GetPlugin().MakeModelsAndAssets(DrawJson({{1, a}}), mPacks.Get(), Settings(), false, false);
    const ModelInfo::Instance& instance = models.mModels.at(0).mInstances.at(0);
    EXPECT_EQ(instance.mAlignTransform, glm::scale(glm::mat4(1.0f), glm::vec3(1000.0f)));
    EXPECT_EQ(instance.mModelTransform, glm::mat4(1.0f));
    EXPECT_EQ(instance.mInverseTransform, glm::scale(glm::mat4(1.0f), glm::vec3(0.001f)));
    // A draw carries no export data.
    EXPECT_EQ(instance.mExportTransform, glm::mat4(0.0f));
    EXPECT_EQ(instance.mExportScale, 1.0f);
    EXPECT_TRUE(instance.mSHRotation1.empty());
}

TEST_F(ModelsTest, TransformsPlaceAPointAndTheInverseTakesItBack)
{
    const auto a = WriteModel("a.ply", 10);
    const struct {
        bool uniform;
        glm::vec3 expected; // where the file point (0.001, 0.002, 0.003) lands
    } cases[] = {
        // anchor (1, 0, 0) scene units; align scale 2; scale 3; per-axis (1, 2, 4); position (10, 20, 30)
        {true, glm::vec3(10.0f, 20.0f, 30.0f) + 3.0f * 2.0f * glm::vec3(0.0f, 2.0f, 3.0f)},
        {false, glm::vec3(10.0f, 20.0f, 30.0f) + 3.0f * glm::vec3(1.0f, 2.0f, 4.0f) * 2.0f * glm::vec3(0.0f, 2.0f, 3.0f)},
    };
    for (const auto& c : cases) {
        mPacks.SetCppVec3(2, 16, {1.0f, 0.0f, 0.0f});
        mPacks.SetCpp(2, 32, 2.0f);
        mPacks.SetCppVec3(2, 96, {10.0f, 20.0f, 30.0f});
        mPacks.SetCpp(2, 112, 3.0f);
        mPacks.SetCppInt(2, 116, c.uniform ? 1 : 0);
        mPacks.SetCppVec3(2, 120, {1.0f, 2.0f, 4.0f});
        const ModelsAndAssets models =
            GetPlugin().MakeModelsAndAssets(DrawJson({{2, a}}), mPacks.Get(), Settings(), false, false);
        const ModelInfo::Instance& instance = models.mModels.at(0).mInstances.at(0);
        const glm::vec4 file(0.001f, 0.002f, 0.003f, 1.0f);
        const glm::vec4 scene = instance.mModelTransform * instance.mAlignTransform * file;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(scene[i], c.expected[i], 1e-3f) << c.uniform << i;
        const glm::vec4 back = instance.mInverseTransform * scene;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(back[i], file[i], 1e-6f) << c.uniform << i;
    }
}

TEST_F(ModelsTest, AnExportCarriesTheInverseRotationOfTheHarmonics)
{
    const auto a = WriteModel("a.ply", 10);
    mPacks.SetCppVec3(1, 144, {0.0f, 0.0f, glm::half_pi<float>()});
    mPacks.SetCpp(1, 112, 2.0f);
    mPacks.SetCpp(1, 32, 1.5f);
    const ModelsAndAssets models =
        GetPlugin().MakeModelsAndAssets(DrawJson({{1, a}}), mPacks.Get(), Settings(), false, true);
    const ModelInfo::Instance& instance = models.mModels.at(0).mInstances.at(0);
    EXPECT_FLOAT_EQ(instance.mExportScale, 3.0f);
    EXPECT_NEAR(instance.mExportRotation.w, std::cos(glm::quarter_pi<float>()), 1e-6f);
    EXPECT_NEAR(instance.mExportRotation.z, std::sin(glm::quarter_pi<float>()), 1e-6f);
    // The composition's centre moves to the origin, scene units back to file units.
    const glm::vec4 centre = instance.mExportTransform * glm::vec4(960.0f, 540.0f, 1000.0f, 1.0f);
    EXPECT_NEAR(centre.x, 0.0f, 1e-6f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-6f);
    EXPECT_NEAR(centre.z, 1.0f, 1e-6f);
    ASSERT_EQ(instance.mSHRotation1.size(), 9u);
    EXPECT_EQ(instance.mSHRotation2.size(), 25u);
    EXPECT_EQ(instance.mSHRotation3.size(), 49u);
}

TEST_F(ModelsTest, ProgressCountsTheModelsToLoadOnceEach)
{
    const auto cached = WriteModel("cached.ply", 20);
    const auto first = WriteModel("first.ply", 20, 1, 2);
    const auto second = WriteModel("second.ply", 20, 1, 3);
    GetPlugin().GetCachedModel(cached, Settings());
    const ModelsAndAssets models = GetPlugin().MakeModelsAndAssets(
        DrawJson({{1, first}, {2, cached}, {3, second}, {4, first}}), mPacks.Get(), Settings(), true, false);
    EXPECT_EQ(models.mProgressTotal, 4);
    EXPECT_THAT(InProcessCall::GetProgress(),
                ElementsAre(std::pair<A_long, A_long>{1, 4}, std::pair<A_long, A_long>{2, 4},
                            std::pair<A_long, A_long>{3, 4}));

    InProcessCall::GetProgress().clear();
    const ModelsAndAssets again = GetPlugin().MakeModelsAndAssets(
        DrawJson({{1, first}, {2, cached}, {3, second}}), mPacks.Get(), Settings(), true, false);
    EXPECT_EQ(again.mProgressTotal, 0);
    EXPECT_TRUE(InProcessCall::GetProgress().empty());
}

TEST_F(ModelsTest, AModelThatFailsIsLeftOutAndItsErrorShownOnce)
{
    const auto good = WriteModel("good.ply", 20);
    const auto bad = mFolder.Write("bad.ply", "ply\nformat ascii 1.0\nend_header\n");
    const ModelsAndAssets models = GetPlugin().MakeModelsAndAssets(DrawJson({{1, bad}, {2, good}}), mPacks.Get(),
                                                                   Settings(), true, false);
    ASSERT_EQ(models.mModels.size(), 1u);
    EXPECT_EQ(models.mModels[0].mPath, good);
    EXPECT_EQ(models.mProgressTotal, 4); // the failed model keeps its place but never advances
    EXPECT_THAT(InProcessCall::GetProgress(),
                ElementsAre(std::pair<A_long, A_long>{1, 4}, std::pair<A_long, A_long>{2, 4}));
    EXPECT_THAT(mCall.GetMessage(), HasSubstr("Failed to load model \"" + bad.string() + "\": "));
    EXPECT_THAT(mCall.GetMessage(), HasSubstr("Unexpected file format."));

    mCall.GetOutData() = PF_OutData{};
    GetPlugin().MakeModelsAndAssets(DrawJson({{1, bad}}), mPacks.Get(), Settings(), true, false);
    EXPECT_EQ(mCall.GetMessage(), "");
}

TEST_F(ModelsTest, DrawStateCarriesEachSlotsPathAsUtf8Bytes)
{
    const std::filesystem::path path(u8"/tmp/Modèle.ply");
    const nlohmann::json bytes = PathBytes(path);
    EXPECT_EQ(bytes.size(), 16u); // è is two bytes
    EXPECT_EQ(bytes[8].get<int>(), 0xC3);
    nlohmann::json json = DrawJson({{4, path}});
    EXPECT_EQ(ModelPathFromDrawJson(json, 4), path);
    EXPECT_TRUE(json[ModelKey(1)].empty());
    EXPECT_EQ(ModelPathFromDrawJson(json, 1), std::filesystem::path());
}

// The conversion runs on the host's threads through its iterate suite; a host without the suite,
// or one that refuses the runs, has the calling thread do all the work, with the same result.
TEST_F(ModelsTest, WithoutTheHostsThreadsTheCallingThreadMakesTheSameAsset)
{
    host::Host& host = mCall.GetHost();
    host.GetSettings().threads = 4;
    const std::string bytes = fixtures::PlainFile(fixtures::RandomSplats(40000, 3, 5), 3);
    const auto reference = GetPlugin().GetCachedModel(mFolder.Write("threads.ply", bytes), Settings());
    ASSERT_NE(reference->GetAsset(), nullptr) << reference->GetError();
    EXPECT_GT(host.GetThreadPool().GetUsage().mRuns, 0u);

    host.FailCalls("AEGP_IterateGeneric", A_Err_GENERIC, 1000);
    const auto refused = GetPlugin().GetCachedModel(mFolder.Write("refused.ply", bytes), Settings());
    ASSERT_NE(refused->GetAsset(), nullptr) << refused->GetError();
    fixtures::ExpectSameAsset(*refused->GetAsset(), *reference->GetAsset(), "runs refused");

    host.GetSuites().Remove(kAEGPIterateSuite, kAEGPIterateSuiteVersion1);
    const size_t runs = host.GetThreadPool().GetUsage().mRuns;
    const auto alone = GetPlugin().GetCachedModel(mFolder.Write("alone.ply", bytes), Settings());
    ASSERT_NE(alone->GetAsset(), nullptr) << alone->GetError();
    fixtures::ExpectSameAsset(*alone->GetAsset(), *reference->GetAsset(), "no iterate suite");
    EXPECT_EQ(host.GetThreadPool().GetUsage().mRuns, runs);
}

// A model file replaced (by a rename over it) or rewritten while the effect converts it, after
// its header was read: the asset is that of one whole version of the file, never a mix of both
// and never a spurious load error; a version that changed while it was read is not kept.
TEST_F(ModelsTest, AFileReplacedWhileItIsConvertedGivesOneWholeVersion)
{
    host::Host& host = mCall.GetHost();
    host.GetSettings().threads = 4;
    const std::string before = fixtures::PlainFile(fixtures::RandomSplats(40000, 1, 6), 1);
    const std::string after = fixtures::PlainFile(fixtures::RandomSplats(30000, 1, 7), 1);
    const auto expectedBefore = GetPlugin().GetCachedModel(mFolder.Write("before.ply", before), Settings());
    const auto expectedAfter = GetPlugin().GetCachedModel(mFolder.Write("after.ply", after), Settings());
    ASSERT_NE(expectedBefore->GetAsset(), nullptr);
    ASSERT_NE(expectedAfter->GetAsset(), nullptr);

    const struct {
        const char* name;
        bool rename; // else the file is rewritten in place
        const CacheableAsset* expected;
    } cases[] = {{"renamed over", true, expectedBefore.Get()}, {"rewritten", false, expectedAfter.Get()}};
    for (const auto& c : cases) {
        const auto path = mFolder.Write(std::string(c.name) + ".ply", before);
        // The first run on the host's threads comes after the header was read, before any row.
        bool replaced = false;
        host.SetIterateHook([&] {
            if (std::exchange(replaced, true))
                return;
            if (c.rename)
                std::filesystem::rename(mFolder.Write("next.ply", after), path);
            else
                mFolder.Write(path.filename(), after);
        });
        const auto loaded = GetPlugin().GetCachedModel(path, Settings());
        host.SetIterateHook(nullptr);
        ASSERT_TRUE(replaced) << c.name;
        ASSERT_NE(loaded->GetAsset(), nullptr) << c.name << ": " << loaded->GetError();
        fixtures::ExpectSameAsset(*loaded->GetAsset(), *c.expected->GetAsset(), c.name);
        // Asked again, the file's present version.
        const auto again = GetPlugin().GetCachedModel(path, Settings());
        ASSERT_NE(again->GetAsset(), nullptr) << c.name;
        fixtures::ExpectSameAsset(*again->GetAsset(), *expectedAfter->GetAsset(), std::string(c.name) + ", asked again");
    }
}

} // namespace
