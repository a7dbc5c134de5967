/*
 * Reads a plug-in's registration data and looks values up in it by key, with each failed check
 * here ending in an Error that starts with the file's path. The constructor makes sure that the
 * root is an object of the expected kind, which Find then relies on.
 */
#include "RegistrationJson.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/PrintableText.h"
#include "BrimlowHost/files/ReadFile.h"

#include <fmt/format.h>

namespace brimlow::host {

namespace {

// The kind of plug-in as the user knows it, with its code.
std::string DescribeKind(const std::string& kind)
{
    if (kind == "eFKT")
        return "an effect (kind \"eFKT\")";
    if (kind == "AEgx")
        return "a general plug-in (kind \"AEgx\")";
    return fmt::format("a plug-in of kind {}", Quoted(kind)); // the file's text, made printable
}

} // namespace

RegistrationJson::RegistrationJson(const std::filesystem::path& file, const std::string& kind)
    : mFile(file), mJson(ReadJsonDocument(file))
{
    if (!mJson.Root().is_object())
        Refuse("the registration data is not a JSON object");
    // Comes after the object check because Get searches the root by key. A file with no "kind", or
    // one that is not a text, is already refused inside Get.
    if (const auto found = Get<std::string>("kind"); found != kind)
        Refuse(fmt::format("the registration data of {}, not of {}", DescribeKind(found), DescribeKind(kind)));
}

const nlohmann::json& RegistrationJson::Find(const char* key) const
{
    const auto found = mJson.Root().find(key);
    if (found == mJson.Root().end())
        Refuse(fmt::format("the registration data has no \"{}\"", key));
    return *found;
}

void RegistrationJson::Refuse(const std::string& what) const
{
    throw Error(fmt::format("{}: {}", mFile.string(), what));
}

} // namespace brimlow::host
