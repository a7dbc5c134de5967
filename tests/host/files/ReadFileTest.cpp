// The host's reading of JSON files and of files of lines: parsed as read, so that the first wrong
// byte ends the reading wherever it stands, and memory follows what the file holds, not its size.

#include "BrimlowHost/Error.h"
#include "BrimlowHost/files/ReadFile.h"

#include "support/AddressSpaceLimit.h"
#include "support/HostErrorText.h"
#include "support/NameSwaps.h"
#include "support/NestedJson.h"
#include "support/NoWaiting.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

using brimlow::host::Error;
using brimlow::host::ReadJsonFile;
using brimlow::host::ReadLines;
using brimlow::test::HostErrorText;
using brimlow::test::NestedArrays;
using namespace std::string_literals;
namespace fs = std::filesystem;

constexpr uint64_t kMiB = uint64_t(1) << 20;

// The message of the host's Error that `read` throws ("" for none), with the path of `file` written
// "FILE" where the message starts with it.
std::string ErrorAbout(const fs::path& file, const std::function<void()>& read)
{
    const std::string text = HostErrorText(read);
    return text.starts_with(file.string() + ": ") ? "FILE" + text.substr(file.string().size()) : text;
}

// A file of `size` bytes that are all NUL but for `start` at its start, which takes no room on the
// disk however large it is.
fs::path WriteSparse(const fs::path& file, const std::string& start, uint64_t size)
{
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(::write(descriptor, start.data(), start.size()), ssize_t(start.size()));
    EXPECT_EQ(::ftruncate(descriptor, off_t(size)), 0);
    ::close(descriptor);
    return file;
}

class ReadFileTest : public ::testing::Test {
protected:
    // What ReadJsonFile says of a file of these bytes, after "FILE: ".
    std::string JsonRefusal(const std::string& bytes) const
    {
        const fs::path file = mFolder.Write("f.json", bytes);
        const std::string text = ErrorAbout(file, [&] { ReadJsonFile(file); });
        return text.starts_with("FILE: ") ? text.substr(6) : text;
    }

    brimlow::test::TempFolder mFolder{"brimlow-read-file"};
};

// A NUL byte is a wrong byte like any other, named where it stands (lines and columns counted over
// reads of the file in blocks): never the end of the text with whatever follows it left unread.
// The library's own error comes first where it stands before the NUL byte; so does a number too
// large to hold, also where it runs across two blocks of the reading.
TEST_F(ReadFileTest, TheFirstWrongByteIsNamedWhereItStands)
{
    const std::string nul = ": a NUL byte, which JSON does not allow";
    const std::string blockEnd(65530, ' '); // with "[\n" before it, the next token starts 4 bytes before 64 KiB
    const struct {
        std::string bytes;
        std::string refusal;
    } cases[] = {
        {"{}\0 and anything at all"s, "not JSON: at line 1, column 3" + nul},
        {"\0\0\0\0"s, "not JSON: at line 1, column 1" + nul},
        {"{\"a\":\n  \"b\0c\"}"s, "not JSON: at line 2, column 5" + nul},
        {std::string(100000, '\n') + "  \0"s, "not JSON: at line 100001, column 3" + nul},
        {"[\n" + blockEnd + "\0"s, "not JSON: at line 2, column 65531" + nul},
        {"[\n" + std::string(65534, ' ') + "\0"s, "not JSON: at line 2, column 65535" + nul}, // a block's first byte
        {"[1,]\0"s, "not JSON: at line 1, column 4: syntax error while parsing value - unexpected ']'; expected '[', "
                    "'{', or a literal"},
        {"[\n" + blockEnd + "-" + std::string(400, '9') + "]",
         "at line 2, column 65531: the number -" + std::string(23, '9') + "... is too large (the largest is about 1.8e308)"},
        {"[1e400\0]"s, "at line 1, column 2: the number 1e400 is too large (the largest is about 1.8e308)"},
        // Arrays and objects nested past the bound of every text read, where they go past.
        {NestedArrays(100000) + "\0"s, "not JSON: at line 1, column 513: arrays and objects nest more than 512 levels deep"},
        {"[\n" + blockEnd + NestedArrays(600), "not JSON: at line 2, column 66042: arrays and objects nest more than 512 "
                                              "levels deep"},
        {"", "not JSON: at line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', "
             "'{', or a literal"},
        // What the library last read is quoted printably: a byte that is no UTF-8, a C1 control.
        {"[\"M\xff\"]", "not JSON: at line 1, column 4: syntax error while parsing value - invalid string: ill-formed "
                       "UTF-8 byte; last read: '\"M\\xff'"},
        {"[\"\xc2\x9b\x01\"]", "not JSON: at line 1, column 5: syntax error while parsing value - invalid string: "
                            "control character U+0001 (SOH) must be escaped to \\u0001; last read: "
                            "'\"\\xc2\\x9b<U+0001>'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        EXPECT_EQ(JsonRefusal(c.bytes), c.refusal);
    }
}

// A document of many blocks reads as the same document held in memory.
TEST_F(ReadFileTest, ADocumentReadInBlocksIsTheDocument)
{
    nlohmann::json document = nlohmann::json::array();
    for (int i = 0; i < 20000; ++i)
        document.push_back({{"time", i / 30.0}, {"name", "key \u00e9 " + std::to_string(i)}, {"on", i % 2 == 0}});
    const std::string text = document.dump(); // no byte to spare: each is of a value
    ASSERT_GT(text.size(), 10 * (size_t(1) << 16));
    EXPECT_EQ(ReadJsonFile(mFolder.Write("f.json", "\xEF\xBB\xBF" + text + "\n")), document);
}

// Each line is given as read, its line break (LF or CR LF) left out and any other byte kept (a NUL
// byte, a CR of its own); a line longer than the bound is given cut short, before the rest of it is
// read, and the lines after it keep their numbers. The bound counts the line without its break.
TEST_F(ReadFileTest, LinesAreGivenOneAtATime)
{
    const fs::path file = mFolder.Write("lines.txt", "a b\r\n\n\0x\n"s + std::string(12, 'w') + "\n" +
                                                         std::string(10, 'v') + "\r\n" + std::string(11, 'u') +
                                                         "\r\nc\rd\r\r\nlast");
    std::vector<std::string> lines;
    ReadLines(file, 10, [&](std::string_view line, size_t number) {
        lines.push_back(std::to_string(number) + ":" + std::string(line));
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"1:a b", "2:", "3:\0x"s, "4:" + std::string(11, 'w'),
                                                "5:" + std::string(10, 'v'), "6:" + std::string(11, 'u'), "7:c\rd\r",
                                                "8:last"}));

    const std::string refusal = HostErrorText([&] { ReadLines(mFolder / "missing.txt", 10, [](auto, auto) {}); });
    EXPECT_EQ(refusal, (mFolder / "missing.txt").string() + ": cannot be read: No such file or directory");
}

