#include "BrimlowHost/files/ReadFile.h"

#include "BrimlowHost/Error.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brimlow::host {

namespace {

// Closes the descriptor it holds.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : mDescriptor(descriptor) {}
    ~Descriptor()
    {
        if (mDescriptor >= 0)
            ::close(mDescriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return mDescriptor; }

private:
    int mDescriptor;
};

// Why a file of this status is not read, or nothing for a regular file.
std::optional<std::string> NotRegular(const struct stat& status)
{
    if (S_ISREG(status.st_mode))
        return std::nullopt;
    if (S_ISDIR(status.st_mode))
        return std::strerror(EISDIR);
    if (S_ISFIFO(status.st_mode))
        return "a named pipe, not a regular file";
    if (S_ISSOCK(status.st_mode))
        return "a socket, not a regular file";
    return "a device, not a regular file";
}

// The file opened for reading, or -1 with the reason in `why`. Its status is asked before it is
// opened, since opening a named pipe waits for a writer, and again of what was opened (without
// waiting: O_NONBLOCK), should the file have been replaced in between.
int OpenInput(const std::filesystem::path& file, std::string& why)
{
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        why = std::strerror(errno);
        return -1;
    }
    if (const auto reason = NotRegular(status)) {
        why = *reason;
        return -1;
    }
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        why = std::strerror(errno);
        return -1;
    }
    const std::optional<std::string> opened =
        ::fstat(descriptor, &status) != 0 ? std::optional<std::string>(std::strerror(errno)) : NotRegular(status);
    if (opened) {
        why = *opened;
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

[[noreturn]] void CannotRead(const std::filesystem::path& file, std::string_view reason)
{
    throw Error(fmt::format("{}: cannot be read: {}", file.string(), reason));
}

// Reads up to `size` bytes; -1 with errno on failure (an interrupted read is made again).
ssize_t ReadSome(int descriptor, char* buffer, size_t size)
{
    ssize_t count = 0;
    do {
        count = ::read(descriptor, buffer, size);
    } while (count < 0 && errno == EINTR);
    return count;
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

void CheckInputFile(const std::filesystem::path& file)
{
    std::string why;
    const Descriptor input(OpenInput(file, why));
    if (input.Get() < 0)
        CannotRead(file, why);
}

std::string ReadWholeFile(const std::filesystem::path& file)
{
    std::string why;
    const Descriptor input(OpenInput(file, why));
    if (input.Get() < 0)
        CannotRead(file, why);
    std::string bytes;
    char buffer[1 << 16];
    ssize_t count = 0;
    while ((count = ReadSome(input.Get(), buffer, sizeof(buffer))) > 0)
        bytes.append(buffer, static_cast<size_t>(count));
    if (count < 0)
        CannotRead(file, std::strerror(errno));
    return bytes;
}

std::optional<std::string> WhyUnreadable(const std::filesystem::path& file)
{
    std::string why;
    const Descriptor input(OpenInput(file, why));
    if (input.Get() < 0)
        return why;
    char byte = 0;
    if (ReadSome(input.Get(), &byte, 1) < 0)
        return std::strerror(errno);
    return std::nullopt;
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
