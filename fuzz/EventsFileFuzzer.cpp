// libFuzzer target: the events file of `brimlow ui`, read whole before anything is done. A refusal
// must be the program's UsageError or the host's Error in one printable line; every event read
// names a window and prints as its words.
#include "FuzzSupport.h"

#include "Command.h"
#include "EventsFile.h"

#include "BrimlowHost/Error.h"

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path file = brimlow::fuzz::ProcessFolder() / "events.txt";
    brimlow::fuzz::WriteFile(file, brimlow::fuzz::Text(data, size));
    std::string refusal;
    try {
        for (const brimlow::cli::EventLine& event : brimlow::cli::ReadEvents(file)) {
            Require(event.window == "panel" || event.window == "overlay", "an event names no window");
            Require(brimlow::fuzz::IsPrintableLine(event.text), "an event does not print as one line: " + event.text);
        }
        return 0;
    } catch (const brimlow::cli::UsageError& error) {
        refusal = error.what();
    } catch (const brimlow::host::Error& error) {
        refusal = error.what();
    }
    Require(brimlow::fuzz::IsPrintableLine(refusal), "a refusal is not one printable line: " + refusal);
    return 0;
}
