#pragma once

#include <BoundedJson/BoundedJson.h>
#include <StandInFiles/StoreFolder.h>

#include <nlohmann/json.hpp>

#include <string>
#include <system_error>

// The JSON files that keep the stand-in's state (preferences, pasteboards), each named `name` in its
// store's folder, reached under the rule for links and held (StandInFiles/StoreFolder.h).
namespace foundation {

// The value a file holds, held as a document that is taken apart without allocating when it goes,
// however far memory has run short (boundedjson::Document): null when there is no file, or no folder held; discarded
// (is_discarded()) when the file cannot be read (a folder in its place, a pipe, a link the rule for
// links refuses, a file larger than a store may hold, standin::kLargestStore), holds no JSON or nests
// arrays and objects deeper than every JSON text read may (boundedjson::kDeepestNesting, far beyond
// anything an application stores), as a property list the system cannot parse. The file is read in
// one pass, in time and memory in proportion to it. A link, a pipe and a file past the bound, which
// no store of the system's can be, are said on standard error, once
// while the reads that follow refuse that file for the same reason. A shortage of memory is passed on
// (std::bad_alloc), what was read of the file taken apart first.
boundedjson::Document ReadJsonFile(const standin::StoreFolder& folder, const std::string& name);

// Writes the value's text (`indent` as nlohmann::json::dump takes it) beside the file and renames
// it over the file once whole (standin::ReplaceFile), so that a failed write leaves the file as it
// was. Answers the error when a write, the close or the rename fails, or the folder is not held,
// which is said on standard error with where the root comes from; so is a text larger than a store
// may hold, which could not be read back. The value must nest no deeper than
// boundedjson::kDeepestNesting: its text is made by recursion, and a deeper file could not be read
// back.
std::error_code WriteJsonFile(const standin::StoreFolder& folder, const std::string& name,
                              const nlohmann::json& value, int indent);

} // namespace foundation
