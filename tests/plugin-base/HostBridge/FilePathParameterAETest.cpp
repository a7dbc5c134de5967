// Model file paths written into a file-path parameter inside a host call, as a paste writes them:
// the folder the files are imported into, a composition that refuses a new layer, an empty path
// and an expression on the parameter.
#include "HostBridgeFixture.h"

#include "support/Flavour.h"
#include "support/ThreadTime.h"
#include "support/TempFolder.h"

#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/Parameters/AE/FilePathParameterAE.h"
#include "PluginBase/Parameters/AE/ParameterValueAccessAE.h"

#include <pthread.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace brimlow::test {
namespace {

// Runs `body` on a thread of its own whose stack holds `stackBytes`, and waits for it.
void OnStackOf(size_t stackBytes, std::function<void()> body)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
    pthread_t thread{};
    const auto run = [](void* argument) -> void* {
        (*static_cast<std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &body), 0);
    pthread_attr_destroy(&attributes);
    pthread_join(thread, nullptr);
}

class FilePathParameterAETest : public HostBridgeTest {
protected:
    FilePathParameterAETest()
    {
        mHost.GetInputModules().LoadImporter(brimlow::test::QuillaryLibrary());
        mModel = HostIndex("1 Model");
    }

    // Writes `path` into model 1's file parameter through the host setter.
    void SetPath(const std::filesystem::path& path)
    {
        const host::CallResult result = Inside([&](qe::PluginBase& plugin) {
            const qe::ParameterValueSetterAE setter(*plugin.GetParametersManagerBase(), qe::SpatialValues{}, qe::Params());
            setter.SetPath(DescriptionIndex(mModel), path);
        });
        EXPECT_EQ(result.error, PF_Err_NONE) << result.message;
    }
    std::filesystem::path ReadPath()
    {
        std::filesystem::path path;
        Inside([&](qe::PluginBase&) { path = qe::GetParameterFilePath(mModel); });
        return path;
    }
    AEGP_LayerIDVal& Chosen() { return mInstance->layerIds[static_cast<size_t>(mModel)]; }

    std::filesystem::path File(const std::string& name) const { return mFolder.Write(name, "ply\n"); }
    host::Item& AddFootage(const std::filesystem::path& file)
    {
        host::Project& project = mHost.GetProject();
        return project.AddFootageToProject(project.NewFootage(file.string(), 128, 128), &project.GetRootFolder());
    }
    host::Layer& AddFootageLayer(const std::filesystem::path& file, const std::string& name)
    {
        host::Layer& layer = mHost.GetProject().AddLayer(*mComp, AddFootage(file));
        layer.SetName(name);
        return layer;
    }
    host::Item* SourceOfChosen() const
    {
        for (host::Layer* layer : mComp->GetLayers())
            if (layer->GetId() == mInstance->layerIds[static_cast<size_t>(mModel)])
                return layer->GetSource();
        return nullptr;
    }
    std::vector<host::Item*> FoldersNamed(const std::string& name)
    {
        std::vector<host::Item*> folders = mHost.GetProject().GetItems();
        std::erase_if(folders, [&](const host::Item* item) {
            return item->GetType() != AEGP_ItemType_FOLDER || item->GetName() != name;
        });
        return folders;
    }

    TempFolder mFolder{"brimlow-paths"};
    PF_ParamIndex mModel = 0;
};

// Only a root-level folder of the effect's name takes imported files: one inside another folder
// is not it, and the root-level one, once there, is found again.
TEST_F(FilePathParameterAETest, FilesAreImportedIntoTheRootLevelFolderOfTheEffectsName)
{
    host::Project& project = mHost.GetProject();
    host::Item& root = project.GetRootFolder();
    host::Item& nested = project.AddFolder("Brimlow Models", &project.AddFolder("Other", &root));
    host::Item* folder = nullptr;
    for (const char* name : {"first.ply", "second.ply"}) {
        const std::filesystem::path file = File(name);
        SetPath(file);
        host::Item* footage = SourceOfChosen();
        ASSERT_NE(footage, nullptr) << name;
        EXPECT_EQ(footage->GetFootage()->GetPath(), file.string());
        EXPECT_NE(footage->GetParent(), &nested);
        EXPECT_EQ(footage->GetParent()->GetName(), "Brimlow Models");
        EXPECT_EQ(footage->GetParent()->GetParent(), &root);
        if (folder != nullptr) {
            EXPECT_EQ(footage->GetParent(), folder) << "the root-level folder is used again";
        }
        folder = footage->GetParent();
        EXPECT_EQ(FoldersNamed("Brimlow Models").size(), 2u) << name;
    }
}

