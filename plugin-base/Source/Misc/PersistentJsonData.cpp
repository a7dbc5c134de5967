#include "PluginBase/Misc/PersistentJsonData.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/ReturnMessage.h"
#include "PluginBase/Misc/JsonMember.h"

#include <BoundedJson/BoundedJson.h>

#include <exception>
#include <new>

namespace qe {

PersistentJsonData::PersistentJsonData()
{
    LoadSections();
}

PersistentJsonData::~PersistentJsonData()
{
    try {
        SaveSections();
    } catch (const std::bad_alloc&) { // named as a shortage, which a host tells from other failures
        WriteExceptionMessage("Failed to save the persistent settings: there is not enough memory");
    } catch (const std::exception& e) {
        WriteExceptionMessage(e.what());
    } catch (...) {
        WriteExceptionMessage("Failed to save the persistent settings");
    }
}

nlohmann::json PersistentJsonData::GetSection(const std::string& name) const
{
    std::lock_guard lock(mMutex);
    const auto found = mSections.find(name);
    return found == mSections.end() ? nlohmann::json() : found->second.mValue;
}

void PersistentJsonData::SetSection(const std::string& name, nlohmann::json value)
{
    CheckNesting("set", name, JsonNestsDeeperThan(value, kDeepestKeptJsonNesting));
    std::lock_guard lock(mMutex);
    mSections[name].mValue = std::move(value);
}

// Every section held is one the store can take back: SaveSections never meets a value too deep
// to write.
void PersistentJsonData::AddStoredSection(const std::string& name, std::string_view text, bool strict)
{
    nlohmann::json value;
    boundedjson::Builder builder(value, {.deepest = kDeepestKeptJsonNesting, .strict = strict});
    try {
        boundedjson::ParseInto(text, builder);
    } catch (const nlohmann::json::parse_error&) {
        CheckNesting("load", name, builder.TooDeep());
        throw;
    }
    mSections[name].mValue = std::move(value);
}

void PersistentJsonData::CheckNesting(std::string_view action, const std::string& name, bool nestsTooDeep)
{
    if (nestsTooDeep)
        QE_THROW(kErrInternalStructDamaged, "Failed to {} the setting \"{}\": its value is nested more than {} levels deep",
                 action, name, kDeepestKeptJsonNesting);
}

std::string PersistentJsonData::Dump(const nlohmann::json& value)
{
    return value.dump(4, ' ', false, nlohmann::json::error_handler_t::strict);
}

} // namespace qe
