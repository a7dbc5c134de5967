#include "BrimlowHost/ReadFile.h"

#include "BrimlowHost/Error.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace brimlow::host {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

[[noreturn]] void CannotRead(const std::filesystem::path& file, int error)
{
    throw Error(fmt::format("{}: cannot be read: {}", file.string(), std::strerror(error)));
}

} // namespace

std::string ReadWholeFile(const std::filesystem::path& file)
{
    const std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(file.c_str(), "rb"));
    if (!stream)
        CannotRead(file, errno);
    std::string bytes;
    char buffer[1 << 16];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof(buffer), stream.get())) > 0)
        bytes.append(buffer, count);
    if (std::ferror(stream.get()) != 0)
        CannotRead(file, errno); // a folder opens but cannot be read (EISDIR)
    return bytes;
}

std::optional<std::string> WhyUnreadable(const std::filesystem::path& file)
{
    const std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(file.c_str(), "rb"));
    if (stream && (std::fgetc(stream.get()) != EOF || std::ferror(stream.get()) == 0))
        return std::nullopt;
    return std::strerror(errno);
}

nlohmann::json ReadJsonFile(const std::filesystem::path& file)
{
    const std::string text = ReadWholeFile(file);
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        std::string what = DescribeJsonError(error);
        if (what.starts_with("parse error "))
            what.erase(0, 12);
        throw Error(fmt::format("{}: not JSON: {}", file.string(), what));
    }
}

std::string DescribeJsonError(const nlohmann::json::exception& error)
{
    const std::string_view what = error.what();
    const size_t code = what.starts_with("[json.exception.") ? what.find("] ") : std::string_view::npos;
    return std::string(code == std::string_view::npos ? what : what.substr(code + 2));
}

} // namespace brimlow::host
