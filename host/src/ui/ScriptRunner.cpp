/*
 * Answers scripts without running them. RunScript recognizes a message box and a save dialog by
 * their opening text, takes the result from the settings and describes the dialog for the log. Any
 * other script gets an empty result.
 */
#include "BrimlowHost/ui/ScriptRunner.h"

#include <BoundedJson/BoundedJson.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <string_view>

namespace brimlow::host {

namespace {

// The text between `prefix` and the next `end` after it, or "" when the script lacks them.
std::string Between(std::string_view script, std::string_view prefix, std::string_view end)
{
    const size_t start = script.find(prefix);
    if (start == std::string_view::npos)
        return {};
    const size_t from = start + prefix.size();
    // Without `end` the text runs to the end of the script; only a missing prefix gives "".
    const size_t to = script.find(end, from);
    return std::string(script.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from));
}

} // namespace

ScriptOutcome RunScript(const std::string& script, const HostSettings& settings)
{
    if (script.starts_with("var w = new Window(\"dialog\", \"")) {
        const std::string title = Between(script, "new Window(\"dialog\", \"", "\", undefined");
        const std::string message = Between(script, "h.text = \"", "\"\nw.add(");
        return {settings.messageBoxResult, fmt::format("message box \"{}\": {}", title, message)};
    }
    if (script.starts_with("var result = File.saveDialog(\"")) {
        const std::string title = Between(script, "File.saveDialog(\"", "\", \"");
        // The first quote-comma-quote divides title from filters: saveDialog("Save", "PNG:*.png")
        // yields Save and PNG:*.png.
        const std::string filters = Between(script, "\", \"", "\")");
        return {settings.saveDialogPath, fmt::format("save dialog \"{}\" ({}): \"{}\"", title, filters,
                                                     settings.saveDialogPath)};
    }
    return {"", fmt::format("script ignored: {}", script.substr(0, 60))};
}

// The literal comes without its quotes, which are added for the parser: a\tb, four characters,
// becomes three with a tab. Text that doesn't parse as a string is returned unchanged.
std::string ScriptLiteralText(const std::string& literal)
{
    // Script string literals escape as JSON strings do.
    const nlohmann::json text = boundedjson::Parse("\"" + literal + "\"", {.exceptions = false});
    return text.is_string() ? text.get<std::string>() : literal;
}

} // namespace brimlow::host
