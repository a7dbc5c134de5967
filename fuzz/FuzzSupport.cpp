/*
 * Carries one libFuzzer input from the entry point to the fuzzer's own test, and gives that test
 * what it needs to judge a reader. The entry plans the input's memory shortage first, then passes
 * the remaining bytes on; a refusal met under a shortage is checked by reading again without it,
 * and a failed check aborts. The folder, the linked effect, the session and the model file are
 * function statics, built on first use and shared by later inputs. The first call for the folder
 * also sets the environment, so it has to come before anything that reads those variables.
 */
#include "FuzzSupport.h"

#include "Command.h"
#include "SplatPlyWriter.h"
#include "support/TempFolder.h"

#include "BrimlowHost/Host.h"
#include "VulkanCore/Device.h"
#include "ae/Effect.h"

#include <utf8.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

extern "C" PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                             PF_LayerDef* output, void* extra);
extern "C" PF_Err PluginDataEntryFunction(PF_PluginDataPtr inPtr, PF_PluginDataCB callback);

namespace brimlow::fuzz {

void Require(bool condition, std::string_view broken)
{
    if (condition)
        return;
    // A string_view need not end in a null, so its length is passed as the precision.
    std::fprintf(stderr, "fuzzer: a promise is broken: %.*s\n", static_cast<int>(broken.size()), broken.data());
    std::abort();
}

const std::filesystem::path& ProcessFolder()
{
    // In memory where the system has a shared memory folder: the readers end each write they
    // make with fsync, which on a disk would cost more than the whole read.
    static const test::TempFolder folder("brimlow-fuzz", ::access("/dev/shm", W_OK | X_OK) == 0
                                                             ? std::filesystem::path("/dev/shm")
                                                             : std::filesystem::temp_directory_path());
    // Runs once, after the folder exists and before its path is first handed out, so whoever got a
    // path from here finds the variables set. Values inherited from the shell are replaced or
    // dropped.
    static const bool rooted = [] {
        const std::filesystem::path standIns = folder.Path() / "standins";
        std::filesystem::create_directories(standIns);
        ::setenv("BRIMLOW_STANDIN_ROOT", standIns.c_str(), 1);
        ::unsetenv("BRIMLOW_FOUNDATION_ROOT");
        ::unsetenv("BRIMLOW_WIN32_ROOT");
        return true;
    }();
    // The flag exists only for its initialiser; the cast keeps it from being reported as unused.
    static_cast<void>(rooted);
    return folder.Path();
}

std::filesystem::path StandInRoot(const std::string& standIn)
{
    return ProcessFolder() / "standins" / standIn;
}

void WriteFile(const std::filesystem::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out a failure of the buffered write, which the stream's destructor
    // would swallow. A file that did not open fails here too, as the stream is already in a failed
    // state.
    Require(static_cast<bool>(out.flush()), "the fuzzer's own file could not be written");
}

std::string Contents(const std::filesystem::path& file)
{
    std::ostringstream bytes;
    bytes << std::ifstream(file, std::ios::binary).rdbuf();
    return bytes.str();
}

std::string_view Text(const uint8_t* data, size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

bool WantsSeeds()
{
    const char* folder = std::getenv("BRIMLOW_FUZZ_SEEDS");
    return folder != nullptr && *folder != '\0';
}

void WriteSeed(const std::string& name, std::string_view bytes)
{
    // Has to come before the path below, which cannot be built from the null that getenv gives for
    // an unset variable.
    if (!WantsSeeds())
        return;
    const std::filesystem::path folder(std::getenv("BRIMLOW_FUZZ_SEEDS"));
    WriteFile(folder / name, bytes);
    // Shortages early and late in the reader, which the fuzzer moves.
    WriteFile(folder / (name + ".shortage"), std::string(bytes) + ShortageTrailer(16));
    WriteFile(folder / (name + ".refusal"), std::string(bytes) + ShortageTrailer(256, 1));
}

bool IsPrintableLine(std::string_view text)
{
    // Checked first because utf8::next throws on malformed text.
    if (!utf8::is_valid(text.begin(), text.end()))
        return false;
    // Tests decoded code points, not bytes: U+00C9 is stored as c3 89 and passes as 0xc9, though
    // its second byte alone would fall in the refused range 0x7f to 0x9f. A line feed (0x0a) is
    // refused, which is what makes the text one line; empty text passes.
    for (auto at = text.begin(); at != text.end();) {
        const uint32_t code = utf8::next(at, text.end());
        if (code < 0x20 || (code >= 0x7f && code < 0xa0))
            return false;
    }
    return true;
}

std::optional<std::string> ReadEventsFile(const std::filesystem::path& file, std::vector<cli::EventLine>& events,
                                          bool counted)
{
    try {
        // A UsageError that HostRefusal lets through ends the counted call as it unwinds, so its
        // text is copied below outside that call.
        return HostRefusal([&] { events = cli::ReadEvents(file); }, counted);
    } catch (const cli::UsageError& error) {
        return error.what();
    }
}

std::optional<std::vector<cli::EventLine>> ReadEventsOrRefusal(const std::filesystem::path& file)
{
    std::vector<cli::EventLine> events;
    const std::optional<std::string> refusal = ReadEventsFile(file, events, true);
    if (!refusal)
        return events;
    // The second read fills a vector of its own and is not counted. It runs only if
    // RequireOwnRefusal needs it, so the file must still hold the same bytes then.
    RequireHostRefusal(*refusal, [&file] {
        std::vector<cli::EventLine> again;
        return ReadEventsFile(file, again, false);
    });
    return std::nullopt;
}

void RequireOwnRefusal(const std::string& refusal, const ReadAgain& again)
{
    if (!ShortageMet())
        return;
    // Has to stay in scope until the second read is done.
    const WithoutShortage without;
    // An empty optional never equals a string, so an input that reads well without the shortage
    // fails here just as one refused with another text does.
    Require(again() == refusal, "a shortage of memory is refused as: " + refusal);
}

void RequireShortage()
{
    Require(ShortageMet(), "a reader asks for more memory than there is");
}

void RequireHostRefusal(const std::string& refusal, const ReadAgain& again)
{
    Require(IsPrintableLine(refusal), "a refusal is not one printable line: " + refusal);
    // The phrase may stand anywhere in the message; a refusal that holds it is not read again.
    if (refusal.find("there is not enough memory") == std::string::npos)
        RequireOwnRefusal(refusal, again);
}

namespace {

// The effect's failed answers to event calls, kept without allocating: the calls are the reader's,
// whose allocations the input's shortage may refuse.
struct EventFailures {
    static constexpr size_t kKept = 8;
    struct Failure {
        PF_Err error;
        char message[PF_MAX_RETURN_MSG_LEN + 1];
    };
    Failure kept[kKept];
    // Counts failures past the array's end as well, so it can exceed kKept.
    size_t count = 0;
};

EventFailures gEventFailures;

// The effect's entry point, its failed answers to events kept.
PF_Err AnsweringMain(PF_Cmd cmd, PF_InData* inData, PF_OutData* outData, PF_ParamDef* params[], PF_LayerDef* output,
                     void* extra)
{
    const PF_Err error = EffectMain(cmd, inData, outData, params, output, extra);
    if (cmd == PF_Cmd_EVENT && error != PF_Err_NONE) {
        if (gEventFailures.count < EventFailures::kKept) {
            EventFailures::Failure& failure = gEventFailures.kept[gEventFailures.count];
            failure.error = error;
            // Bounded, so a message that fills its buffer without a terminator is not read past;
            // the kept copy has one byte more for its own.
            const size_t length = ::strnlen(outData->return_msg, PF_MAX_RETURN_MSG_LEN);
            std::memcpy(failure.message, outData->return_msg, length);
            failure.message[length] = '\0';
        }
        ++gEventFailures.count;
    }
    return error;
}

} // namespace

std::vector<host::CallResult> TakeEventFailures()
{
    // With 11 failures counted, 8 are returned. This allocates, unlike the recording, so it
    // belongs outside a reader's call.
    std::vector<host::CallResult> failures(std::min(gEventFailures.count, EventFailures::kKept));
    for (size_t index = 0; index < failures.size(); ++index) {
        failures[index].error = gEventFailures.kept[index].error;
        failures[index].message = gEventFailures.kept[index].message;
    }
    // Resetting the count is enough: later failures overwrite the slots from the first on.
    gEventFailures.count = 0;
    return failures;
}

const host::EffectModule& LinkedEffect()
{
    // The effect's global setup takes the process's one GPU device, which lives while anything
    // holds it: held for the whole run, it is made once rather than by every input's session.
    static const std::shared_ptr<vkcore::Device> device = vkcore::Device::Shared();
    // Built after the device and so destroyed before it, since statics go in reverse order.
    static const host::EffectModule effect(
        &PluginDataEntryFunction, &AnsweringMain,
        host::ReadRegistrationData(std::filesystem::path(BRIMLOW_FLAVOUR_DIR) / "lib" / "Brimlow.json"));
    return effect;
}

cli::EffectSession& ClearedSession()
{
    // LinkedEffect() finishes its statics before the session is built, so they outlive it.
    static cli::EffectSession session(LinkedEffect(), ImporterLibrary());
    // The list is fetched anew on each pass because removing an instance changes it.
    while (!session.runner.GetInstances().empty())
        session.runner.RemoveInstance(*session.runner.GetInstances().front());
    session.host.NewProject();
    return session;
}

std::filesystem::path ImporterLibrary()
{
    return std::filesystem::path(BRIMLOW_FLAVOUR_DIR) / "lib" / "Quillary.so";
}

const std::filesystem::path& ModelFile()
{
    // Written once, at the first call; a test that changed the file would change it for later
    // inputs too.
    static const std::filesystem::path file = [] {
        // Two splats at the origin: export records of zeros, whose skip words keep them.
        const std::vector<std::byte> records(2 * kExportRecordSize);
        const std::filesystem::path path = ProcessFolder() / "model.ply";
        WriteSplatPly(path, records, 0);
        return path;
    }();
    return file;
}

} // namespace brimlow::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Gives the length of the reader's part at the front of the input; without a trailer that is
    // the whole size, and libFuzzer's own block is passed on uncopied.
    const size_t kept = brimlow::fuzz::PlanShortage(data, size);
    if (kept == size)
        return brimlow::fuzz::TestOneInput(data, size);
    // A block of the reader's part alone, so that reading past it is caught.
    const std::vector<uint8_t> part(data, data + kept);
    // When nothing is kept, the pointer may be null and the size is 0.
    return brimlow::fuzz::TestOneInput(part.data(), part.size());
}
