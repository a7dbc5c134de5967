// A render-state dump drawn again as `brimlow replay` draws it, with the effect linked into this
// process: the dump is read once, by the program, and the effect draws what was read and checked;
// a device that cannot be made for want of memory ends the replay with the program's line for a
// shortage.
#include "DumpReplay.h"
#include "LinkedEffect.h"
#include "StateDump.h"
#include "TorusProject.h"
#include "support/AddressSpaceLimit.h"
#include "support/NameSwaps.h"
#include "support/NoWaiting.h"
#include "support/ReplacedNew.h"
#include "support/TempFolder.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/files/ReadFile.h"

#include "PluginBase/DrawInfo.h"

#include "VulkanCore/AddressSpace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using namespace brimlow;

class DumpReplayTest : public ::testing::Test {
protected:
    // A dump of the torus project's frame, 128x72 pixels.
    std::filesystem::path WriteDump(const std::string& name, int width = 128, int height = 72) const
    {
        const std::string project = test::WriteProject(mDir / "torus.json", test::TorusProject());
        return mDir.Write(name, test::StateDump(project, width, height).dump(2));
    }

    test::TempFolder mDir{"brimlow-dump-replay"};
};

// The replay of `file` as the command makes it, from its read of the file: the size of the image
// drawn, or the failure.
std::string Replayed(const std::filesystem::path& file)
{
    try {
        const boundedjson::Document document = host::ReadJsonDocument(file);
        std::string drawn = "nothing drawn";
        cli::ReplayDump(test::LinkedEffectModule(), file, document.Root(), [&](const qe::ImageInfo& image) {
            drawn = std::to_string(image.mWidth) + "x" + std::to_string(image.mHeight);
        });
        return drawn;
    } catch (const std::exception& error) {
        return error.what();
    }
}

// Another user who may write the dump's folder swaps the dump, after the program has read it, for
// a named pipe that nobody writes (a second open would wait for ever) or for a link to another
// file (whatever it is, a second open would draw it, past the program's check of the dump): the
// dump is opened once, and what the program read is drawn.
TEST_F(DumpReplayTest, TheDumpIsOpenedOnceAndDrawnAsRead)
{
    const std::filesystem::path other = mDir.Write("other", "not a dump, nor anything the program checked");
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path& dump)> swap;
    } cases[] = {
        {"a named pipe", [](const std::filesystem::path& dump) { ASSERT_EQ(::mkfifo(dump.c_str(), 0600), 0); }},
        {"a link to another file",
         [&](const std::filesystem::path& dump) { std::filesystem::create_symlink(other, dump); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path dump = WriteDump("d.qes");
        using test::NameSwaps;
        // The program's read looks the name up once (and opens what it found through that look).
        const NameSwaps swaps("d.qes", [&](NameSwaps::Call call, int number) {
            if (call == NameSwaps::Call::Look && number == 1) {
                std::filesystem::remove(dump);
                c.swap(dump);
            }
        });
        const std::string said = test::AnsweredWithoutWaiting([&] {
            const std::string replayed = Replayed(dump);
            return replayed + ", looked up " + std::to_string(swaps.Count(NameSwaps::Call::Look)) + ", opened " +
                   std::to_string(swaps.Count(NameSwaps::Call::Open));
        });
        EXPECT_EQ(said, "128x72, looked up 1, opened 0");
        std::filesystem::remove(dump);
    }
}

// The effect's draw meets a shortage: here the image of a dump of 20000x20000 pixels (1.6 GB)
// cannot be had, while memory is left for anything under 1 GiB. The replay ends with the program's
// shortage line.
TEST_F(DumpReplayTest, AShortageInTheDrawIsNamedAsOne)
{
    const std::filesystem::path dump = WriteDump("d.qes", 20000, 20000);
    const test::AllocationsFailFrom shortage(size_t{1} << 30);
    EXPECT_EQ(Replayed(dump), dump.string() + ": there is not enough memory to draw it again");
}

// Tests that cap the address space: the sanitizer lane, whose shadow memory cannot fit under a cap,
// leaves out the suites named ...UnderLimits.
using DumpReplayUnderLimits = DumpReplayTest;

// A dump read leaves less room under the address-space limit than the GPU stand-in's device needs
// (here the limit itself leaves 64 MiB less): the stand-in's line says so, naming the limit, the
// effect fails as it does without a device, and the replay ends with the program's shortage line.
// In a process of its own, under the limit.
TEST_F(DumpReplayUnderLimits, ADeviceThatCannotBeMadeForWantOfMemoryIsAShortage)
{
    const std::filesystem::path dump = WriteDump("d.qes");
    const std::string shortage = dump.string() + ": there is not enough memory to draw it again";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const boundedjson::Document document = host::ReadJsonDocument(dump);
            std::string said = "drawn";
            {
                const test::AddressSpaceLimit limit(vkcore::DeviceAddressSpace() - (uint64_t{64} << 20));
                try {
                    cli::ReplayDump(test::LinkedEffectModule(), dump, document.Root(), [](const qe::ImageInfo&) {});
                } catch (const host::OutOfMemory& error) {
                    said = error.what() == shortage ? "the shortage line" : error.what();
                } catch (const std::exception& error) {
                    said = error.what();
                }
            }
            std::fprintf(stderr, "%s\n", said.c_str());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^(Metal|DXGI) stand-in: The Vulkan device needs [0-9]+ KiB of address space for its driver's [0-9]+ "
        "threads and memory, more than the [0-9]+ KiB that the address space limit \\(ulimit -v [0-9]+\\) "
        "leaves\nthe shortage line\n$");
}

} // namespace
