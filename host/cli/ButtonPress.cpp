#include "ButtonPress.h"

#include "BrimlowHost/TerminationSignals.h"
#include "BrimlowHost/ui/ScriptRunner.h"

#include <fmt/format.h>

#include <optional>

namespace brimlow::cli {

namespace {

// The part of `entry` after `prefix`, or nothing.
std::optional<std::string> After(const std::string& entry, std::string_view prefix)
{
    if (!entry.starts_with(prefix))
        return std::nullopt;
    return entry.substr(prefix.size());
}

// A log line of a dialog as the user saw it; nothing for other lines.
std::optional<std::string> Dialog(const std::string& entry)
{
    if (const auto box = After(entry, "message box \"")) {
        const size_t end = box->find("\": ");
        if (end != std::string::npos)
            return fmt::format("{}:\n{}", box->substr(0, end), host::ScriptLiteralText(box->substr(end + 3)));
    }
    if (const auto dialog = After(entry, "save dialog "))
        return "save dialog " + *dialog;
    return std::nullopt;
}

} // namespace

ButtonPress PressButton(EffectSession& session, host::EffectInstance& instance, const std::string& button,
                        int occurrence)
{
    const size_t before = session.host.GetLog().GetEntries().size();
    // The effect writes the file its save dialog is answered with beside it first: an interrupted
    // press leaves no partial file of it either.
    std::optional<host::WatchedPartialFiles> written;
    if (const std::string& target = session.host.GetSettings().saveDialogPath; !target.empty())
        written.emplace(target);
    const host::CallResult result = session.Press(instance, button, occurrence);
    ButtonPress press{.message = result.message, .failed = result.messageIsError && !result.message.empty()};
    const std::vector<std::string> log = session.host.GetLog().GetEntries();
    for (size_t i = before; i < log.size(); ++i)
        if (auto dialog = Dialog(log[i]))
            press.shown.push_back(std::move(*dialog));
    if (!result.message.empty())
        press.shown.push_back(result.message);
    return press;
}

} // namespace brimlow::cli
