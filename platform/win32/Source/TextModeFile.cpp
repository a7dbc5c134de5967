// _wfopen with the C runtime's text mode, made with glibc's custom streams (fopencookie): the
// caller gets an ordinary FILE* whose reads and writes translate line ends. The path is walked under
// the rule for links (StandInFiles/FolderWalk.h), a link at its name included, and the file opened
// relative to the folder reached, never through a link: a link of another user's on the way, and
// anything but a plain file (a folder, as Windows refuses it, a pipe, a device), fail the open with
// EACCES, which the stand-in says on standard error where Windows would have no such entry.
#include "StandInRoot.h"

#include <StandInFiles/HeldFolder.h>
#include <StandInFiles/PlainFile.h>

#include <stdio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

struct TextModeFile {
    FILE* mFile; // owned: the file in binary mode
};

ssize_t WriteText(void* cookie, const char* data, size_t size)
{
    std::string translated;
    translated.reserve(size + size / 16);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            translated += '\r';
        translated += data[i];
    }
    FILE* file = static_cast<TextModeFile*>(cookie)->mFile;
    return std::fwrite(translated.data(), 1, translated.size(), file) == translated.size()
               ? static_cast<ssize_t>(size)
               : 0;
}

ssize_t ReadText(void* cookie, char* data, size_t size)
{
    FILE* file = static_cast<TextModeFile*>(cookie)->mFile;
    size_t count = 0;
    while (count < size) {
        int c = std::getc(file);
        if (c == EOF)
            break;
        if (c == '\r') {
            const int next = std::getc(file);
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                std::ungetc(next, file);
        }
        data[count++] = static_cast<char>(c);
    }
    return std::ferror(file) ? -1 : static_cast<ssize_t>(count);
}

int CloseText(void* cookie)
{
    TextModeFile* text = static_cast<TextModeFile*>(cookie);
    const int result = std::fclose(text->mFile);
    delete text;
    return result;
}

// The flags of open(2) for a mode of fopen ("r", "w+", "a", ...); -1 for a mode it does not take.
int OpenFlags(const std::string& mode)
{
    const bool update = mode.find('+') != std::string::npos;
    switch (mode.empty() ? '\0' : mode[0]) {
    case 'r':
        return update ? O_RDWR : O_RDONLY;
    case 'w':
        return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a':
        return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default:
        return -1;
    }
}

// The plain file at `path`, opened for writing as `flags` say; -1, errno set and `refusal` saying why
// where the stand-in refuses it.
int OpenForWriting(const char* path, int flags, std::string& refusal)
{
    standin::WalkStop stop;
    char name[NAME_MAX + 1];
    const int folder = standin::WalkToPlace(path, name, stop);
    if (folder < 0) {
        refusal = stop.Refused() ? standin::StopReason(stop) : std::string();
        errno = stop.Refused() ? EACCES : stop.error;
        return -1;
    }
    const int file = ::openat(folder, name, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    const int error = errno;
    ::close(folder);
    struct stat status {};
    if (file < 0 || (::fstat(file, &status) == 0 && S_ISREG(status.st_mode))) {
        errno = error;
        return file;
    }
    ::close(file);
    refusal = S_ISDIR(status.st_mode) ? std::string() : "not a regular file";
    errno = S_ISDIR(status.st_mode) ? EISDIR : EACCES;
    return -1;
}

// The file at `path` opened as fopen's `mode` says, under the rule; -1, errno set, where not.
int OpenUnderTheRule(const std::filesystem::path& path, const std::string& mode)
{
    const int flags = OpenFlags(mode);
    if (flags < 0) {
        errno = EINVAL;
        return -1;
    }
    std::string refusal;
    const int file = flags == O_RDONLY ? standin::OpenPlainFile(AT_FDCWD, path, refusal)
                                       : OpenForWriting(path.c_str(), flags, refusal);
    if (file >= 0)
        return file;
    const int error = errno == EISDIR ? EACCES : errno; // Windows refuses to open a folder as a file
    if (!refusal.empty())
        win32::ReportStandIn("_wfopen refuses " + path.string() + ": " + refusal);
    errno = error;
    return -1;
}

} // namespace

extern "C" FILE* _wfopen(const WCHAR* path, const WCHAR* mode)
{
    const std::optional<std::filesystem::path> file = path ? win32::PathFromWide(path) : std::nullopt;
    const std::optional<std::filesystem::path> modeText = mode ? win32::PathFromWide(mode) : std::nullopt;
    if (!file || !modeText || modeText->empty()) {
        errno = EINVAL;
        return nullptr;
    }
    std::string flags = modeText->string();
    const bool binary = flags.find('b') != std::string::npos;
    std::erase_if(flags, [](char c) { return c == 'b' || c == 't'; });
    const int descriptor = OpenUnderTheRule(*file, flags);
    if (descriptor < 0)
        return nullptr;
    FILE* raw = ::fdopen(descriptor, (flags + "b").c_str());
    if (raw == nullptr) {
        ::close(descriptor);
        return nullptr;
    }
    if (binary)
        return raw;
    TextModeFile* cookie = new TextModeFile{raw};
    FILE* text = fopencookie(cookie, flags.c_str(), cookie_io_functions_t{ReadText, WriteText, nullptr, CloseText});
    if (text == nullptr) {
        std::fclose(raw);
        delete cookie;
    }
    return text;
}
