#pragma once

// What the fuzzers share: the check of a promise, the process's own folder (where the OS stand-ins
// keep their files too), the starting corpus that a run asks a fuzzer to write, and the shortage of
// memory an input plans for its reader (Shortage.h).

#include "EffectSession.h"
#include "EventsFile.h"
#include "Shortage.h"

#include "BrimlowHost/Error.h"

#include "BrimlowHost/modules/EffectModule.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow::fuzz {

// The fuzzer's test of one input, which each fuzzer defines: libFuzzer's entry (FuzzSupport.cpp)
// cuts the input's shortage trailer off (Shortage.h) and hands it the rest, in a block of its size.
int TestOneInput(const uint8_t* data, size_t size);

// Ends the process with `broken` on standard error when the condition does not hold: the reader
// broke a promise, and libFuzzer keeps the input as a finding.
void Require(bool condition, std::string_view broken);

// A folder of this process's own, removed when the process ends. The OS stand-ins of both flavours
// keep their stores below it (BRIMLOW_STANDIN_ROOT), so that the fuzzer never reads or writes a
// user's, and fuzzers running at once share none.
const std::filesystem::path& ProcessFolder();
// The root of one OS stand-in below it: "foundation" or "win32".
std::filesystem::path StandInRoot(const std::string& standIn);

// Writes `bytes` to the file, replacing it.
void WriteFile(const std::filesystem::path& file, std::string_view bytes);
// The bytes of the file; none when it cannot be read.
std::string Contents(const std::filesystem::path& file);
// The input's bytes as text.
std::string_view Text(const uint8_t* data, size_t size);

// Whether the run asked for the starting corpus (scripts/fuzz.sh sets BRIMLOW_FUZZ_SEEDS to its
// folder); WriteSeed adds one file to it, and beside it the same input with shortages planned.
bool WantsSeeds();
void WriteSeed(const std::string& name, std::string_view bytes);

// Whether a message is one line as a user reads it: UTF-8 without control characters (C0, DEL, C1),
// which the program escapes in what it quotes from a file.
bool IsPrintableLine(std::string_view text);

// Runs a reader of the host's, as a ReaderCall when `counted`: its refusal as the program prints it,
// the host's Error or, for a std::bad_alloc that leaves a counted call, the line the command line
// prints for it (CommandLine.cpp); nothing when it read.
template <class Read>
std::optional<std::string> HostRefusal(Read read, bool counted = true)
{
    try {
        std::optional<ReaderCall> call;
        if (counted)
            call.emplace();
        read();
    } catch (const host::Error& error) {
        return error.what();
    } catch (const std::bad_alloc&) {
        if (!counted)
            throw;
        return "there is not enough memory to carry the command out";
    }
    return std::nullopt;
}

// Reads an events file of `brimlow ui` (cli::ReadEvents), under the input's shortage when `counted`:
// the refusal as the program prints it (a UsageError's text, or HostRefusal's), or nothing when it
// reads.
std::optional<std::string> ReadEventsFile(const std::filesystem::path& file, std::vector<cli::EventLine>& events,
                                          bool counted);
// The events of the file read under the input's shortage, or nothing when the file is refused as
// the host promises (RequireHostRefusal).
std::optional<std::vector<cli::EventLine>> ReadEventsOrRefusal(const std::filesystem::path& file);

// The refusal of the reader's call made again, without the input's shortage: its text, or nothing
// when it reads.
using ReadAgain = std::function<std::optional<std::string>()>;

// Requires of a refusal of the reader's own kind (not a shortage's) made where the input's shortage
// of memory was met that the reader refuses the input so without a shortage (`again`): a shortage
// it takes in its stride changes nothing, and one it meets leaves as a std::bad_alloc.
void RequireOwnRefusal(const std::string& refusal, const ReadAgain& again);
// Requires of a std::bad_alloc that left a reader that the input's shortage was met.
void RequireShortage();

// Requires of a host reader's refusal what the host promises: one printable line; where the input's
// shortage was met, the host's line for it (docs/host.md: "... there is not enough memory ..."), or
// the refusal made without a shortage.
void RequireHostRefusal(const std::string& refusal, const ReadAgain& again);

// The effect linked into the fuzzer, as the program links it for the commands that run it in
// process, with the registration data the build wrote beside its library; and the importer's
// library, which the host loads (build/<flavour>/lib).
const host::EffectModule& LinkedEffect();
// The linked effect's first few failed answers to the host's custom-UI events (PF_Cmd_EVENT) since
// the last call: each one's error and message.
std::vector<host::CallResult> TakeEventFailures();
std::filesystem::path ImporterLibrary();

// The effect set up once for the whole run (global and parameter setup) in the process's one host,
// with the importer loaded, as the program's commands make it (cli::EffectSession); every call
// hands it back with an empty project and no effect instance, so that each input starts from
// what a command starts from, without paying for the setup again.
cli::EffectSession& ClearedSession();

// A small model file in ProcessFolder(), written by the effect's own writer: "model.ply".
const std::filesystem::path& ModelFile();

} // namespace brimlow::fuzz
