// Project files through the plug-ins' entry points: a hand-written project opens with its values,
// saves the plug-ins' data in their flat forms and reopens to the same project; a wrong file names
// the file, the place and the reason.

#include "support/AddressSpaceLimit.h"
#include "support/Flavour.h"
#include "support/TempFolder.h"

#include "BrimlowHost/project/CustomValues.h"
#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/render/EffectRunner.h"
#include "BrimlowHost/Error.h"
#include "BrimlowHost/project/HexBytes.h"
#include "BrimlowHost/Host.h"
#include "BrimlowHost/project/ParameterValues.h"
#include "BrimlowHost/project/ProjectFile.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

namespace {

using namespace brimlow::host;
using nlohmann::json;

constexpr const char* kRamp = R"({"interpolation":1,"keys":[[0.0,0.25],[0.5,1.0],[1.0,0.0]],"type":0})";
constexpr const char* kGradient =
    R"({"keys":[[0.0,{"color":[1.0,0.0,0.0],"type":1}],[1.0,{"color":[0.0,0.0,1.0],"type":1}]]})";

// Footage, a composition with a camera, a light, a null that parents the effect's layer, and the
// effect with constant, named, custom and keyframed values.
json HandWritten()
{
    return json::parse(std::string(R"({
      "footage": [{"name": "torus", "file": ")") + BRIMLOW_SOURCE_DIR + R"(/samples/torus.ply"}],
      "compositions": [{
        "name": "Shot", "width": 1280, "height": 720, "frameRate": 24, "duration": 4, "background": [0.1, 0.2, 0.3],
        "layers": [
          {"name": "Camera", "type": "camera", "transform": {"Position": [640, 360, -1500]}},
          {"name": "Key", "type": "light", "lightType": "spot"},
          {"name": "Rig", "type": "null", "transform": {"Anchor Point": [0, 0, 0], "Position": [100, 0, 0]}},
          {"name": "Splats", "type": "solid", "parent": "Rig", "in": 0.5, "out": 3.5,
           "expressions": {"Opacity": "value * 0.5"},
           "effect": {"parameters": {
             "1 Color Blending": "Multiply",
             "1 Color Enabled": true,
             "1 Transform Position": [10, 20, 30],
             "1 Color Ramp": )" + json(kRamp).dump() + R"(,
             "1 Color Gradient": )" + json(kGradient).dump() + R"(,
             "1 Align Scale": {"keyframes": [{"time": 1, "value": 50, "interpolation": "bezier"},
                                             {"time": 3, "value": 150}]},
             "2 Color Ramp": {"keyframes": [{"time": 0, "value": )" + json(kRamp).dump() + R"(},
                                            {"time": 2, "value": )" + json(kRamp).dump() + R"(}]}
           },
           "expressions": {"1 Transform X Scale": "value * 2"}}},
          {"name": "Model", "type": "footage", "source": "torus", "video": false}
        ]}]
    })");
}

class ProjectFileTest : public ::testing::Test {
protected:
    struct Session {
        Host host;
        EffectModule module{brimlow::test::EffectLibrary()};
        EffectRunner runner{host, module};
        Session()
        {
            EXPECT_EQ(runner.GlobalSetup().error, PF_Err_NONE);
            EXPECT_EQ(runner.ParamsSetup().error, PF_Err_NONE);
            host.GetInputModules().LoadImporter(brimlow::test::QuillaryLibrary());
        }
        size_t Index(const std::string& name) const
        {
            for (size_t index = 1; index < runner.GetParameters().size(); ++index)
                if (runner.GetParameters()[index].def.name == name)
                    return index;
            ADD_FAILURE() << name;
            return 0;
        }
    };

    std::filesystem::path Write(const std::string& name, const json& project)
    {
        const std::filesystem::path file = mFolder / name;
        std::ofstream(file) << project.dump(2);
        return file;
    }

    brimlow::test::TempFolder mFolder{"brimlow-project"};
};

