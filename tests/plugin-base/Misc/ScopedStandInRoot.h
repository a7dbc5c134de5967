#pragma once

#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>

// Points a platform stand-in's root variable (BRIMLOW_WIN32_ROOT, BRIMLOW_FOUNDATION_ROOT) at a
// folder of the running test that does not exist yet, for the object's life; the folder goes with it.
class ScopedStandInRoot {
public:
    explicit ScopedStandInRoot(const char* variable)
        : mVariable(variable), mFolder("brimlow-standin-root"), mPath(mFolder / variable)
    {
        setenv(mVariable, mPath.c_str(), 1);
    }
    ~ScopedStandInRoot() { unsetenv(mVariable); }
    ScopedStandInRoot(const ScopedStandInRoot&) = delete;
    ScopedStandInRoot& operator=(const ScopedStandInRoot&) = delete;

    const std::filesystem::path& Path() const { return mPath; }

private:
    const char* mVariable;
    brimlow::test::TempFolder mFolder;
    std::filesystem::path mPath;
};
