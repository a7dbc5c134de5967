#pragma once

#include <filesystem>
#include <string>

namespace brimlow::host {

// A plug-in's shared library, loaded for the object's life.
class Library {
public:
    // Throws Error with the loader's reason when the file is missing or is not a loadable library,
    // and an Error naming the file when it is cut short (an ELF file whose segments reach past its
    // end, which the loader would map and fault on).
    explicit Library(const std::filesystem::path& path);
    ~Library();

    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // An exported symbol; throws Error naming it when the library does not export it.
    void* GetSymbol(const std::string& name) const;
    const std::filesystem::path& GetPath() const { return mPath; }

private:
    std::filesystem::path mPath;
    void* mHandle = nullptr;
};

} // namespace brimlow::host
