#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace brimlow::host {

// Throws Error "FILE: cannot be read: REASON" unless the file is a regular file that can be opened
// for reading. A named pipe, a socket or a device is refused without being opened, since reading
// one could wait forever; the system's reason is given otherwise (no such file, a folder, no
// permission). Every file the host reads goes through this check first.
void CheckInputFile(const std::filesystem::path& file);

// The whole file's bytes, read once CheckInputFile accepts it; throws Error
// "FILE: cannot be read: REASON".
std::string ReadWholeFile(const std::filesystem::path& file);

// Why the file cannot be read (the system's reason: no such file, a folder, no permission), or
// nothing when its first byte can be read.
std::optional<std::string> WhyUnreadable(const std::filesystem::path& file);

// The file as one JSON document; throws Error "FILE: cannot be read: REASON",
// "FILE: not JSON: at line L, column C: WHAT" or, for a number too large to hold,
// "FILE: at line L, column C: the number N is too large (...)".
nlohmann::json ReadJsonFile(const std::filesystem::path& file);

// What the JSON library's exception says, without its code ("[json.exception.type_error.302] "),
// and with a place it names written "DrawInfo.mCameraInfo: " rather than "(/DrawInfo/mCameraInfo) ".
std::string DescribeJsonError(const nlohmann::json::exception& error);

} // namespace brimlow::host
