// libFuzzer target: the events file of `brimlow ui`, read whole before anything is done. A refusal
// must be the program's UsageError or the host's Error in one printable line, the host's line for a
// shortage of memory where the input planned one; every event read names a window and prints as
// its words, and a file read under a shortage reads as it does without.
#include "FuzzSupport.h"

#include "Command.h"
#include "EventsFile.h"

#include "BrimlowHost/Error.h"

#include <algorithm>
#include <optional>

namespace {

using brimlow::fuzz::Require;

void WriteSeeds()
{
    brimlow::fuzz::WriteSeed("events.txt", "# a drag on the ramp, then undo\n"
                                           "panel click 40 12\npanel drag 60 14 shift\npanel release 60 14\n"
                                           "panel undo\noverlay move 10 10\noverlay click 5 6 double cmd alt\n"
                                           "overlay leave\r\n");
}


} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeeds();
    return 0;
}

int brimlow::fuzz::TestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path file = ProcessFolder() / "events.txt";
    WriteFile(file, Text(data, size));
    const std::optional<std::vector<cli::EventLine>> events = ReadEventsOrRefusal(file);
    if (!events)
        return 0;
    for (const cli::EventLine& event : *events) {
        Require(event.window == "panel" || event.window == "overlay", "an event names no window");
        Require(IsPrintableLine(event.text), "an event does not print as one line: " + event.text);
    }
    if (ShortageMet()) {
        std::vector<cli::EventLine> again;
        Require(!ReadEventsFile(file, again, false), "a file read under a shortage of memory is refused without it");
        Require(again.size() == events->size() &&
                    std::equal(again.begin(), again.end(), events->begin(),
                               [](const auto& one, const auto& other) { return one.text == other.text; }),
                "a file read under a shortage of memory reads otherwise without it");
    }
    return 0;
}
