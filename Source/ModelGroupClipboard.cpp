// Copy, paste and reset of a model group. Copied values travel through the clipboard as the
// group's parameter-values JSON with every id renumbered to model group 1, so that any group
// can be pasted into any other.
#include "ModelButtons.h"
#include "ParametersManager.h"
#include "Plugin.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/ReturnMessage.h"
#include "PluginBase/Misc/Clipboard.h"
#include "PluginBase/Parameters/ParameterDescription.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace {

constexpr int32_t kFirstGroup = 1;

// The unique id of the parameter `shift` description indices away from the one with `id`.
int32_t ShiftedId(const ParametersManager& manager, int32_t id, int32_t shift)
{
    const qe::ParameterDescription& description = manager.GetDescriptionByNumId(id);
    return manager.GetDescriptions().at(static_cast<size_t>(description.mDescriptionIndex + shift)).mUniqueID;
}

// A paste that cannot happen changes nothing and is shown as an error, so that the host knows
// the press did not do its work.
void ShowPasteFailure(std::string_view text)
{
    qe::WriteExceptionMessage(text);
}

} // namespace

void ParametersManager::CopyGroup(int32_t first)
{
    Plugin& plugin = CurrentPlugin();
    nlohmann::json json = plugin.DumpParametersJson(first);
    if (first != kFirstGroup)
        for (auto& element : json)
            element["id"] = ShiftedId(*this, element["id"].get<int32_t>(), kFirstGroup - first);
    qe::CopyToClipboard(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict));
}

void ParametersManager::PasteGroup(int32_t first)
{
    Plugin& plugin = CurrentPlugin();
    const std::string text = qe::PasteFromClipboard();
    if (text.empty()) {
        ShowPasteFailure("Failed to get a text from the clipboard");
        return;
    }
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text, nullptr, true, false);
    } catch (const nlohmann::json::out_of_range&) {
        // JSON all the same, with a number beyond what a value can hold ("1e400"): no value can be
        // set from it, and the reader's text would call it something it is not.
        ShowPasteFailure("Failed to paste: the clipboard holds a number too large to be a value");
        return;
    }
    if (first != kFirstGroup)
        for (auto& element : json) {
            const int32_t id = element.at("id").get<int32_t>();
            if (!HasParameterWithNumId(id))
                continue; // names no parameter: the load skips it
            element["id"] = ShiftedId(*this, id, first - kFirstGroup);
        }
    plugin.LoadParametersJson(json);
}

void ParametersManager::ResetGroup(int32_t first)
{
    CurrentPlugin().ApplyParametersDefaultValues(first);
}
