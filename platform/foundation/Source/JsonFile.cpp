#include "JsonFile.h"

#include "StandInRoot.h"

#include <StandInFiles/PlainFile.h>
#include <StandInFiles/ReplaceFile.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace foundation {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

nlohmann::json ReadJsonFile(const standin::StoreFolder& folder, const std::string& name)
{
    std::string refusal;
    const int descriptor = standin::OpenPlainFile(folder, name, refusal);
    if (descriptor < 0 && errno == ENOENT && refusal.empty())
        return nullptr;
    if (!refusal.empty())
        ReportStandIn("the file " + (folder.Path() / name).string() + " cannot be read: " + refusal);
    if (descriptor < 0)
        return nlohmann::json::value_t::discarded;
    const std::unique_ptr<std::FILE, FileCloser> file(::fdopen(descriptor, "r"));
    if (!file) {
        ::close(descriptor);
        return nlohmann::json::value_t::discarded;
    }
    // The parser tells how many arrays and objects enclose each one it opens. Past the bound it keeps
    // nothing more, so a deep value never takes memory, and the file reads as no JSON.
    bool tooDeep = false;
    const auto limit = [&tooDeep](int enclosing, nlohmann::json::parse_event_t event, nlohmann::json&) {
        const bool opens = event == nlohmann::json::parse_event_t::array_start ||
                           event == nlohmann::json::parse_event_t::object_start;
        tooDeep = tooDeep || (opens && enclosing >= kDeepestNesting);
        return !tooDeep;
    };
    nlohmann::json value = nlohmann::json::parse(file.get(), limit, /*allow_exceptions*/ false);
    if (tooDeep || std::ferror(file.get()))
        value = nlohmann::json::value_t::discarded;
    return value;
}

std::error_code WriteJsonFile(const standin::StoreFolder& folder, const std::string& name,
                              const nlohmann::json& value, int indent)
{
    if (!folder) {
        // macOS keeps its folders; the stand-in says which one it cannot make, or use, under its root.
        ReportStandIn(std::string("cannot ") + (folder.Refused() ? "use" : "make") + " the folder " +
                      folder.Path().string() + ": " + folder.Reason() + "; " + StandInRootOrigin());
        return {folder.Refused() ? EACCES : folder.Error(), std::system_category()};
    }
    return standin::ReplaceFile(folder.Held(), name, value.dump(indent));
}

} // namespace foundation