// A file's name is looked up once, as it is: another user who swaps the name right after that look,
// for a named pipe that nobody writes or a link to another file, changes nothing of what is read,
// which is the file looked at, read without waiting.
TEST_F(ReadFileTest, ANameSwappedAfterTheLookAtItLeadsTheReadNowhereElse)
{
    using namespace brimlow::test;
    const fs::path other = mFolder.Write("other.json", "[\"another file\"]");
    for (const PutInPlace& in : {APipeNobodyWrites(), ALinkTo(other, "a link to another file")}) {
        SCOPED_TRACE(in.what);
        const fs::path file = mFolder.Write("f.json", "[\"the file looked at\"]");
        const std::string said = AnsweredWithoutWaiting([&] {
            const NameSwaps swaps("f.json", SwapFor(file, in));
            std::string read;
            const std::string refusal = ErrorAbout(file, [&] { read = ReadJsonFile(file).dump(); });
            const bool looked = swaps.Count(NameSwaps::Call::Look) > 0;
            return (refusal.empty() ? read : refusal) + (looked ? "" : ", never looked at");
        });
        EXPECT_EQ(said, "[\"the file looked at\"]");
        fs::remove(file);
    }
}

// Tests that cap the address space: the sanitizer lane, whose shadow memory cannot fit under a cap,
// leaves out the suites named ...UnderLimits. Each runs in a process of its own (a death test), so
// that the limit meets no other test.
using ReadFileUnderLimits = ReadFileTest;

// A file far larger than the memory the process may take is refused at its first wrong byte, read
// no further: here 100 GB of NUL bytes (made sparse: it takes no room on the disk), after a start
// that is JSON so far, or a line that runs on without a break.
TEST_F(ReadFileUnderLimits, AHugeFileIsReadNoFurtherThanItsFirstWrongByte)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const uint64_t huge = uint64_t(100) << 30;
    const auto read = [&](const std::string& start, const std::function<void(const fs::path&)>& reader) {
        const fs::path file = WriteSparse(mFolder / "huge", start, huge);
        const brimlow::test::AddressSpaceLimit limit(64 * kMiB);
        std::cerr << ErrorAbout(file, [&] { reader(file); }) << "\n";
    };
    const auto json = [](const fs::path& file) { ReadJsonFile(file); };
    const auto lines = [](const fs::path& file) {
        ReadLines(file, 4096, [&](std::string_view line, size_t number) {
            throw Error(fmt::format("{}: line {} of {} bytes", file.string(), number, line.size()));
        });
    };
    const std::string nul = ": a NUL byte, which JSON does not allow\n";
    EXPECT_EXIT(
        {
            read("", json);
            read("{\"footage\": [", json);
            read("", lines);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        ::testing::HasSubstr("FILE: not JSON: at line 1, column 1" + nul + "FILE: not JSON: at line 1, column 14" + nul +
                             "FILE: line 1 of 4097 bytes\n"));
}

// A shortage of memory while a file is read, or while its lines are taken, is said in the host's
// words naming the file; what was built of a document is freed in the shortage.
TEST_F(ReadFileUnderLimits, AShortageOfMemoryNamesTheFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto read = [&](const std::string& bytes, const std::function<void(const fs::path&)>& reader) {
        const fs::path file = mFolder.Write("large", bytes);
        const brimlow::test::AddressSpaceLimit limit(32 * kMiB);
        std::cerr << ErrorAbout(file, [&] { reader(file); }) << "\n";
    };
    std::string values = "[";
    for (int i = 0; i < (2 << 20); ++i)
        values += i % 2 == 0 ? "[[0]]," : "{\"a\":\"b\"},"; // 10 MB, values of some 200 MB
    values.back() = ']';
    const std::string shortage = ": cannot be read: there is not enough memory to hold what it holds\n";
    EXPECT_EXIT(
        {
            read(values, [](const fs::path& file) { ReadJsonFile(file); });
            std::vector<std::string> kept;
            read(std::string(2 << 20, '\n'), [&](const fs::path& file) {
                ReadLines(file, 4096, [&](std::string_view line, size_t) { kept.emplace_back(line); });
            });
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), ::testing::HasSubstr("FILE" + shortage + "FILE" + shortage));
}

} // namespace
