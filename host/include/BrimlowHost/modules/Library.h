#pragma once

#include "BrimlowHost/files/ReadFile.h"

#include <filesystem>
#include <string>

namespace brimlow::host {

// A plug-in's library file, opened once (InputFile) and checked before anything else is read of the
// plug-in, so that the host names a broken library rather than its registration data; the library
// is then loaded from this same open file (Library), so that what the loader maps is what was checked.
class LibraryFile {
public:
    // Throws Error "PATH: cannot be read: REASON" (InputFile) for a file that cannot be read, and
    // an Error naming the file and what is wrong when its ELF header is not that of a shared library
    // of this program's class, byte order and machine, or when it is cut short (segments reaching
    // past its end, which the loader would map and fault on).
    explicit LibraryFile(const std::filesystem::path& path);

    const std::filesystem::path& Path() const { return mFile.Path(); }
    const InputFile& File() const { return mFile; }

private:
    InputFile mFile;
};

// A plug-in's shared library, loaded for the object's life.
class Library {
public:
    // The library at `path`, opened and checked (LibraryFile), then loaded.
    explicit Library(const std::filesystem::path& path);
    // Loads the checked file through its open file (/proc/PID/fd/N), never by its name again: a
    // name that another user swaps meanwhile for a named pipe, a file cut short or another library
    // leads the loader nowhere else. Throws an Error naming the file, with the loader's reason, when
    // the loader refuses it. A library whose code or dynamic section is garbage can still crash the
    // loader: no check before loading makes running a library safe.
    explicit Library(const LibraryFile& file);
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
    // The descriptor of the file the loader loaded, and its path in /proc, by which the loader knows
    // the library: held while the loader may know the library by that path, so that its number never
    // leads the loader to this library for another file.
    int mLoadedFrom = -1;
    std::string mLoadedThrough;
    void* mHandle = nullptr;
};

// The registration data the build writes beside a plug-in's library (a resource of the plug-in on
// the real platforms): the library's path with the extension ".json". The host reads it once the
// library's file is checked (LibraryFile) and before the library is loaded.
std::filesystem::path RegistrationFile(const std::filesystem::path& library);

} // namespace brimlow::host
