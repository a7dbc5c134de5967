/*
 * Reads the settings from environment variables. An unset or empty variable counts as absent: a
 * flag then takes the fallback given here, and the texture size keeps the value a new Settings
 * starts with.
 */
#include "VulkanCore/Settings.h"

#include <cstdlib>
#include <string_view>

namespace vkcore {

namespace {

const char* Get(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

bool Flag(const char* name, bool fallback)
{
    const char* value = Get(name);
    if (!value)
        return fallback;
    const std::string_view text(value);
    // Anything but these four lower-case words turns the flag on, "FALSE" included.
    return !(text == "0" || text == "false" || text == "no" || text == "off");
}

} // namespace

Settings Settings::FromEnvironment()
{
    Settings settings;
    if (const char* size = Get("BRIMLOW_GPU_MAX_TEXTURE_SIZE"))
        settings.mMaxTextureSize = static_cast<uint32_t>(std::strtoul(size, nullptr, 10));
    settings.mUnifiedMemory = Flag("BRIMLOW_GPU_UNIFIED_MEMORY", true);
    settings.mSoftwareAdapter = Flag("BRIMLOW_GPU_SOFTWARE_ADAPTER", false);
    settings.mValidation = Flag("BRIMLOW_GPU_VALIDATION", false);
    settings.mCapture = Flag("BRIMLOW_GPU_CAPTURE", false);
    return settings;
}

} // namespace vkcore
