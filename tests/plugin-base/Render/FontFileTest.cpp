// The file of a system font, opened once as each flavour's platform opens a file that another user
// may have put something else at, and read whole from that one open.

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Render/Font.h"
#include "support/AnotherUsersFile.h"
#include "support/NameSwaps.h"
#include "support/NoWaiting.h"
#include "support/PlantedTargets.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace brimlow::test;

// What reading the font file comes to: "read BYTES", or the failure's message.
std::string ReadOutcome(const std::function<std::vector<char>()>& read)
{
    try {
        const std::vector<char> bytes = read();
        return "read " + std::string(bytes.begin(), bytes.end());
    } catch (const qe::Exception& failure) {
        return failure.GetMessageText();
    }
}

// In a folder that other users may write, a font file is read only where it is a plain file reached
// under the rule for links: another user's link (at the name or in place of a folder), any named
// pipe, even one that nobody writes, and a file's second name are refused at once with the lookup's
// failure; the user's own links and root's lead to the file they name, and a plain file of one name
// is read whole, whoever's it is.
TEST(FontFile, OnlyAPlainFileReachedUnderTheRuleForLinksIsRead)
{
    if (const std::string why = SharedFolder::WhyNot(); !why.empty())
        GTEST_SKIP() << why;
    SharedFolder shared;
    std::vector<PlantedTarget> planted = shared.Plant();
    ASSERT_EQ(::mkfifo((shared / "unwritten-pipe.txt").c_str(), 0666), 0);
    ASSERT_TRUE(GiveToAnotherUser(shared / "unwritten-pipe.txt", 0666));
    planted.push_back({"another user's named pipe that nobody writes", "unwritten-pipe.txt", false, true,
                       "unwritten-pipe.txt"});
    for (const PlantedTarget& target : planted) {
        SCOPED_TRACE(target.what);
        const auto read = [&] {
            return ReadOutcome([&] { return qe::render::ReadFontFile((shared / target.target).string(), "Face"); });
        };
        const uid_t other = kAnotherUser;
        const std::string said = target.byAnotherUser
                                     ? AnsweredWithoutWaitingAs({other, other, {other}}, kWritersUmask, read)
                                     : AnsweredWithoutWaiting(read);
        const bool pipe = target.reached.ends_with("pipe.txt");
        // A second name in this folder, which other users may write, may be another user's.
        const bool secondName = target.target == "hard.txt";
        EXPECT_EQ(said, target.refused || pipe || secondName ? "Failed to find the file of the system font \"Face\""
                                               : "read " + shared.Read(target.reached));
    }
    EXPECT_EQ(shared.Amiss(), std::vector<std::string>{});
}

// A font file is read whole: one larger than the bound, which another user may put where fonts are
// found at no cost (a sparse file takes no room on the disk), is refused before anything is read of
// it, naming the bound; one within it is read whole.
TEST(FontFile, AFileLargerThanTheBoundIsRefusedBeforeItIsRead)
{
    const TempFolder folder("brimlow-fonts");
    const fs::path font = folder.Path() / "sized.ttf";
    const auto read = [&](off_t size) -> std::string {
        const int file = ::open(font.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_EQ(::ftruncate(file, size), 0);
        ::close(file);
        try {
            return "read " + std::to_string(qe::render::ReadFontFile(font.string(), "Face").size()) + " bytes";
        } catch (const qe::Exception& failure) {
            return failure.GetMessageText();
        }
    };
    EXPECT_EQ(read(qe::render::kMostFontFileBytes + 1),
              "Failed to read the file \"" + font.string() +
                  "\" of font \"Face\": it is larger than 256 MiB, more than any font file");
    EXPECT_EQ(read(4096), "read 4096 bytes");
}

#if BRIMLOW_FLAVOUR_DX12

// The dx12 lookup finds "Courier New" in the stand-in's fonts folder. Another user who may write that
// folder swaps the font's name, right after each look at it and before each open of it, for a link of
// theirs to a file of root's or for a named pipe that nobody writes: the font read is still the one
// the lookup found, and the run neither reads the file of root's nor waits.
TEST(FontFile, ASwapAfterALookAtTheFontsNameLeadsTheReadNowhereElse)
{
    if (const std::string why = SharedFolder::WhyNot(); !why.empty())
        GTEST_SKIP() << why;
    const struct {
        const char* what;
        std::function<void(const fs::path& font, const fs::path& victim)> plant;
    } cases[] = {
        {"another user's link to a file of root's",
         [](const fs::path& font, const fs::path& victim) {
             fs::create_symlink(victim, font);
             ASSERT_EQ(::lchown(font.c_str(), kAnotherUser, kAnotherUser), 0);
         }},
        {"another user's named pipe that nobody writes",
         [](const fs::path& font, const fs::path&) {
             ASSERT_EQ(::mkfifo(font.c_str(), 0666), 0);
             ASSERT_EQ(::lchown(font.c_str(), kAnotherUser, kAnotherUser), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder root("brimlow-fonts");
        const fs::path victim = root.Write("victim.ttf", "root's own");
        ::chmod(victim.c_str(), 0600);
        const ScopedEnvironment standIns("BRIMLOW_WIN32_ROOT", root.Path().c_str());
        const std::string said = AnsweredWithoutWaiting([&] {
            const std::string found = qe::render::FindSystemFontFile("Courier New", 20); // the fonts presented
            std::ifstream presented(fs::read_symlink(found), std::ios::binary);
            const std::string font{std::istreambuf_iterator<char>(presented), std::istreambuf_iterator<char>()};
            const fs::path name = found; // in the fonts folder as the stand-in holds it, wherever that is
            const NameSwaps swaps(name.filename(), [&](NameSwaps::Call, int) {
                fs::remove(name);
                c.plant(name, victim);
            });
            const std::string answer = ReadOutcome([] {
                return qe::render::ReadFontFile(qe::render::FindSystemFontFile("Courier New", 20), "Courier New");
            });
            return (answer == "read " + font ? std::string("the font") : answer) +
                   (swaps.Count(NameSwaps::Call::Look) > 0 ? "" : ", never looked at by its name");
        });
        EXPECT_EQ(said, "the font");
    }
}

#endif

} // namespace
