#include "JsonFile.h"

#include "StandInRoot.h"

#include <StandInFiles/ReplaceFile.h>

#include <cstdio>
#include <fstream>

namespace foundation {

nlohmann::json ReadJsonFile(const std::filesystem::path& file)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return nullptr;
    // Anything but a plain file is read as an empty text, which is no JSON.
    std::ifstream stream;
    if (std::filesystem::is_regular_file(status))
        stream.open(file);
    // The parser tells how many arrays and objects enclose each one it opens. Past the bound it keeps
    // nothing more, so a deep value never takes memory, and the file reads as no JSON.
    bool tooDeep = false;
    const auto limit = [&tooDeep](int enclosing, nlohmann::json::parse_event_t event, nlohmann::json&) {
        const bool opens = event == nlohmann::json::parse_event_t::array_start ||
                           event == nlohmann::json::parse_event_t::object_start;
        tooDeep = tooDeep || (opens && enclosing >= kDeepestNesting);
        return !tooDeep;
    };
    nlohmann::json value = nlohmann::json::parse(stream, limit, /*allow_exceptions*/ false);
    if (tooDeep)
        value = nlohmann::json::value_t::discarded;
    return value;
}

std::error_code WriteJsonFile(const std::filesystem::path& file, const nlohmann::json& value, int indent)
{
    std::error_code error;
    if (!std::filesystem::create_directories(file.parent_path(), error) && error) {
        // macOS keeps its folders; the stand-in says which one it cannot make under its root.
        std::fprintf(stderr, "Foundation stand-in: cannot make the folder %s: %s; %s\n", file.parent_path().c_str(),
                     error.message().c_str(), StandInRootOrigin().c_str());
        return error;
    }
    return standin::ReplaceFile(file, value.dump(indent));
}

} // namespace foundation