// A composition that takes no new layer leaves the parameter without one, whether the file's
// item was in the project or had to be imported.
TEST_F(FilePathParameterAETest, ACompositionThatRefusesTheItemLeavesNoLayerChosen)
{
    Chosen() = AddFootageLayer(File("shown.ply"), "Shown").GetId();
    const std::filesystem::path inProject = File("in-project.ply");
    AddFootage(inProject);
    mHost.GetSettings().refuseNewLayers = true;
    const size_t layers = mComp->GetLayers().size();
    const size_t items = mHost.GetProject().GetItems().size();
    SetPath(inProject);
    EXPECT_EQ(Chosen(), 0);
    EXPECT_EQ(mComp->GetLayers().size(), layers);
    EXPECT_EQ(mHost.GetProject().GetItems().size(), items);

    Chosen() = mComp->GetLayers().back()->GetId();
    SetPath(File("new.ply"));
    EXPECT_EQ(Chosen(), 0);
    EXPECT_EQ(mComp->GetLayers().size(), layers);
    EXPECT_EQ(mHost.GetProject().GetItems().size(), items + 2) << "the import and its folder stay";
}

TEST_F(FilePathParameterAETest, AnEmptyPathClearsTheChoiceAndLeavesTheLayer)
{
    Chosen() = AddFootageLayer(File("shown.ply"), "Shown").GetId();
    const size_t layers = mComp->GetLayers().size();
    for (int round = 0; round < 2; ++round) { // the second finds nothing chosen and changes nothing
        SetPath({});
        EXPECT_EQ(Chosen(), 0);
        EXPECT_EQ(mComp->GetLayers().size(), layers);
        EXPECT_TRUE(ReadPath().empty());
    }
}

// An expression may pick another layer than the user chose; the file path is the user's choice.
TEST_F(FilePathParameterAETest, AnExpressionOnTheParameterNeitherReadsNorKeepsTheChoice)
{
    const std::filesystem::path a = File("a.ply");
    const std::filesystem::path b = File("b.ply");
    const AEGP_LayerIDVal layerA = AddFootageLayer(a, "A").GetId();
    const AEGP_LayerIDVal layerB = AddFootageLayer(b, "B").GetId();
    host::Stream& stream = *mInstance->parameterStreams[static_cast<size_t>(mModel)];
    stream.SetExpression(R"(thisComp.layer("B"))");
    stream.SetExpressionEnabled(true);
    Chosen() = layerA;
    const size_t layers = mComp->GetLayers().size();

    EXPECT_EQ(ReadPath(), a);
    SetPath(a);
    EXPECT_EQ(Chosen(), layerA) << "the chosen layer already shows the file";
    SetPath(b);
    EXPECT_EQ(Chosen(), layerB) << "the layer that shows the file is chosen, whatever the expression picks";
    EXPECT_EQ(mComp->GetLayers().size(), layers);
}

// An expression as long as a project may give takes no more stack to evaluate than a short one:
// a path written beside one that names a layer of a million characters, in a thread whose stack
// holds 1 MiB, chooses the layer that shows the file.
TEST_F(FilePathParameterAETest, ALongExpressionOnTheParameterTakesLittleStack)
{
    const AEGP_LayerIDVal layerA = AddFootageLayer(File("a.ply"), "A").GetId();
    const std::filesystem::path b = File("b.ply");
    const AEGP_LayerIDVal layerB = AddFootageLayer(b, "B").GetId();
    host::Stream& stream = *mInstance->parameterStreams[static_cast<size_t>(mModel)];
    stream.SetExpression("thisComp.layer(\"" + std::string(1000000, 'A') + "\")");
    stream.SetExpressionEnabled(true);
    Chosen() = layerA;
    OnStackOf(size_t{1} << 20, [&] { SetPath(b); });
    EXPECT_EQ(Chosen(), layerB);
}

// A path is written, as a paste writes it, in time in proportion to the project's items: the walk
// from the first item to the file's footage, the last, finds each item's next and kind in constant
// time. The compositions of a large project come before the footage.
TEST_F(FilePathParameterAETest, APathIsWrittenInTimeInProportionToTheProjectsItems)
{
    constexpr size_t kSmall = 1000;
    constexpr size_t kLarge = kSizesRatio * kSmall;
    host::Project& project = mHost.GetProject();
    size_t comps = 0;
    const auto timeToWrite = [&](size_t items) {
        for (; comps < items; ++comps)
            project.AddComp("Comp " + std::to_string(comps), 64, 64);
        constexpr int kRuns = 5;
        std::vector<std::filesystem::path> files; // one a run, each its own footage
        for (int run = 0; run < kRuns; ++run)
            files.push_back(File(std::to_string(items) + "-" + std::to_string(run) + ".ply"));
        size_t run = 0;
        return LeastThreadSeconds(
            [&] {
                const std::filesystem::path& file = files.at(run++);
                AddFootage(file); // the project's last item
                SetPath(file);
                EXPECT_EQ(SourceOfChosen()->GetFootage()->GetPath(), file.string());
            },
            kRuns);
    };
    const double small = timeToWrite(kSmall);
    const double large = timeToWrite(kLarge);
    EXPECT_LT(GrowthPerUnit(kSmall, small, kLarge, large), kMostGrowthInProportion)
        << small * 1e3 << " ms for " << kSmall << " items, " << large * 1e3 << " ms for " << kLarge;
}

} // namespace
} // namespace brimlow::test
