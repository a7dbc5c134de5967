#include "BrimlowHost/files/ReadFile.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/PrintableText.h"
#include "InputFileBuffer.h"
#include "JsonBuilder.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brimlow::host {

namespace {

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

// The file opened for reading, or -1 with the reason in `why`. Its name is looked up once, as it
// is (O_PATH opens nothing, so that neither a named pipe, which would wait for a writer, nor a
// device is opened), and what it names is checked on that descriptor; then that very file is opened
// through /proc/self/fd, which resolves no name, so that a name swapped meanwhile leads nowhere else.
int OpenInput(const std::filesystem::path& file, std::string& why)
{
    const int entry = ::open(file.c_str(), O_PATH | O_CLOEXEC);
    if (entry < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat status {};
    std::optional<std::string> refusal =
        ::fstat(entry, &status) != 0 ? std::optional<std::string>(std::strerror(errno)) : NotRegular(status);
    int descriptor = -1;
    if (!refusal) {
        descriptor = ::open(("/proc/self/fd/" + std::to_string(entry)).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0)
            refusal = std::strerror(errno);
    }
    ::close(entry);
    if (refusal)
        why = *refusal;
    return descriptor;
}

[[noreturn]] void CannotRead(const std::filesystem::path& file, std::string_view reason)
{
    throw Error(fmt::format("{}: cannot be read: {}", file.string(), reason));
}

// The system's reason where the first byte of the open file cannot be read (an interrupted read is
// made again); nothing where it can.
std::optional<std::string> FirstByteUnread(int descriptor)
{
    char byte = 0;
    ssize_t count = 0;
    do {
        count = ::pread(descriptor, &byte, 1, 0);
    } while (count < 0 && errno == EINTR);
    return count < 0 ? std::optional<std::string>(std::strerror(errno)) : std::nullopt;
}

// "at line L, column C", as the JSON library words places.
std::string Describe(const TextPlace& place)
{
    return fmt::format("at line {}, column {}", place.line, place.column);
}

// The number the library could not hold, where it stands; a long one is cut short.
std::string DescribeNumberOverflow(const TextPlace& place, const std::string& token)
{
    constexpr size_t kShown = 24;
    const std::string shown = token.size() <= kShown ? token : token.substr(0, kShown) + "...";
    return fmt::format("{}: the number {} is too large (the largest is about 1.8e308)", Describe(place), shown);
}

// A shortage of memory met while the file was read, in the host's words.
[[noreturn]] void NotEnoughMemory(const std::filesystem::path& file)
{
    CannotRead(file, "there is not enough memory to hold what it holds");
}

// Builds the JSON document the bytes hold; says what is wrong with it, after "FILE: ", or nothing.
// The first wrong byte ends the reading and is named where it stands; a NUL byte is one (no JSON
// text holds one), never the end of the text.
std::optional<std::string> BuildDocument(InputFileBuffer& bytes, JsonBuilder& builder)
{
    std::optional<std::string> failure;
    uint64_t failedAt = std::numeric_limits<uint64_t>::max(); // the offset of the byte where it is
    try {
        boundedjson::ParseInto(bytes, builder);
    } catch (const nlohmann::json::parse_error& error) {
        std::string what = DescribeJsonError(error);
        if (what.starts_with("parse error "))
            what.erase(0, 12);
        failure = "not JSON: " + what;
        failedAt = error.byte - std::min<size_t>(error.byte, 1);
    } catch (const nlohmann::json::out_of_range&) {
        failedAt = builder.errorPosition - std::min(builder.errorPosition, builder.errorToken.size());
        failure = DescribeNumberOverflow(bytes.PlaceOf(failedAt), builder.errorToken);
    }
    // The library takes the NUL byte for the end of its text: it stands where the library stopped,
    // unless the library found an error before it.
    if (const std::optional<uint64_t> nul = bytes.NulOffset(); nul && *nul <= failedAt)
        failure = fmt::format("not JSON: {}: a NUL byte, which JSON does not allow", Describe(bytes.PlaceOf(*nul)));
    return failure;
}

// The one JSON document the bytes hold, taken apart without allocating (boundedjson::Document).
// It is built where the document holds it, so that what was built of one that is refused is taken
// apart so too, however the refusal leaves, since memory may have run out: a document read whole,
// and the line that says what follows it wrong made while memory runs short, among them.
boundedjson::Document ParseJson(const std::filesystem::path& file, InputFileBuffer& bytes)
{
    boundedjson::Document document;
    JsonBuilder builder(document.Root());
    std::optional<std::string> failure;
    try {
        failure = BuildDocument(bytes, builder);
    } catch (const std::bad_alloc&) {
        NotEnoughMemory(file);
    }
    if (bytes.ReadError() != 0)
        CannotRead(file, std::strerror(bytes.ReadError()));
    if (failure)
        throw Error(fmt::format("{}: {}", file.string(), *failure));
    return document;
}

constexpr int kEnd = InputFileBuffer::traits_type::eof();

// The next line of the bytes, without its line break (LF, or CR LF), into `line`; false at their
// end. No more than `most` bytes of the line are taken: the rest stays to be read.
bool TakeLine(InputFileBuffer& bytes, size_t most, std::string& line)
{
    line.clear();
    if (bytes.sgetc() == kEnd)
        return false;
    for (int byte = 0; line.size() < most && (byte = bytes.sbumpc()) != '\n' && byte != kEnd;) {
        if (byte == '\r' && bytes.sgetc() == '\n') {
            bytes.sbumpc();
            break;
        }
        line.push_back(static_cast<char>(byte));
    }
    return true;
}

// Passes over the rest of the line, its line break included.
void PassLine(InputFileBuffer& bytes)
{
    for (int byte = 0; (byte = bytes.sbumpc()) != '\n' && byte != kEnd;) {
    }
}

} // namespace

InputFile::InputFile(std::filesystem::path file) : mPath(std::move(file))
{
    std::string why;
    mDescriptor = OpenInput(mPath, why);
    if (mDescriptor < 0)
        CannotRead(mPath, why);
}

InputFile::~InputFile()
{
    if (mDescriptor >= 0)
        ::close(mDescriptor);
}

InputFile::InputFile(InputFile&& other) noexcept : mPath(std::move(other.mPath)), mDescriptor(other.mDescriptor)
{
    other.mDescriptor = -1;
}

std::optional<std::string> WhyUnreadable(const std::filesystem::path& file)
{
    std::string why;
    const int descriptor = OpenInput(file, why);
    if (descriptor < 0)
        return why;
    std::optional<std::string> unread = FirstByteUnread(descriptor);
    ::close(descriptor);
    return unread;
}

std::optional<std::string> WhyUnreadable(const InputFile& file)
{
    return FirstByteUnread(file.Descriptor());
}

boundedjson::Document ReadJsonDocument(const std::filesystem::path& file)
{
    return ReadJsonDocument(InputFile(file));
}

boundedjson::Document ReadJsonDocument(const InputFile& file)
{
    try {
        InputFileBuffer bytes(file.Descriptor(), /*endAtNul*/ true);
        return ParseJson(file.Path(), bytes);
    } catch (const std::bad_alloc&) {
        NotEnoughMemory(file.Path());
    }
}

nlohmann::json ReadJsonFile(const std::filesystem::path& file)
{
    return ReadJsonDocument(file).TakeRoot();
}

void ReadLines(const std::filesystem::path& file, size_t longest,
               const std::function<void(std::string_view line, size_t number)>& take)
{
    try {
        const InputFile input(file);
        InputFileBuffer bytes(input.Descriptor(), /*endAtNul*/ false);
        std::string line;
        for (size_t number = 1; TakeLine(bytes, longest + 1, line); ++number) {
            if (bytes.ReadError() != 0)
                break; // the line is cut where the read failed
            take(line, number);
            if (line.size() > longest)
                PassLine(bytes);
        }
        if (bytes.ReadError() != 0)
            CannotRead(file, std::strerror(bytes.ReadError()));
    } catch (const std::bad_alloc&) {
        NotEnoughMemory(file);
    }
}

std::string DescribeJsonError(const nlohmann::json::exception& error)
{
    std::string_view what = error.what();
    if (const size_t code = what.starts_with("[json.exception.") ? what.find("] ") : std::string_view::npos;
        code != std::string_view::npos)
        what.remove_prefix(code + 2);
    // The library quotes what it last read as it stands, a byte that is no UTF-8 or a control
    // character among it: printable whole, as other quoted text is.
    constexpr size_t kWhole = std::numeric_limits<size_t>::max();
    // A place in the library's form, "(/DrawInfo/mCameraInfo) TEXT", reads "DrawInfo.mCameraInfo: TEXT".
    const size_t end = what.starts_with("(/") ? what.find(") ") : std::string_view::npos;
    if (end == std::string_view::npos)
        return PrintableText(what, kWhole);
    std::string place(what.substr(2, end - 2));
    std::replace(place.begin(), place.end(), '/', '.');
    return PrintableText(fmt::format("{}: {}", place, what.substr(end + 2)), kWhole);
}

} // namespace brimlow::host
