#pragma once

#include "BrimlowHost/files/ReadFile.h"
#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/render/EffectRunner.h"
#include "BrimlowHost/Host.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace brimlow::cli {

// Which effect instance of a project a command works on: the one on the layer of that name in
// the composition of that name; an empty name matches any.
struct InstanceChoice {
    std::string comp;
    std::string layer;
};

// Throws std::bad_alloc where a call failed for want of memory (CallResult::IsShortOfMemory), the
// effect's or the host's: the command then ends with the program's one line for a shortage
// (CommandLine.h) rather than the effect's answer, which names no file and may quote the library's
// exception.
void PassOnShortage(const host::CallResult& result);

// Throws host::Error "the effect's STEP failed with error N: MESSAGE" when the setup call failed,
// std::bad_alloc where it failed for want of memory (PassOnShortage).
void RequireSetUpStep(const char* step, const host::CallResult& result);

// Sends global setup, and keeps what the effect says at the runner's global setdown for the end of
// the command (SetdownMessages.h). Throws host::Error when it failed.
void SetUpGlobally(host::EffectRunner& runner);

// Sets the effect up as a host loads it: global setup (SetUpGlobally), then parameter setup. A failed
// global setup stops there, as a host unloads such an effect. Throws host::Error naming the step that
// failed.
void SetUpEffect(host::EffectRunner& runner);

// What the commands that take an effect instance work on: a new host with the effect set up
// (global and parameter setup), the importer loaded and, when asked, a project opened. Every
// failure throws host::Error with a message for the user.
class EffectSession {
public:
    EffectSession(const host::EffectModule& effect, const std::filesystem::path& importer);
    // The same with the effect loaded from its library, which the session keeps.
    EffectSession(const std::filesystem::path& effectLibrary, const std::filesystem::path& importer);

    EffectSession(const EffectSession&) = delete;
    EffectSession& operator=(const EffectSession&) = delete;

    void OpenProject(const std::filesystem::path& file);
    // A project made in memory, in the form of a project file; `name` stands for the file in
    // messages, and relative footage paths start from its folder.
    void OpenProject(const nlohmann::json& project, const std::filesystem::path& name);

    // Opens the project file and gives its effect instance that the choice matches (FindInstance).
    host::EffectInstance& OpenProject(const std::filesystem::path& file, const InstanceChoice& choice);
    // The same of a project file opened already.
    host::EffectInstance& OpenProject(const host::InputFile& file, const InstanceChoice& choice);

    // The effect's first instance that the choice matches. Throws host::Error when the project has
    // no instance at all and UsageError when it has none that the choice's names (which come from
    // the command line) match; the refusal lists the layers that carry the effect.
    host::EffectInstance& FindInstance(const InstanceChoice& choice) const;

    // The host index of the parameter the effect named so (a button also by its text); the model
    // groups repeat their buttons' texts, so `occurrence` picks model n's. -1 when there is none.
    PF_ParamIndex FindParameter(const std::string& name, int occurrence = 1) const;

    // Presses a button as a user does; throws host::Error when the effect has no such button or
    // the call fails, std::bad_alloc where it failed for want of memory (PassOnShortage).
    host::CallResult Press(host::EffectInstance& instance, const std::string& button, int occurrence = 1);

private:
    std::unique_ptr<host::EffectModule> mOwnedEffect;

public:
    host::Host host;
    host::EffectRunner runner;

private:
    // Runs `borrowed` when given, else `owned`.
    EffectSession(std::unique_ptr<host::EffectModule> owned, const host::EffectModule* borrowed,
                  const std::filesystem::path& importer);
};

} // namespace brimlow::cli
