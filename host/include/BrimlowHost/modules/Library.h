#pragma once

#include <filesystem>
#include <string>

namespace brimlow::host {

// A plug-in's shared library, loaded for the object's life.
class Library {
public:
    // Throws Error "PATH: cannot be read: REASON" (CheckInputFile) for a file that cannot be read, and
    // an Error naming the file and what is wrong when its ELF header is not that of a shared library
    // of this program's class, byte order and machine, when it is cut short (segments reaching past
    // its end, which the loader would map and fault on), or when the loader refuses it, with the
    // loader's reason. A library whose code or dynamic section is garbage can still crash the
    // loader: no check before loading makes running a library safe.
    explicit Library(const std::filesystem::path& path);
    ~Library();

    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // A function the library exports and defines itself. Throws Error naming the library and the
    // symbol when the library does not export it, when it is another library's (dlsym also finds
    // what the libraries it depends on define, "abort" of the C library), or when it is no function.
    void* GetSymbol(const std::string& name) const;
    const std::filesystem::path& GetPath() const { return mPath; }

private:
    std::filesystem::path mPath;
    void* mHandle = nullptr;
};

// The registration data the build writes beside a plug-in's library (a resource of the plug-in on
// the real platforms): the library's path with the extension ".json".
std::filesystem::path RegistrationFile(const std::filesystem::path& library);

// The registration file of a library whose file passes the checks Library makes before loading: the
// host reads a plug-in's registration data before it loads the library, and names a broken library
// rather than its data. Throws the Errors of those checks.
std::filesystem::path RegistrationFileOfLoadable(const std::filesystem::path& library);

} // namespace brimlow::host
