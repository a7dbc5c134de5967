// The "Copy", "Paste" and "Reset" buttons of a model group, through the system clipboard, and the
// file-path parameter that a pasted model path sets.
#include "EffectInHost.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

namespace {

using brimlow::test::EffectInHost;
namespace host = brimlow::host;

// These tests press a model group's buttons in the host and check the outcome in the parameter
// values, the clipboard file and the project's item count. The fixture reads that file whole, so
// two copies can be compared as text, and rewrites the text inside it, so a paste can carry a path
// that no copy produced. A test has to press Copy before it edits the clipboard, since the edit
// works on what the copy left there.
class ModelGroupClipboardTest : public EffectInHost {
protected:
    // The stand-in keeps the clipboard as a file under the test's own folder.
    std::filesystem::path ClipboardFile() const
    {
        return mFolder.Path() / "standins" / "foundation" / "Pasteboards" / "com.apple.pasteboard.clipboard.json";
    }

    std::string ReadClipboard()
    {
        std::ifstream stream(ClipboardFile());
        std::stringstream text;
        text << stream.rdbuf();
        return text.str();
    }

    // The stand-in stores the text as hexadecimal bytes.
    void ReplaceInClipboard(const std::string& from, const std::string& to)
    {
        // The hex digits run from the end of this key to the next quote. No hex digit is a quote,
        // so the first one found closes the value.
        const std::string key = "\"public.utf8-plain-text\":\"";
        std::string file = ReadClipboard();
        const size_t begin = file.find(key) + key.size();
        const size_t end = file.find('"', begin);
        std::string text;
        // Two digits make one byte, so "2f" becomes a slash. The bound i + 1 < end keeps both
        // digits of a pair inside the value.
        for (size_t i = begin; i + 1 < end; i += 2)
            text += static_cast<char>(std::stoi(file.substr(i, 2), nullptr, 16));
        const size_t at = text.find(from);
        // A fatal assertion leaves only this function: the clipboard file stays as it was and the
        // calling test runs on.
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, from.size(), to);
        std::string hex;
        // As unsigned char each byte is 0 to 255 and gives exactly two digits: 0x0A becomes "0a",
        // 0xC3 becomes "c3".
        for (const unsigned char c : text)
            hex += fmt::format("{:02x}", c);
        // The new value may differ in length: "second.ply" is one byte longer than "first.ply",
        // which adds two digits. The JSON around it is kept.
        file.replace(begin, end - begin, hex);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the next button press reads it.
        std::ofstream(ClipboardFile()) << file;
    }

    // Returns a reference into the parameter itself, so the same call sets a value before a press
    // and reads it afterwards.
    double& Scale(int model) { return Value(std::to_string(model) + " Transform Scale").u.fs_d.value; }

    size_t ItemCount() { return mHost.GetProject().GetItems().size(); }
};

TEST_F(ModelGroupClipboardTest, APastedGroupTakesTheCopiedValuesAndResetRestoresTheDefaults)
{
    // Taken before anything touches group 7, so that Reset is compared with the group's own
    // default.
    const double initial = Scale(7);
    host::Layer& layer = ImportLayer(WriteModel("line.ply", 10));
    ChooseModel(3, &layer);
    Scale(3) = 250.0;
    Value("3 Show Pivot").u.bd.value = 1;
    ASSERT_EQ(Press("Copy", 3).error, PF_Err_NONE);
    // Kept now because the second Copy overwrites the clipboard.
    const std::string fromGroup3 = ReadClipboard();

    // A copy reads as a copy of model 1 with the same values.
    ChooseModel(1, &layer);
    Scale(1) = 250.0;
    Value("1 Show Pivot").u.bd.value = 1;
    ASSERT_EQ(Press("Copy", 1).error, PF_Err_NONE);
    // Groups 1 and 3 hold the same layer, scale and pivot switch, so equal files show that the
    // number of the copied group leaves no trace.
    EXPECT_EQ(ReadClipboard(), fromGroup3);

    const size_t items = ItemCount();
    const host::CallResult paste = Press("Paste", 7);
    ASSERT_EQ(paste.error, PF_Err_NONE) << paste.message;
    // The pasted value has been through the clipboard's text, so its tolerance is wider than the
    // 1e-9 used for group 3.
    EXPECT_NEAR(Scale(7), 250.0, 1e-4);
    EXPECT_EQ(Value("7 Show Pivot").u.bd.value, 1);
    EXPECT_EQ(ChosenLayer(7), layer.GetId()); // the file's layer is chosen, nothing imported
    EXPECT_EQ(ItemCount(), items);
    EXPECT_NEAR(Scale(3), 250.0, 1e-9); // the source group is untouched

    const host::CallResult reset = Press("Reset", 7);
    ASSERT_EQ(reset.error, PF_Err_NONE) << reset.message;
    EXPECT_NEAR(Scale(7), initial, 1e-9);
    EXPECT_EQ(Value("7 Show Pivot").u.bd.value, 0);
    EXPECT_EQ(ChosenLayer(7), 0);
    const std::vector<std::string> log = Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "undo group \"Reset Values\" started"), log.end());
}

TEST_F(ModelGroupClipboardTest, PastingWithAnEmptyClipboardChangesNothing)
{
    Scale(2) = 180.0;
    const host::CallResult result = Press("Paste", 2);
    // The failure is reported through the message alone; the call itself succeeds.
    EXPECT_EQ(result.error, PF_Err_NONE);
    EXPECT_EQ(result.message, "Failed to get a text from the clipboard");
    EXPECT_FALSE(result.messageIsError) << "a message, not an error";
    EXPECT_EQ(Scale(2), 180.0);
}

TEST_F(ModelGroupClipboardTest, APastedPathNotInTheProjectIsImportedOnce)
{
    const auto first = WriteModel("first.ply", 10);
    const auto second = WriteModel("second.ply", 20);
    // Only the first file becomes a layer here; the second exists on disk but not in the project.
    ChooseModel(1, &ImportLayer(first));
    ASSERT_EQ(Press("Copy", 1).error, PF_Err_NONE);
    ReplaceInClipboard(first.string(), second.string());

    const size_t items = ItemCount();
    ASSERT_EQ(Press("Paste", 2).error, PF_Err_NONE);
    const AEGP_LayerIDVal chosen = ChosenLayer(2);
    ASSERT_NE(chosen, 0);
    host::Layer* layer = mComp->FindLayer(chosen);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->GetSource(), nullptr);
    EXPECT_EQ(layer->GetSource()->GetFootage()->GetPath(), second.string());
    // The imported layer has its video switched off, so it serves as the group's source without
    // showing in the composition itself.
    EXPECT_EQ(layer->GetFlags() & AEGP_LayerFlag_VIDEO_ACTIVE, 0);
    EXPECT_EQ(mComp->GetLayerIndex(*layer), mComp->GetLayerIndex(*mEffectLayer) + 1);
    // The footage lies in the root-level folder "Brimlow Models".
    const host::Item* folder = layer->GetSource()->GetParent();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->GetName(), "Brimlow Models");
    EXPECT_EQ(folder->GetParent(), &mHost.GetProject().GetRootFolder());
    EXPECT_EQ(ItemCount(), items + 2); // the folder and the footage

    // Pasting the same path into another group has to find the layer made by the first paste: same
    // layer ID, no new item.
    ASSERT_EQ(Press("Paste", 3).error, PF_Err_NONE);
    EXPECT_EQ(ChosenLayer(3), chosen);
    EXPECT_EQ(ItemCount(), items + 2);
}

} // namespace
