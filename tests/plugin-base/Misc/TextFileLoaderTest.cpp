/*
 * Checks that a loader filled by a registration function returns the registered text itself, not a
 * copy, and only for the exact path. A loaded file must stay readable once its loader is gone.
 */
#include "PluginBase/Misc/TextFileLoader.h"

#include "PluginBase/AE/Exception.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr std::string_view kScript = "var x = 1;\n"; // stands for embedded read-only data

void RegisterFixtures(qe::TextFileLoader& loader)
{
    loader.Register("Script/Old.js", "replaced");
    loader.Register("Script/Old.js", kScript);
    loader.Register("Script/Empty.js", {});
}

TEST(TextFileLoader, LoadsRegisteredFilesAsViewsOfTheirData)
{
    // Held in an optional so that reset() can destroy the loader while the files loaded from it
    // are still in use.
    std::optional<qe::TextFileLoader> loader(std::in_place, &RegisterFixtures);
    const qe::UniquePtr<qe::TextFileInfo> first = loader->Load("Script/Old.js");
    const qe::UniquePtr<qe::TextFileInfo> second = loader->Load("Script/Old.js");
    // Compares addresses, since a copy of the text would be equal but lie elsewhere.
    EXPECT_EQ(first->GetText().data(), kScript.data()) << "the later registration wins, unchanged";
    EXPECT_EQ(first->GetText().size(), kScript.size());
    EXPECT_EQ(second->GetText().data(), first->GetText().data());
    EXPECT_TRUE(loader->Load("Script/Empty.js")->GetText().empty());

    loader.reset();
    EXPECT_EQ(first->GetText(), kScript) << "a loaded file outlives its loader";
}

TEST(TextFileLoader, RefusesPathsNotRegisteredExactly)
{
    const qe::TextFileLoader loader(&RegisterFixtures);
    // Each path misses a registered one by letter case, a leading "./", a left-out folder, or by
    // being empty; none may be normalised into a match.
    for (const char* path : {"script/Old.js", "./Script/Old.js", "Script/Old.JS", "Old.js", ""}) {
        try {
            loader.Load(path);
            ADD_FAILURE() << path << " must not be found";
        } catch (const qe::Exception& e) {
            EXPECT_EQ(e.GetCode(), qe::kErrInternalStructDamaged);
            const std::string expected = fmt::format("Throw in function Load() with message \"Failed to open text "
                                                     "file \"{}\"\" and code PF_Err_INTERNAL_STRUCT_DAMAGED",
                                                     path);
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    }
}

} // namespace
