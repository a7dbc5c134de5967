/*
 * Writes each row of a table into the process's environment, reads the settings back and compares
 * them with what the row expects.
 */
#include "VulkanCore/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Settings, AreReadFromTheEnvironment)
{
    struct Case {
        const char* maxTextureSize;
        const char* unified;
        const char* software;
        uint32_t expectedSize;
        bool expectedUnified;
        bool expectedSoftware;
    };
    // With nothing set, the size is 0, unified memory on and the software adapter off; words count
    // like digits, as "false" and "yes" show.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, 0, true, false},
        {"64", "0", "1", 64, false, true},
        {"4096", "false", "yes", 4096, false, true},
        {"", "1", "off", 0, true, false},
    };
    for (const Case& test : cases) {
        // Null removes the variable, so a value from the shell or the previous row cannot pass for
        // an unset one.
        auto set = [](const char* name, const char* value) {
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        };
        set("BRIMLOW_GPU_MAX_TEXTURE_SIZE", test.maxTextureSize);
        set("BRIMLOW_GPU_UNIFIED_MEMORY", test.unified);
        set("BRIMLOW_GPU_SOFTWARE_ADAPTER", test.software);
        const vkcore::Settings settings = vkcore::Settings::FromEnvironment();
        EXPECT_EQ(settings.mMaxTextureSize, test.expectedSize);
        EXPECT_EQ(settings.mUnifiedMemory, test.expectedUnified);
        EXPECT_EQ(settings.mSoftwareAdapter, test.expectedSoftware);
    }
    // The environment outlives the test: later ones in this process would otherwise see the last
    // row's values.
    unsetenv("BRIMLOW_GPU_MAX_TEXTURE_SIZE");
    unsetenv("BRIMLOW_GPU_UNIFIED_MEMORY");
    unsetenv("BRIMLOW_GPU_SOFTWARE_ADAPTER");
}

} // namespace
