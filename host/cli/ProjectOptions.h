#pragma once

#include "CommandLine.h"
#include "EffectSession.h"

#include <filesystem>

namespace brimlow::cli {

// --project FILE, --comp NAME and --layer NAME: the effect instance of a project file that a
// command works on (the first one, or the one on that layer of that composition).
void AddProjectOptions(CommandLine& line, std::filesystem::path& project, InstanceChoice& choice,
                       Presence presence = Presence::Optional);

// A command that works on the quick look at a model or on a project needs one of them; throws
// UsageError when neither was given.
void RequireScene(const std::filesystem::path& model, const std::filesystem::path& project);

// A host shows a composition's times only: throws UsageError naming the composition's range when
// `seconds` (the --time asked for) is not from 0 to before its end.
void CheckTimeInComposition(double seconds, const host::Comp& comp);

} // namespace brimlow::cli
