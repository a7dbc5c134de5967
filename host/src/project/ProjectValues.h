#pragma once

// Stream values in project files: numbers, arrays of numbers and keyframe lists.

#include "BrimlowHost/project/Project.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace brimlow::host {

// A wrong value in a project file: the reason, without the place (the loader adds it).
struct ValueError {
    std::string reason;
};

// One stream value of a type from JSON: a number, or [x, y], [x, y, z], [r, g, b] (0..1).
AEGP_StreamVal2 StreamValueFromJson(const nlohmann::json& json, AEGP_StreamType type);
nlohmann::json StreamValueToJson(const AEGP_StreamVal2& value, AEGP_StreamType type);

KeyInterpolation InterpolationFromJson(const nlohmann::json& keyframe, KeyInterpolation fallback);
const char* InterpolationName(KeyInterpolation interpolation);

// A file's path as a project file in `folder` holds it: relative to that folder as the system finds
// it (links followed), or absolute when no relative path leads there (another drive). Written
// with '/', which every system reads; absolute too when the folder is relative and the working
// folder cannot be found (it was removed). Throws Error with the reason when the file's path is
// relative then.
std::string PathInProject(const std::filesystem::path& file, const std::filesystem::path& folder);
// The file a path of a project file in `folder` names.
std::filesystem::path PathFromProject(const std::filesystem::path& path, const std::filesystem::path& folder);

// Whether a JSON value is a keyframe list rather than a constant.
inline bool IsKeyframed(const nlohmann::json& json)
{
    return json.is_object() && json.contains("keyframes");
}

} // namespace brimlow::host