TEST_F(ProjectFileTest, AHandWrittenProjectOpensWithItsLayersAndValues)
{
    Session session;
    LoadProject(Write("hand.json", HandWritten()), session.host, session.runner);
    ASSERT_EQ(session.runner.GetInstances().size(), 1u);
    EffectInstance& instance = *session.runner.GetInstances().front();
    const Layer& layer = *instance.layer;
    const Comp& comp = layer.GetComp();
    EXPECT_EQ(comp.GetItem().GetWidth(), 1280);
    EXPECT_EQ(comp.GetFrameRate(), 24.0);
    EXPECT_EQ(comp.GetBackground(), (std::array<double, 3>{0.1, 0.2, 0.3}));
    ASSERT_EQ(comp.GetLayers().size(), 5u);
    EXPECT_EQ(comp.GetLayers()[0]->GetName(), "Camera") << "listed from the top";
    EXPECT_EQ(comp.GetLayers()[4]->GetSource()->GetName(), "torus");
    EXPECT_EQ(comp.GetLayers()[4]->GetFlags() & AEGP_LayerFlag_VIDEO_ACTIVE, 0);
    EXPECT_EQ(layer.GetParent()->GetName(), "Rig");
    EXPECT_EQ(layer.GetInPoint(), 0.5);
    EXPECT_EQ(layer.GetDuration(), 3.0);
    // The null moves its child 100 pixels to the right.
    EXPECT_DOUBLE_EQ(layer.GetLayerToWorld(0).mat[3][0], 100.0);

    const Stream& xScale = *instance.parameterStreams[session.Index("1 Transform X Scale")];
    EXPECT_EQ(xScale.GetExpression(), "value * 2");
    EXPECT_TRUE(xScale.IsExpressionEnabled());

    const auto& values = instance.values;
    EXPECT_EQ(values[session.Index("1 Color Blending")].u.pd.value, 3);
    EXPECT_EQ(values[session.Index("1 Color Enabled")].u.bd.value, 1);
    EXPECT_EQ(values[session.Index("1 Transform Position")].u.point3d_d.z_value, 30.0);
    const size_t ramp = session.Index("1 Color Ramp");
    EXPECT_EQ(CustomValues(session.runner, values[ramp]).Print(values[ramp].u.arb_d.value), kRamp);
    const size_t scale = session.Index("1 Align Scale");
    EXPECT_EQ(ValueAt(session.runner, instance, scale, 0.0).record.u.fs_d.value, 50.0);
    EXPECT_NEAR(ValueAt(session.runner, instance, scale, 2.0).record.u.fs_d.value, 100.0, 1e-9) << "halfway, eased";
    EXPECT_NEAR(ValueAt(session.runner, instance, scale, 1.5).record.u.fs_d.value, 50.0 + 100.0 * 0.15625, 1e-9);
}

// Saving writes custom values, sequence data and importer options through the plug-ins' flatten
// callbacks; reopening unflattens them, and the reopened project saves to the same file.
TEST_F(ProjectFileTest, SavingAndReopeningKeepsEveryValueByteForByte)
{
    json saved;
    {
        Session session;
        LoadProject(Write("hand.json", HandWritten()), session.host, session.runner);
        saved = SaveProject(session.host, session.runner, mFolder / "saved.json");
    }
    const json& footage = saved.at("footage").at(0);
    EXPECT_EQ(footage.at("saved").at("module"), "iPLY");
    EXPECT_FALSE(footage.at("saved").at("options").is_null()) << "the importer's flat options";
    const json& layers = saved.at("compositions").at(0).at("layers");
    const json& effect = layers.at(3).at("effect");
    EXPECT_TRUE(effect.contains("sequenceData"));
    EXPECT_EQ(layers.at(3).at("expressions").at("Opacity"), "value * 0.5");
    EXPECT_EQ(effect.at("expressions"), json({{"1 Transform X Scale", "value * 2"}}));
    EXPECT_EQ(layers.at(4).at("video"), false);
    const json& parameters = effect.at("parameters");
    EXPECT_EQ(parameters.at("1 Color Blending"), 3.0);
    EXPECT_EQ(parameters.at("2 Color Ramp").at("keyframes").size(), 2u);
    const std::string flatRamp = parameters.at("1 Color Ramp").at("flat");
    EXPECT_EQ(flatRamp.size(), 2u * 36u) << "12 bytes and 8 per key";

    Session reopened;
    LoadProject(Write("saved.json", saved), reopened.host, reopened.runner);
    EXPECT_EQ(SaveProject(reopened.host, reopened.runner, mFolder / "saved.json"), saved);
    EffectInstance& instance = *reopened.runner.GetInstances().front();
    for (const auto& [name, text] : {std::pair{"1 Color Ramp", kRamp}, std::pair{"1 Color Gradient", kGradient}}) {
        const PF_ParamDef& value = instance.values[reopened.Index(name)];
        const CustomValues custom(reopened.runner, value);
        EXPECT_EQ(custom.Print(value.u.arb_d.value), text) << name;
        EXPECT_EQ(ToHex(custom.Flatten(value.u.arb_d.value)), parameters.at(name).at("flat")) << name;
    }
}

