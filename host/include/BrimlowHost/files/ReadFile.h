#pragma once

#include <BoundedJson/BoundedJson.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brimlow::host {

// A file the host reads, opened once: its name is looked up once, as it is (nothing is opened by
// the look), what it names is checked on that look's descriptor to be a regular file, and then that
// very file is opened for reading, never its name again. A named pipe, a socket or a device is so
// refused without being opened, since opening or reading one could wait forever, and a name that
// another user swaps for something else after the look leads the reading nowhere else. Every file
// the host reads is opened so; what reads it later (ReadJsonDocument, WhyUnreadable, the loader of a
// plug-in library) reads this one descriptor.
class InputFile {
public:
    // Throws Error "FILE: cannot be read: REASON", with the system's reason (no such file, a
    // folder, no permission) or "a named pipe, not a regular file" (a socket, a device).
    explicit InputFile(std::filesystem::path file);
    ~InputFile();

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    // Open for reading, close-on-exec: valid while this object lives. Read it at offsets (pread),
    // so that every reader of it reads it from its start.
    int Descriptor() const { return mDescriptor; }

private:
    std::filesystem::path mPath;
    int mDescriptor = -1;
};

// Why the file cannot be read (the system's reason: no such file, a folder, no permission), or
// nothing when its first byte can be read.
std::optional<std::string> WhyUnreadable(const std::filesystem::path& file);
// The same of a file opened already: the system's reason where its first byte cannot be read.
std::optional<std::string> WhyUnreadable(const InputFile& file);

// The file as one JSON document, parsed as it is read: a file that is not JSON is read no further
// than its first wrong byte, and the memory taken follows the document, not the file's size.
// Throws Error "FILE: cannot be read: REASON" (as InputFile, or a read that fails, or a
// shortage of memory: "there is not enough memory to hold what it holds"),
// "FILE: not JSON: at line L, column C: WHAT" (a NUL byte is such a wrong byte, never the end of the
// text) or, for a number too large to hold, "FILE: at line L, column C: the number N is too large
// (...)".
nlohmann::json ReadJsonFile(const std::filesystem::path& file);
// The same, as a document taken apart without allocating (boundedjson::Document), for a file that may be
// large: a shortage of memory while it is held must not end the program as it is destroyed.
boundedjson::Document ReadJsonDocument(const std::filesystem::path& file);
// The same of a file opened already (as it was opened, a file checked before any work is read later).
boundedjson::Document ReadJsonDocument(const InputFile& file);

// Calls `take` with each line of the file in turn, as it is read (its line break, LF or CR LF, left
// out; numbers counted from 1), so that no more than one line is held. Of a line longer than `longest` bytes,
// `take` is given the first `longest` + 1, before the rest is read (and passed over), so that it
// can refuse it at once. Throws Error "FILE: cannot be read: REASON" as ReadJsonFile does, a
// shortage of memory in `take` included; what `take` throws otherwise passes on.
void ReadLines(const std::filesystem::path& file, size_t longest,
               const std::function<void(std::string_view line, size_t number)>& take);

// What the JSON library's exception says, without its code ("[json.exception.type_error.302] "),
// with a place it names written "DrawInfo.mCameraInfo: " rather than "(/DrawInfo/mCameraInfo) ",
// and printable (PrintableText): what it quotes of the file may hold any byte.
std::string DescribeJsonError(const nlohmann::json::exception& error);

} // namespace brimlow::host
