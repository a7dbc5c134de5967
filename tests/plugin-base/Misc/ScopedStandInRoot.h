#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Points a platform stand-in's root variable (BRIMLOW_WIN32_ROOT, BRIMLOW_FOUNDATION_ROOT) at an
// empty folder of the running test for the object's life, then removes the folder.
class ScopedStandInRoot {
public:
    explicit ScopedStandInRoot(const char* variable)
        : mVariable(variable)
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        mPath = std::filesystem::temp_directory_path() / "brimlow-tests" / variable /
                (std::string(test->test_suite_name()) + "." + test->name());
        std::filesystem::remove_all(mPath);
        setenv(mVariable, mPath.c_str(), 1);
    }
    ~ScopedStandInRoot()
    {
        unsetenv(mVariable);
        std::filesystem::remove_all(mPath);
    }
    ScopedStandInRoot(const ScopedStandInRoot&) = delete;
    ScopedStandInRoot& operator=(const ScopedStandInRoot&) = delete;

    const std::filesystem::path& Path() const { return mPath; }

private:
    const char* mVariable;
    std::filesystem::path mPath;
};
