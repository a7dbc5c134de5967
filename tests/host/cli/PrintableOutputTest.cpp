// The stream every command prints through: what it is given, escaped as host::PrintableLines
// escapes the whole, however the text is cut into writes.
#include "PrintableOutput.h"

#include "BrimlowHost/PrintableText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using namespace std::string_literals;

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
        EXPECT_EQ(whole.str(), expected) << text;
        EXPECT_EQ(byteByByte.str(), expected) << text;
    }
    EXPECT_EQ(brimlow::host::PrintableLines("a\x1b[2J\nb\t\xc3\xa9"), "a\\x1b[2J\nb\\x09\xc3\xa9");
}

} // namespace
