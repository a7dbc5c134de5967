#pragma once

// The plug-in's persistent settings as the effect starts and ends, for the fuzzers of their stores.

#include "FuzzSupport.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Misc/PersistentJsonData.h"

#include <nlohmann/json.hpp>

#include <new>
#include <optional>
#include <string>
#include <utility>

namespace brimlow::fuzz {

// Loads the settings (qe::PersistentJsonData, which saves them again at its end) and gives what
// `read` reads of them, under the input's shortage when `counted`; nothing when the load is refused
// (its text in `refusal` where given). A refusal is the plug-in's qe::Exception or the JSON
// library's error, made alike without the shortage; a std::bad_alloc only where it was met.
template <class Read>
auto LoadSettings(const Read& read, bool counted, std::string* refusal = nullptr)
    -> std::optional<decltype(read(std::declval<const qe::PersistentJsonData&>()))>
{
    std::string refused;
    try {
        std::optional<ReaderCall> call;
        if (counted)
            call.emplace();
        const qe::PersistentJsonData settings;
        return read(settings);
    } catch (const std::bad_alloc&) {
        Require(counted, "settings ask for more memory than there is");
        RequireShortage();
        return std::nullopt;
    } catch (const qe::Exception& error) {
        refused = error.what();
    } catch (const nlohmann::json::exception& error) {
        refused = error.what();
    }
    if (refusal != nullptr)
        *refusal = refused;
    if (counted)
        RequireOwnRefusal(refused, [&read] {
            std::string again;
            return LoadSettings(read, false, &again) ? std::nullopt : std::optional(again);
        });
    return std::nullopt;
}

} // namespace brimlow::fuzz
