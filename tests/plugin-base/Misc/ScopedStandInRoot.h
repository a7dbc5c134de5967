#pragma once

#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <string>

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

    // Writes a file below the root, as another program would, making its folders.
    void Write(const std::filesystem::path& name, const std::string& bytes) const
    {
        std::filesystem::create_directories((mPath / name).parent_path());
        mFolder.Write(std::filesystem::path(mVariable) / name, bytes);
    }

    // The bytes of a file below the root; empty when it cannot be read.
    std::string Read(const std::filesystem::path& name) const { return mFolder.Read(std::filesystem::path(mVariable) / name); }

private:
    const char* mVariable;
    brimlow::test::TempFolder mFolder;
    std::filesystem::path mPath;
};
