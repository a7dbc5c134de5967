// Copy, paste and reset of a model group. Copied values travel through the clipboard as the
// group's parameter-values JSON with every id renumbered to model group 1, so that any group
// can be pasted into any other.
#include "ModelButtons.h"
#include "ParametersManager.h"
#include "Plugin.h"

#include "PluginBase/Misc/Clipboard.h"
#include "PluginBase/Misc/JsonMember.h"
#include "PluginBase/Parameters/ParameterDescription.h"

#include <BoundedJson/BoundedJson.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

constexpr int32_t kFirstGroup = 1;

// A copy holds each value three levels down (in the list, its record, the value): the deepest value
// the effect keeps must come back through the paste.
static_assert(qe::kDeepestKeptJsonNesting + 3 <= boundedjson::kDeepestNesting);

// The unique id of the parameter `shift` description indices away from the one with `id`.
int32_t ShiftedId(const ParametersManager& manager, int32_t id, int32_t shift)
{
    const qe::ParameterDescription& description = manager.GetDescriptionByNumId(id);
    return manager.GetDescriptions().at(static_cast<size_t>(description.mDescriptionIndex + shift)).mUniqueID;
}

} // namespace

void ParametersManager::CopyGroup(int32_t first)
{
    Plugin& plugin = CurrentPlugin();
    // Taken apart without allocating: a group's custom values may be large, and memory may run
    // short while their text is made.
    boundedjson::Document copy = boundedjson::Document::Holding(plugin.DumpParametersJson(first));
    nlohmann::json& json = copy.Root();
    if (first != kFirstGroup)
        for (auto& element : json)
            element["id"] = ShiftedId(*this, element["id"].get<int32_t>(), kFirstGroup - first);
    qe::CopyToClipboard(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict));
}

void ParametersManager::PasteGroup(int32_t first)
{
    Plugin& plugin = CurrentPlugin();
    const std::string text = qe::PasteFromClipboard();
    if (text.empty()) { // shown, not raised: the press ends normally and changes nothing
        plugin.ShowMessage("Failed to get a text from the clipboard", qe::PluginBaseCommon::MessageType::Error);
        return;
    }
    // Text that is not JSON, nests deeper than any copy (whose values could then not be written
    // out), or holds a number no value can hold, raises the JSON library's error before any value
    // is set. The parsed text is taken apart without allocating, should memory run short while it
    // is applied.
    boundedjson::Document document(text);
    nlohmann::json& json = document.Root();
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
