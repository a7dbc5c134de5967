#include "JsonFile.h"

#include "StandInRoot.h"

#include <BoundedJson/BoundedJson.h>
#include <StandInFiles/PlainFile.h>
#include <StandInFiles/ReplaceFile.h>

#include <unistd.h>

#include <cerrno>
#include <string>

namespace foundation {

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
    std::string text;
    const int failed = standin::ReadToEnd(descriptor, text);
    ::close(descriptor);
    // Read in one pass, within the bound: past it nothing more is kept, and the file reads as no JSON.
    return failed == 0 ? boundedjson::Parse(text, {.exceptions = false})
                       : nlohmann::json(nlohmann::json::value_t::discarded);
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
