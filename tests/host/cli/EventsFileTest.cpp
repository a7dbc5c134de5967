// The events file of `brimlow ui` read where memory runs out.
#include "Command.h"
#include "EventsFile.h"

#include "support/ReplacedNew.h"
#include "support/TempFolder.h"

#include "BrimlowHost/Error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using brimlow::cli::EventLine;
using brimlow::cli::ReadEvents;

std::vector<std::string> Texts(const std::vector<EventLine>& events)
{
    std::vector<std::string> texts;
    for (const EventLine& event : events)
        texts.push_back(event.text);
    return texts;
}

// Whichever allocation of the reading is refused, the file reads as it does with memory, or is
// refused as the host refuses a file it has no memory for; never as a line that is no event. The
// numbers are written longer than a short text holds, so that each word takes memory of its own.
TEST(EventsFile, AShortageAtAnyAllocationIsRefusedAsAShortage)
{
    const brimlow::test::TempFolder folder("brimlow-events-test");
    const std::filesystem::path file =
        folder.Write("events.txt", "panel click 0000000000000000079 0000000000000000160 double\noverlay leave\n");
    std::vector<EventLine> read;
    size_t needed = 0;
    {
        const brimlow::test::CountedAllocations allocations;
        read = ReadEvents(file);
        needed = allocations.Count();
    }
    ASSERT_EQ(Texts(read), (std::vector<std::string>{"panel click 79 160 double", "overlay leave"}));
    for (size_t granted = 0; granted < needed; ++granted) {
        SCOPED_TRACE(granted);
        std::vector<EventLine> events;
        try {
            const brimlow::test::AllocationsFailAfter shortage(granted, 1);
            events = ReadEvents(file);
        } catch (const brimlow::host::Error& error) {
            EXPECT_EQ(error.what(),
                      file.string() + ": cannot be read: there is not enough memory to hold what it holds");
            continue;
        } catch (const brimlow::cli::UsageError& error) {
            ADD_FAILURE() << "refused as: " << error.what();
            continue;
        }
        EXPECT_EQ(Texts(events), Texts(read));
    }
}

} // namespace
