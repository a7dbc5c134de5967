#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace brimlow::test {

// The bytes of a file; empty when it cannot be read. Read a buffer at a time, not a character at a
// time: tests read whole plug-ins, of hundreds of megabytes in a sanitizer's build.
inline std::string FileBytes(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return std::move(bytes).str();
}

// A new, empty folder under `parent` (the system's temporary folder by default), removed with the
// object. Its name is made unique by the system (mkdtemp), so two runs of one test at the same
// time — two build trees, two flavours, or ctest running a suite's tests side by side — never
// share a folder.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "brimlow-test",
                        const std::filesystem::path& parent = std::filesystem::temp_directory_path())
    {
        std::string pattern = (parent / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        mPath = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return mPath / name; }

    // Writes a file of the folder and returns its path.
    std::filesystem::path Write(const std::filesystem::path& name, const std::string& bytes) const
    {
        const std::filesystem::path path = mPath / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // The bytes of a file of the folder; empty when it cannot be read.
    std::string Read(const std::filesystem::path& name) const { return FileBytes(mPath / name); }

    // The names in the folder, sorted: a partial file left behind shows here.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mPath))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path mPath;
};

} // namespace brimlow::test
