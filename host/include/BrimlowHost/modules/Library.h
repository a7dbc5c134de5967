#pragma once

#include <filesystem>
#include <string>

namespace brimlow::host {

// A plug-in's shared library, loaded for the object's life.
class Library {
public:
    // Throws Error "PATH: cannot be read: REASON" (CheckInputFile) for a file that cannot be read, and
    // an Error naming the file when it is cut short (an ELF file whose segments reach past its end,
    // which the loader would map and fault on) or the loader refuses it, with the loader's reason.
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

// The registration data the build writes beside a plug-in's library (a resource of the plug-in on
// the real platforms): the library's path with the extension ".json".
std::filesystem::path RegistrationFile(const std::filesystem::path& library);

} // namespace brimlow::host
