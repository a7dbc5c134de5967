// The stream every command prints through: what it is given, escaped as host::PrintableLines
// escapes the whole, however the text is cut into writes.
#include "PrintableOutput.h"

#include "BrimlowHost/PrintableText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>

namespace {

using namespace std::string_literals;

// What a PrintableOutput writes of the text given whole, and given a byte at a time, each flushed.
std::pair<std::string, std::string> Printed(const std::string& text)
{
    std::ostringstream whole;
    std::ostringstream byteByByte;
    {
        brimlow::cli::PrintableOutput out(whole);
        out << text;
    }
    {
        brimlow::cli::PrintableOutput out(byteByByte);
        for (const char byte : text)
            out.put(byte).flush();
    }
    return {whole.str(), byteByByte.str()};
}

TEST(PrintableOutput, EscapesTheTextAsAWholeWhateverItsWrites)
{
    const std::string texts[] = {
        "plain\nlines\n",
        "a\x1b[2J\x1b]0;title\x07 b\tc\r\n",
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n",           // two-, three- and four-byte characters
        "\x9b[2J \xc2\x9b \x7f \xc2\xa0"s + '\0',                // C1 as a byte and in UTF-8, DEL, NUL
        "\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xff\xfe \x80",  // overlong, surrogate, too large, stray
        "cut \xe2\x82",                                          // a character that never ends
    };
    for (const std::string& text : texts) {
        const std::string expected = brimlow::host::PrintableLines(text);
        const auto [whole, byteByByte] = Printed(text);
        EXPECT_EQ(whole, expected) << text;
        EXPECT_EQ(byteByByte, expected) << text;
    }
    EXPECT_EQ(brimlow::host::PrintableLines("a\x1b[2J\nb\t\xc3\xa9"), "a\\x1b[2J\nb\\x09\xc3\xa9");
}

// A folder held by a descriptor ("/proc/self/fd/N", as the effect names its settings' files) is
// named by the path the system finds it at, here outside every stand-in's root, however the text is
// cut into writes; a number that holds no folder stays as it is.
TEST(PrintableOutput, AHeldFolderIsNamedAsTheUserKnowsItWhateverTheWrites)
{
    const brimlow::test::TempFolder folder("brimlow-output");
    const int held = ::open(folder.Path().c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::string path = "/proc/self/fd/" + std::to_string(held);
    const std::string known = std::filesystem::canonical(folder.Path()).string();
    const std::string text = "Failed to open file for reading: " + path + "/x\x1b.json\n" + path + "\n" +
                             "/proc/self/fd/999999/y /proc/self/f";
    const std::string expected = "Failed to open file for reading: " + known + "/x\\x1b.json\n" + known + "\n" +
                                 "/proc/self/fd/999999/y /proc/self/f";
    const auto [whole, byteByByte] = Printed(text);
    ::close(held);
    EXPECT_EQ(whole, expected);
    EXPECT_EQ(byteByByte, expected);
}

} // namespace