TEST_F(ProjectFileTest, AFailedSaveLeavesTheFileAsItWas)
{
    Session session;
    LoadProject(Write("hand.json", HandWritten()), session.host, session.runner);
    // A folder in the file's place: the text is written beside it, but cannot replace it.
    const std::filesystem::path target = mFolder / "taken.json";
    std::filesystem::create_directories(target / "inside");
    EXPECT_THROW(SaveProjectFile(target, session.host, session.runner), Error);
    EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
    for (const auto& entry : std::filesystem::directory_iterator(mFolder.Path()))
        EXPECT_NE(entry.path().extension(), ".saving") << "no partial file is left";

    SaveProjectFile(mFolder / "hand.json", session.host, session.runner);
    std::ifstream reread(mFolder / "hand.json");
    EXPECT_EQ(json::parse(reread), SaveProject(session.host, session.runner, mFolder / "hand.json"))
        << "a save over the opened file";
}

// A project is saved only where its footage would open from: footage gone since the project
// opened leaves the target as it was, and the message names the footage and why.
TEST_F(ProjectFileTest, APathThatWouldNotOpenTheFootageIsNotSaved)
{
    std::filesystem::copy_file(std::string(BRIMLOW_SOURCE_DIR) + "/samples/torus.ply", mFolder / "m.ply");
    json project = HandWritten();
    project["footage"][0]["file"] = "m.ply";
    Session session;
    LoadProject(Write("hand.json", project), session.host, session.runner);
    std::filesystem::remove(mFolder / "m.ply");
    const std::filesystem::path target = mFolder / "saved.json";
    try {
        SaveProjectFile(target, session.host, session.runner);
        ADD_FAILURE() << "saved";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()),
                  target.string() + ": cannot be written: the footage \"torus\" would not open from there: " +
                      (mFolder / "m.ply").string() + ": cannot be read: No such file or directory");
    }
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(ProjectFileTest, AWrongProjectNamesTheFileThePlaceAndTheReason)
{
    std::string fixed; // a parameter that cannot vary over time
    {
        Session probe;
        for (size_t index = 1; index < probe.runner.GetParameters().size() && fixed.empty(); ++index)
            if ((probe.runner.GetParameters()[index].def.flags & PF_ParamFlag_CANNOT_TIME_VARY) != 0)
                fixed = probe.runner.GetParameters()[index].def.name;
    }
    const auto withEffect = [](const json& parameters) {
        return json{{"compositions",
                     {{{"name", "C"}, {"width", 100}, {"height", 100},
                       {"layers", {{{"name", "S"}, {"type", "solid"}, {"effect", {{"parameters", parameters}}}}}}}}}};
    };
    const std::string layer = "compositions[0].layers[0]";
    const struct {
        json project;
        std::string text;
    } cases[] = {
        {json::array(), "hand.json: the file: a JSON object was expected"},
        {{{"compositions", {{{"name", "C"}, {"height", 100}}}}}, "compositions[0]: \"width\" is missing"},
        {{{"compositions", {{{"name", "C"}, {"width", 100}, {"height", 100}, {"layers", {{{"type", "sphere"}}}}}}}},
         layer + ".type: \"sphere\" is not a layer type"},
        {{{"compositions", {{{"name", "C"}, {"width", 100}, {"height", 100},
                             {"layers", {{{"type", "solid"}, {"parent", "Nobody"}}}}}}}},
         layer + ".parent: the composition has no layer named \"Nobody\""},
        {withEffect({{"1 Colour Blending", 1}}), layer + ".effect.parameters.1 Colour Blending: the effect has no parameter"},
        {withEffect({{"1 Color Blending", 4}}), "1 Color Blending: 4 lies outside 1..3"},
        {withEffect({{"1 Color Blending", "Screen"}}), "\"Screen\" is not one of Normal|Add|Multiply"},
        {withEffect({{"1 Transform Position", {1, 2}}}), "1 Transform Position: [x, y, z] was expected, not [1,2]"},
        {withEffect({{"1 Color Ramp", "not a ramp"}}), "1 Color Ramp: The effect failed to read the text of"},
        // The effect's error quotes what it read last, here the first byte of a two-byte character.
        {withEffect({{"1 Color Ramp", "{\"type\":0,\"interpolation\":1,\"keys\":[[0,\xd0\x98]]}"}}),
         "invalid literal; last read: '0,\\xd0'"},
        {withEffect({{"1 Align Scale", {{"keyframes", {{{"time", 0}, {"value", 1}, {"interpolation", "smooth"}}}}}}}),
         "keyframes[0].interpolation: interpolation is \"linear\", \"bezier\" or \"hold\""},
        {withEffect({{fixed, {{"keyframes", {{{"time", 0}, {"value", 1}}}}}}}), fixed + ": this parameter cannot vary over time"},
        {{{"footage", {{{"name", "x"}, {"file", "missing.ply"}}}}}, "footage[0]: "},
        {{{"compositions", {{{"name", "C"}, {"width", 100}, {"height", 100},
                             {"layers", {{{"name", "S"}, {"type", "solid"},
                                          {"effect", {{"expressions", {{"1 Transform Position", 3}}}}}}}}}}}},
         layer + ".effect.expressions.1 Transform Position: an expression is text"},
        {{{"compositions", {{{"name", "C"}, {"width", 100}, {"height", 100},
                             {"layers", {{{"name", "S"}, {"type", "solid"}, {"video", "off"}}}}}}}},
         layer + ".video: \"off\" is not the right kind of value"},
        {{{"compositions", {{{"name", "C"}, {"width", 100}, {"height", 100}, {"layers", json::object()}}}}},
         "compositions[0].layers: a list of layers was expected, not {}"},
        {{{"compositions", json::object()}}, "compositions: a list of compositions was expected, not {}"},
        {{{"compositions", {{{"name", "C"}, {"width", 100}, {"height", 100}, {"layers", {"solid"}}}}}},
         layer + ": an object was expected, not \"solid\""},
        {{{"compositions", {{{"name", "C"}, {"width", 100}, {"height", 100},
                             {"layers", {{{"name", "S"}, {"type", "solid"}, {"parent", "S"}}}}}}}},
         layer + ".parent: the layer \"S\" cannot be its own parent"},
        {{{"compositions", {{{"name", "C"}, {"width", 100}, {"height", 100},
                             {"layers", {{{"name", "A"}, {"type", "null"}, {"parent", "B"}},
                                         {{"name", "B"}, {"type", "null"}, {"parent", "C"}},
                                         {{"name", "C"}, {"type", "solid"}, {"parent", "A"}}}}}}}},
         ".parent: the parents make a cycle, \"A\" -> \"B\" -> \"C\" -> \"A\" (a layer cannot be its own parent"},
        {{{"compositions", {{{"name", "C"}, {"width", 100}, {"height", 100},
                             {"layers", {{{"name", "S"}, {"type", "solid"}, {"transform", {1, 2}}}}}}}}},
         layer + ".transform: an object of names and values was expected, not [1,2]"},
        {{{"compositions", {{{"name", "C"}, {"width", 100}, {"height", 100},
                             {"layers", {{{"name", "S"}, {"type", "solid"}, {"start", -1e9}}}}}}}},
         layer + ".start: -1000000000 lies beyond the host's times: a layer of this composition starts from -71582778 to "
                 "71582788 s"},
    };
    for (const auto& c : cases) {
        Session session;
        const std::filesystem::path file = Write("hand.json", c.project);
        try {
            LoadProject(file, session.host, session.runner);
            ADD_FAILURE() << "loaded: " << c.project.dump();
        } catch (const Error& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind(file.string() + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(c.text), std::string::npos) << message;
        }
    }
    EXPECT_FALSE(fixed.empty()) << "the effect has a parameter that cannot vary over time";
}

