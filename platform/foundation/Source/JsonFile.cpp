#include "JsonFile.h"

#include "StandInRoot.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace foundation {

namespace {

bool WriteAll(int descriptor, const std::string& text)
{
    for (size_t done = 0; done < text.size();) {
        const ssize_t count = ::write(descriptor, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += static_cast<size_t>(count);
    }
    return true;
}

} // namespace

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

bool WriteJsonFile(const std::filesystem::path& file, const nlohmann::json& value, int indent)
{
    const std::string text = value.dump(indent);
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        // macOS keeps its folders; the stand-in says which one it cannot make under its root.
        std::fprintf(stderr, "Foundation stand-in: cannot make the folder %s: %s; %s\n", file.parent_path().c_str(),
                     error.message().c_str(), StandInRootOrigin().c_str());
        return false;
    }
    constexpr std::string_view kSuffix = ".saving";
    std::string partial = file.string() + ".XXXXXX" + std::string(kSuffix);
    const int descriptor = ::mkstemps(partial.data(), static_cast<int>(kSuffix.size()));
    if (descriptor < 0)
        return false;
    const bool written = WriteAll(descriptor, text);
    if (::close(descriptor) == 0 && written && ::rename(partial.c_str(), file.c_str()) == 0)
        return true;
    ::unlink(partial.c_str());
    return false;
}

} // namespace foundation
