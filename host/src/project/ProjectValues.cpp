/*
 * Carries values between a project file's JSON and the host: stream values, keyframe interpolation
 * names and file paths. The readers check the shape of the JSON before they use it and report a
 * mismatch as a ValueError that quotes an excerpt of it. Number and Numbers do that checking for
 * StreamValueFromJson, whose result StreamValueToJson can write back in the same form.
 * PathInProject makes a path relative to the project's folder, and PathFromProject joins the two
 * again. No state is kept between calls.
 */
#include "ProjectValues.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/PrintableText.h"

#include <fmt/format.h>

#include <optional>
#include <system_error>

namespace brimlow::host {

namespace {

double Number(const nlohmann::json& json)
{
    // A boolean counts as 1 or 0, so a switch may be written as true or false wherever a number is
    // read.
    if (json.is_boolean())
        return json.get<bool>() ? 1.0 : 0.0;
    if (!json.is_number())
        throw ValueError{fmt::format("a number was expected, not {}", JsonExcerpt(json))};
    return json.get<double>();
}

std::vector<double> Numbers(const nlohmann::json& json, size_t count, const char* what)
{
    // The length must match exactly: for a count of 2, both [1] and [1, 2, 3] are refused. Callers
    // can then index the result without checking it.
    if (!json.is_array() || json.size() != count)
        throw ValueError{fmt::format("{} was expected, not {}", what, JsonExcerpt(json))};
    std::vector<double> numbers;
    for (const nlohmann::json& element : json)
        numbers.push_back(Number(element));
    return numbers;
}

// The folder as the system finds it: absolute, its links followed, so that a ".." from it leads
// where the system leads it (from a link's target, not back to the link's own folder). What does
// not exist stays as written. None for a relative folder when the working folder cannot be found
// (it was removed): `error` says why.
std::optional<std::filesystem::path> RealFolder(const std::filesystem::path& folder, std::error_code& error)
{
    const std::filesystem::path absolute = std::filesystem::absolute(folder.empty() ? "." : folder, error);
    if (error)
        return std::nullopt;
    // A separate code, so that a failure to follow the links only selects the fallback below and
    // never reaches the caller through `error`.
    std::error_code unresolved;
    const std::filesystem::path real = std::filesystem::weakly_canonical(absolute, unresolved);
    return unresolved ? absolute.lexically_normal() : real;
}

} // namespace

AEGP_StreamVal2 StreamValueFromJson(const nlohmann::json& json, AEGP_StreamType type)
{
    AEGP_StreamVal2 value{};
    switch (type) {
    case AEGP_StreamType_OneD: value.one_d = Number(json); break;
    case AEGP_StreamType_TwoD:
    case AEGP_StreamType_TwoD_SPATIAL: {
        const auto xy = Numbers(json, 2, "[x, y]");
        value.two_d = {xy[0], xy[1]};
        break;
    }
    case AEGP_StreamType_ThreeD:
    case AEGP_StreamType_ThreeD_SPATIAL: {
        const auto xyz = Numbers(json, 3, "[x, y, z]");
        value.three_d = {xyz[0], xyz[1], xyz[2]};
        break;
    }
    case AEGP_StreamType_COLOR: {
        const auto rgb = Numbers(json, 3, "[red, green, blue] in 0..1");
        for (const double channel : rgb)
            if (channel < 0.0 || channel > 1.0)
                throw ValueError{fmt::format("colour channels lie in 0..1, not {}", JsonExcerpt(json))};
        // The file holds no alpha, so colours are always opaque: [0.2, 0.4, 0.6] becomes {1.0,
        // 0.2, 0.4, 0.6}, alpha first.
        value.color = {1.0, rgb[0], rgb[1], rgb[2]};
        break;
    }
    default: throw ValueError{"this property has no value to set"};
    }
    return value;
}

nlohmann::json StreamValueToJson(const AEGP_StreamVal2& value, AEGP_StreamType type)
{
    switch (type) {
    case AEGP_StreamType_OneD: return value.one_d;
    case AEGP_StreamType_TwoD:
    // The braces make a JSON array, not an object: nlohmann builds an object only when every
    // element is itself a pair that starts with a string.
    case AEGP_StreamType_TwoD_SPATIAL: return {value.two_d.x, value.two_d.y};
    case AEGP_StreamType_ThreeD:
    case AEGP_StreamType_ThreeD_SPATIAL: return {value.three_d.x, value.three_d.y, value.three_d.z};
    // Alpha is left out, which gives the three channels StreamValueFromJson expects; reading them
    // back sets alpha to 1.
    case AEGP_StreamType_COLOR: return {value.color.redF, value.color.greenF, value.color.blueF};
    default: return nullptr;
    }
}

KeyInterpolation InterpolationFromJson(const nlohmann::json& keyframe, KeyInterpolation fallback)
{
    const auto found = keyframe.find("interpolation");
    if (found == keyframe.end())
        return fallback;
    // Calling get<std::string>() on something that is not a string would throw the library's own
    // type error, so the excerpt stands in and the ValueError below is reached.
    const std::string name = found->is_string() ? found->get<std::string>() : JsonExcerpt(*found);
    if (name == "linear")
        return KeyInterpolation::Linear;
    if (name == "bezier")
        return KeyInterpolation::Bezier;
    if (name == "hold")
        return KeyInterpolation::Hold;
    throw ValueError{fmt::format("interpolation is \"linear\", \"bezier\" or \"hold\", not {}", JsonExcerpt(*found))};
}

std::string PathInProject(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    // Only the folders are resolved: a file that is itself a link stays the link.
    std::error_code error;
    const std::optional<std::filesystem::path> fileFolder = RealFolder(file.parent_path(), error);
    if (!fileFolder)
        throw Error(error == std::errc::no_such_file_or_directory
                        ? "the working folder was removed"
                        : fmt::format("the working folder cannot be found: {}", error.message()));
    const std::filesystem::path absolute = *fileFolder / file.filename();
    // From a folder that cannot be found, the absolute path is the one that leads there.
    const std::optional<std::filesystem::path> projectFolder = RealFolder(folder, error);
    // For a file /p/a/x.png and a folder /p/b this gives ../a/x.png. The result is empty when the
    // roots differ, and the absolute path is then written.
    const std::filesystem::path relative = projectFolder ? absolute.lexically_relative(*projectFolder) : "";
    return (relative.empty() ? absolute : relative).generic_string();
}

std::filesystem::path PathFromProject(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    // Joined as written: any ".." is left for the system to resolve, which matches how
    // PathInProject resolved the folder's links.
    return path.is_absolute() ? path : folder / path;
}

const char* InterpolationName(KeyInterpolation interpolation)
{
    switch (interpolation) {
    case KeyInterpolation::Linear: return "linear";
    case KeyInterpolation::Bezier: return "bezier";
    case KeyInterpolation::Hold: return "hold";
    }
    // Reached only by a value that none of the cases names.
    return "linear";
}

} // namespace brimlow::host