// A layer as a project file gives it: its name and type, and its parent when it has one.
json LayerEntry(const std::string& name, const std::string& parent = "", const std::string& type = "null")
{
    json layer = {{"name", name}, {"type", type}};
    if (!parent.empty())
        layer["parent"] = parent;
    return layer;
}

json OneComposition(const json& layers)
{
    return {{"compositions", {{{"name", "C"}, {"width", 100}, {"height", 100}, {"layers", layers}}}}};
}

// A file with several faults names the first the loader meets, in the same words whatever finds
// it: the layers' own values first, then, from the last layer up, each layer's parent and its
// effect. A name held by several layers is the first (topmost) of them.
TEST_F(ProjectFileTest, TheFirstOfSeveralFaultsIsNamed)
{
    const std::string layers = "compositions[0].layers";
    json effectThenCycle = OneComposition({LayerEntry("A", "B"), LayerEntry("B", "A", "solid")});
    effectThenCycle["compositions"][0]["layers"][1]["effect"] = {{"parameters", {{"1 Color Blending", 4}}}};
    json cycleThenEffect = OneComposition({LayerEntry("A", "B", "solid"), LayerEntry("B", "A")});
    cycleThenEffect["compositions"][0]["layers"][0]["effect"] = {{"parameters", {{"1 Color Blending", 4}}}};
    json chosenByName = OneComposition({LayerEntry("M"), LayerEntry("M", "", "solid"), LayerEntry("X", "", "solid"),
                                        LayerEntry("Y", "Z")});
    chosenByName["compositions"][0]["layers"][2]["effect"] = {{"parameters", {{"1 Model", "Nobody"}}}};
    json twoCompositions = OneComposition({LayerEntry("A", "B"), LayerEntry("B", "A")});
    twoCompositions["compositions"].push_back(OneComposition(json::array({LayerEntry("P", "Q")}))["compositions"][0]);
    json otherComposition = OneComposition(json::array({LayerEntry("A")}));
    otherComposition["compositions"].push_back(OneComposition(json::array({LayerEntry("B", "A")}))["compositions"][0]);
    json tenInACycle = json::array();
    for (int i = 0; i < 10; ++i)
        tenInACycle.push_back(LayerEntry(fmt::format("L{}", i), fmt::format("L{}", (i + 1) % 10)));
    const std::string longName(50, 'n');
    const std::string cycle = "the parents make a cycle, {} (a layer cannot be its own parent, not even through other "
                              "layers)";
    const struct {
        json project;
        std::string text; // after "FILE: "
    } cases[] = {
        {OneComposition({LayerEntry("A", "B"), LayerEntry("B", "A"), LayerEntry("C", "D"), LayerEntry("D", "C")}),
         layers + "[2].parent: " + fmt::format(fmt::runtime(cycle), R"("C" -> "D" -> "C")")},
        {OneComposition({LayerEntry("X", "Nobody"), LayerEntry("A", "B"), LayerEntry("B", "A")}),
         layers + "[1].parent: " + fmt::format(fmt::runtime(cycle), R"("A" -> "B" -> "A")")},
        {OneComposition({LayerEntry("A", "B"), LayerEntry("B", "A"), LayerEntry("X", "Nobody")}),
         layers + "[2].parent: the composition has no layer named \"Nobody\""},
        {OneComposition({LayerEntry("A", "B", "sphere"), LayerEntry("B", "A"), LayerEntry("X", "Nobody")}),
         layers + "[0].type: \"sphere\" is not a layer type (footage, solid, null, camera, light)"},
        {OneComposition({LayerEntry("S", "S"), LayerEntry("A", "B"), LayerEntry("B", "A")}),
         layers + "[1].parent: " + fmt::format(fmt::runtime(cycle), R"("A" -> "B" -> "A")")},
        {OneComposition({LayerEntry("A", "B"), LayerEntry("B", "A"), LayerEntry("S", "S")}),
         layers + "[2].parent: the layer \"S\" cannot be its own parent"},
        {OneComposition({LayerEntry("A", "B"), LayerEntry("A"), LayerEntry("B", "A")}),
         layers + "[0].parent: " + fmt::format(fmt::runtime(cycle), R"("A" -> "B" -> "A")")},
        {OneComposition({LayerEntry("A", "B"), LayerEntry("A", "B"), LayerEntry("B", "A"), LayerEntry("X", "A")}),
         layers + "[0].parent: " + fmt::format(fmt::runtime(cycle), R"("A" -> "B" -> "A")")},
        {OneComposition(tenInACycle),
         layers + "[0].parent: " + fmt::format(fmt::runtime(cycle), R"("L0" -> "L1" -> "L2" -> "L3" -> "L4" -> "L5" -> )"
                                               R"("L6" -> "L7" -> "L8" -> "L9" -> "L0")")},
        {OneComposition({LayerEntry("Top", "Mid"), LayerEntry("Mid", "Low"), LayerEntry("Low", "Top"),
                         LayerEntry("Other", "Top")}),
         layers + "[0].parent: " + fmt::format(fmt::runtime(cycle), R"("Top" -> "Mid" -> "Low" -> "Top")")},
        {OneComposition({LayerEntry(longName, "\x1b[2J"), LayerEntry("\x1b[2J", longName)}),
         layers + "[0].parent: " +
             fmt::format(fmt::runtime(cycle), fmt::format(R"("{0}..." -> "\x1b[2J" -> "{0}...")", std::string(40, 'n')))},
        {effectThenCycle, layers + "[1].effect.parameters.1 Color Blending: 4 lies outside 1..3"},
        {cycleThenEffect, layers + "[0].parent: " + fmt::format(fmt::runtime(cycle), R"("A" -> "B" -> "A")")},
        {chosenByName, layers + "[3].parent: the composition has no layer named \"Z\""},
        {twoCompositions, layers + "[0].parent: " + fmt::format(fmt::runtime(cycle), R"("A" -> "B" -> "A")")},
        {otherComposition, "compositions[1].layers[0].parent: the composition has no layer named \"A\""},
    };
    // Each file's compositions are new ones of the one project: what a file left does not meet the next.
    Session session;
    for (const auto& c : cases) {
        const std::filesystem::path file = Write("faults.json", c.project);
        try {
            LoadProject(file, session.host, session.runner);
            ADD_FAILURE() << "loaded: " << c.project.dump();
        } catch (const Error& error) {
            EXPECT_EQ(error.what(), file.string() + ": " + c.text) << c.project.dump();
        }
    }
    // With the parent of "Y" there, the model parameter's layer is the third fault.
    chosenByName["compositions"][0]["layers"][3].erase("parent");
    const std::filesystem::path file = Write("faults.json", chosenByName);
    try {
        LoadProject(file, session.host, session.runner);
        ADD_FAILURE() << "loaded: " << chosenByName.dump();
    } catch (const Error& error) {
        EXPECT_EQ(error.what(), file.string() + ": " + layers +
                                    "[2].effect.parameters.1 Model: the composition has no layer named \"Nobody\"");
    }
}

// Layers that share a name: a parent or a layer parameter given that name is the topmost of them,
// whatever the layers below it.
TEST_F(ProjectFileTest, ANameHeldBySeveralLayersIsTheTopmostOfThem)
{
    json project = OneComposition({LayerEntry("Top", "M"), LayerEntry("M", "", "solid"), LayerEntry("M", "Top"),
                                   LayerEntry("E", "M", "solid")});
    project["compositions"][0]["layers"][3]["effect"] = {{"parameters", {{"1 Model", "M"}}}};
    Session session;
    LoadProject(Write("names.json", project), session.host, session.runner);
    const Comp* comp = nullptr;
    for (const Item* item : session.host.GetProject().GetItems())
        comp = item->GetComp() != nullptr ? item->GetComp() : comp;
    ASSERT_NE(comp, nullptr);
    const auto& layers = comp->GetLayers();
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[0]->GetParent(), layers[1]);
    EXPECT_EQ(layers[1]->GetParent(), nullptr);
    EXPECT_EQ(layers[2]->GetParent(), layers[0]);
    EXPECT_EQ(layers[3]->GetParent(), layers[1]);
    ASSERT_EQ(session.runner.GetInstances().size(), 1u);
    EXPECT_EQ(session.runner.GetInstances().front()->layerIds[session.Index("1 Model")], layers[1]->GetId());
}

