#include "PluginBase/Misc/PersistentJsonData.h"

#include "PluginBase/AE/ReturnMessage.h"

#include <exception>

namespace qe {

PersistentJsonData::PersistentJsonData()
{
    LoadSections();
}

PersistentJsonData::~PersistentJsonData()
{
    try {
        SaveSections();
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
    std::lock_guard lock(mMutex);
    mSections[name].mValue = std::move(value);
}

std::string PersistentJsonData::Dump(const nlohmann::json& value)
{
    return value.dump(4, ' ', false, nlohmann::json::error_handler_t::strict);
}

} // namespace qe
