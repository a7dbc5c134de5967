// _wfopen with the C runtime's text mode, made with glibc's custom streams (fopencookie): the
// caller gets an ordinary FILE* whose reads and writes translate line ends.
#include "StandInRoot.h"

#include <stdio.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>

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
    // Windows refuses to open a folder as a file.
    struct stat status {};
    if (::stat(file->c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        errno = EACCES;
        return nullptr;
    }
    FILE* raw = std::fopen(file->c_str(), (flags + "b").c_str());
    if (raw == nullptr || binary)
        return raw;
    TextModeFile* cookie = new TextModeFile{raw};
    FILE* text = fopencookie(cookie, flags.c_str(), cookie_io_functions_t{ReadText, WriteText, nullptr, CloseText});
    if (text == nullptr) {
        std::fclose(raw);
        delete cookie;
    }
    return text;
}