// A project that needs more memory than the host may take is refused naming what could not be
// held, here the effect's instance of a layer, and the instances made until then are set down
// under the same limit: never an abort. In a process of its own (a death test), under a limit of
// its address space; the sanitizer lane, whose shadow memory cannot fit under a limit, leaves out
// the suites named ...UnderLimits. The file holds far more layers than the limit lets the host make
// instances for (each holds some 600 KB of values and streams): the JSON library's own destruction
// of so long an array first sets aside a vector of its 20,000 elements, which the memory left cannot
// give, so that a document destroyed that way while the refusal unwinds ends the program.
class ProjectFileUnderLimits : public ProjectFileTest {
protected:
    ProjectFileUnderLimits() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    // In a death test's process: opens `file` under a limit of the address space, `headroom` bytes
    // above what is in use, sets the instances down under the same limit, writes on standard
    // error what the host said ("loaded" for nothing) and ends the process.
    [[noreturn]] static void LoadUnderLimit(const std::filesystem::path& file, size_t headroom)
    {
        std::string said = "loaded";
        auto session = std::make_unique<Session>();
        {
            const brimlow::test::AddressSpaceLimit limit(headroom);
            try {
                LoadProject(file, session->host, session->runner);
            } catch (const Error& error) {
                said = error.what();
            }
            session.reset();
        }
        std::cerr << said << "\n";
        std::_Exit(0);
    }
};

