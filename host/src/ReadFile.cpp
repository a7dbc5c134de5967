#include "BrimlowHost/ReadFile.h"

#include "BrimlowHost/Error.h"

#include <fmt/format.h>

#include <algorithm>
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

// Finds where the JSON library gave up on a text that parses as JSON: a number too large for a
// double ("1e400", 400 digits), which the grammar allows and the library cannot hold. Every value
// is passed over; the first error is noted with its place and its token.
class ErrorPlace final : public nlohmann::json_sax<nlohmann::json> {
public:
    size_t position = 0; // bytes read when the error came, the token included
    std::string token;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(size_t at, const std::string& last, const nlohmann::json::exception&) override
    {
        position = at;
        token = last;
        return false;
    }
};

// "at line L, column C" of the byte at `offset`, both counted from 1, as the library words places.
std::string PlaceOf(std::string_view text, size_t offset)
{
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    return fmt::format("at line {}, column {}", std::count(before.begin(), before.end(), '\n') + 1,
                       offset - lineStart + 1);
}

// The number the library could not hold, where it stands; a long one is cut short.
std::string DescribeNumberOverflow(const std::string& text)
{
    ErrorPlace place;
    nlohmann::json::sax_parse(text, &place);
    constexpr size_t kShown = 24;
    const std::string shown = place.token.size() <= kShown ? place.token : place.token.substr(0, kShown) + "...";
    return fmt::format("{}: the number {} is too large (the largest is about 1.8e308)",
                       PlaceOf(text, place.position - std::min(place.position, place.token.size())), shown);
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
    } catch (const nlohmann::json::out_of_range&) {
        throw Error(fmt::format("{}: {}", file.string(), DescribeNumberOverflow(text)));
    }
}

std::string DescribeJsonError(const nlohmann::json::exception& error)
{
    std::string_view what = error.what();
    if (const size_t code = what.starts_with("[json.exception.") ? what.find("] ") : std::string_view::npos;
        code != std::string_view::npos)
        what.remove_prefix(code + 2);
    // A place in the library's form, "(/DrawInfo/mCameraInfo) TEXT", reads "DrawInfo.mCameraInfo: TEXT".
    const size_t end = what.starts_with("(/") ? what.find(") ") : std::string_view::npos;
    if (end == std::string_view::npos)
        return std::string(what);
    std::string place(what.substr(2, end - 2));
    std::replace(place.begin(), place.end(), '/', '.');
    return fmt::format("{}: {}", place, what.substr(end + 2));
}

} // namespace brimlow::host
