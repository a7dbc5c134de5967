#pragma once

// What the fuzzers share: the check of a promise, the process's own folder (where the OS stand-ins
// keep their files too) and the starting corpus that a run asks a fuzzer to write.

#include "EffectSession.h"

#include "BrimlowHost/modules/EffectModule.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace brimlow::fuzz {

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
// The input's bytes as text.
std::string_view Text(const uint8_t* data, size_t size);

// Whether the run asked for the starting corpus (scripts/fuzz.sh sets BRIMLOW_FUZZ_SEEDS to its
// folder); WriteSeed adds one file to it.
bool WantsSeeds();
void WriteSeed(const std::string& name, std::string_view bytes);

// Whether a message is one line as a user reads it: UTF-8 without control characters (C0, DEL, C1),
// which the program escapes in what it quotes from a file.
bool IsPrintableLine(std::string_view text);

// The effect linked into the fuzzer, as the program links it for the commands that run it in
// process, with the registration data the build wrote beside its library; and the importer's
// library, which the host loads (build/<flavour>/lib).
const host::EffectModule& LinkedEffect();
std::filesystem::path ImporterLibrary();

// The effect set up once for the whole run (global and parameter setup) in the process's one host,
// with the importer loaded, as the program's commands make it (cli::EffectSession); every call
// hands it back with an empty project and no effect instance, so that each input starts from
// what a command starts from, without paying for the setup again.
cli::EffectSession& ClearedSession();

// A small model file in ProcessFolder(), written by the effect's own writer: "model.ply".
const std::filesystem::path& ModelFile();

} // namespace brimlow::fuzz
