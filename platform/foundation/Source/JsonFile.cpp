/*
 * Reads and writes the JSON files of a store's folder, turning each way of failing into a distinct
 * result. A read goes from opening to size check to parsing, and answers null for a missing file
 * but a discarded value for one that cannot be used. A write makes the whole text first and hands
 * it to ReplaceFile.
 */
#include "JsonFile.h"

#include "StandInRoot.h"

#include <BoundedJson/BoundedJson.h>
#include <StandInFiles/PlainFile.h>
#include <StandInFiles/ReplaceFile.h>

#include <cerrno>
#include <string>

namespace foundation {

boundedjson::Document ReadJsonFile(const standin::StoreFolder& folder, const std::string& name)
{
    std::string refusal;
    const int descriptor = standin::OpenPlainFile(folder, name, refusal);
    // ENOENT counts as a missing file only when no refusal was given.
    if (descriptor < 0 && errno == ENOENT && refusal.empty())
        return boundedjson::Document();
    std::string text;
    std::error_code failed;
    // Any read error sets `failed`, but only an oversized file becomes a refusal and is reported.
    if (descriptor >= 0 && (failed = standin::ReadStoreAndClose(descriptor, text)) == standin::StoreSize::TooLargeToRead)
        refusal = failed.message();
    if (!refusal.empty())
        ReportStandInOnce("the file " + (folder.Path() / name).string() + " cannot be read: " + refusal);
    else
        ReportStandInOnce({}); // read, or found no JSON: a later refusal is said again
    if (descriptor < 0 || failed)
        return boundedjson::Document::Holding(nlohmann::json::value_t::discarded);
    // With exceptions off, text that does not parse gives a discarded value.
    return boundedjson::Document(std::string_view(text), boundedjson::Options{.exceptions = false});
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
    // dump throws on a string that is not valid UTF-8, before ReplaceFile is entered.
    const std::error_code failed = standin::ReplaceFile(folder.Held(), name, value.dump(indent));
    if (failed == standin::StoreSize::TooLargeToWrite)
        ReportStandIn("the file " + (folder.Path() / name).string() + " cannot be written: " + failed.message());
    return failed;
}

} // namespace foundation