TEST_F(ProjectFileUnderLimits, AShortageOfMemoryNamesWhatCouldNotBeHeld)
{
    json layers = json::array();
    for (int i = 0; i < 20000; ++i)
        layers.push_back({{"name", fmt::format("S{}", i)}, {"type", "solid"}, {"effect", json::object()}});
    const std::filesystem::path file = Write("many.json", OneComposition(layers));
    EXPECT_EXIT(LoadUnderLimit(file, size_t{128} << 20), ::testing::ExitedWithCode(0),
        "^[^\n]*/many\\.json: compositions\\[0\\]\\.layers\\[[0-9]+\\]\\.effect: there is not enough memory to hold "
        "the effect's instance\n$");
}

// A custom value whose text holds more keys than the memory left lets the effect read is refused
// naming the parameter, in one line: the effect takes apart what it read of the text without
// allocating, and answers the shortage as the exception it caught, which the host takes for a
// shortage. The limit lets the host read the file (6 and 14 MB) but not the effect read the value:
// the JSON library's own destruction of its keys' array would first set aside a vector of their
// 320,000 elements, which the memory left cannot give.
TEST_F(ProjectFileUnderLimits, ACustomValueShortOfMemoryNamesTheParameter)
{
    const struct {
        const char* parameter;
        std::string (*key)(double position); // the text of a key
        std::string (*value)(const std::string& keys);
    } rows[] = {
        {"1 Color Ramp", [](double position) { return fmt::format("[{},0.25]", position); },
         [](const std::string& keys) { return R"({"interpolation":1,"type":0,"keys":[)" + keys + "]}"; }},
        {"1 Color Gradient",
         [](double position) { return fmt::format(R"([{},{{"color":[1.0,0.5,0.25],"type":1}}])", position); },
         [](const std::string& keys) { return R"({"keys":[)" + keys + "]}"; }},
    };
    for (const auto& row : rows) {
        constexpr int count = 320000;
        std::string keys = row.key(0.0);
        for (int i = 1; i < count; ++i)
            keys += "," + row.key(static_cast<double>(i) / count);
        json layer = {{"name", "Splats"}, {"type", "solid"},
                      {"effect", {{"parameters", {{row.parameter, row.value(keys)}}}}}};
        const std::filesystem::path file = Write("custom.json", OneComposition(json::array({layer})));
        EXPECT_EXIT(LoadUnderLimit(file, size_t{32} << 20), ::testing::ExitedWithCode(0),
            "^[^\n]*/custom\\.json: compositions\\[0\\]\\.layers\\[0\\]\\.effect\\.parameters\\." +
                std::string(row.parameter) + ": there is not enough memory to hold the parameter's value\n$")
            << row.parameter;
    }
}

} // namespace
