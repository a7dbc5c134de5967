#include "FuzzSupport.h"

#include "SplatPlyWriter.h"
#include "support/TempFolder.h"

#include "BrimlowHost/Host.h"
#include "VulkanCore/Device.h"
#include "ae/Effect.h"

#include <utf8.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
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
    static const bool rooted = [] {
        const std::filesystem::path standIns = folder.Path() / "standins";
        std::filesystem::create_directories(standIns);
        ::setenv("BRIMLOW_STANDIN_ROOT", standIns.c_str(), 1);
        ::unsetenv("BRIMLOW_FOUNDATION_ROOT");
        ::unsetenv("BRIMLOW_WIN32_ROOT");
        return true;
    }();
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
    Require(static_cast<bool>(out.flush()), "the fuzzer's own file could not be written");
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
    if (WantsSeeds())
        WriteFile(std::filesystem::path(std::getenv("BRIMLOW_FUZZ_SEEDS")) / name, bytes);
}

bool IsPrintableLine(std::string_view text)
{
    if (!utf8::is_valid(text.begin(), text.end()))
        return false;
    for (auto at = text.begin(); at != text.end();) {
        const uint32_t code = utf8::next(at, text.end());
        if (code < 0x20 || (code >= 0x7f && code < 0xa0))
            return false;
    }
    return true;
}

const host::EffectModule& LinkedEffect()
{
    // The effect's global setup takes the process's one GPU device, which lives while anything
    // holds it: held for the whole run, it is made once rather than by every input's session.
    static const std::shared_ptr<vkcore::Device> device = vkcore::Device::Shared();
    static const host::EffectModule effect(
        &PluginDataEntryFunction, &EffectMain,
        host::ReadRegistrationData(std::filesystem::path(BRIMLOW_FLAVOUR_DIR) / "lib" / "Brimlow.json"));
    return effect;
}

cli::EffectSession& ClearedSession()
{
    static cli::EffectSession session(LinkedEffect(), ImporterLibrary());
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
