#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <system_error>

// The JSON files that keep the stand-in's state (preferences, pasteboards).
namespace foundation {

// The deepest the files may nest arrays and objects in one another. The stand-in walks their
// values by recursion (into dictionaries, out to text), about 150 bytes of stack a level: 512
// levels fit any thread's stack many times over and lie far beyond anything an application stores.
constexpr int kDeepestNesting = 512;

// The value a file holds: null when there is no file; discarded (is_discarded()) when the file
// cannot be read (a folder in its place), holds no JSON or nests deeper than kDeepestNesting, as a
// property list the system cannot parse.
nlohmann::json ReadJsonFile(const std::filesystem::path& file);

// Writes the value's text (`indent` as nlohmann::json::dump takes it) beside the file and renames
// it over the file once whole (standin::ReplaceFile), so that a failed write leaves the file as it
// was. Answers the error when the folder, a write, the close or the rename fails; a folder that
// cannot be made is said on standard error with where the root comes from. The value must nest no
// deeper than kDeepestNesting: its text is made by recursion, and a deeper file could not be read
// back.
std::error_code WriteJsonFile(const std::filesystem::path& file, const nlohmann::json& value, int indent);

} // namespace foundation
