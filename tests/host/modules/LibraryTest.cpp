// What the host checks of a plug-in's library before the loader maps it into the process.
#include "BrimlowHost/Error.h"
#include "BrimlowHost/modules/Library.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using brimlow::host::Error;
using brimlow::host::Library;

// The message of the Error that loading the library throws, or "loaded".
std::string LoadingMessage(const std::filesystem::path& file)
{
    try {
        const Library library(file);
        return "loaded";
    } catch (const Error& error) {
        return error.what();
    }
}

// A copy cut short would be mapped all the same, and the first touch of a page past its end would
// kill the process (SIGBUS): it is refused, naming the file and where it ends. A whole copy loads,
// and a file that is no library at all is the loader's to refuse.
TEST(Library, ALibraryCutShortIsRefusedBeforeItIsLoaded)
{
    const brimlow::test::TempFolder folder("brimlow-library");
    std::ifstream stream(TEST_EFFECT_LIBRARY, std::ios::binary);
    const std::string whole(std::istreambuf_iterator<char>(stream), {});
    const std::string half = std::to_string(whole.size() / 2);
    const struct {
        std::string bytes;
        std::string message; // after the file's name; the start of it
    } cases[] = {
        {whole.substr(0, 10), " is damaged: it ends within its ELF header, at byte 10"},
        {whole.substr(0, 63), " is damaged: it ends within its ELF header, at byte 63"},
        {whole.substr(0, 100), " is damaged: it ends at byte 100, within its program headers"},
        {whole.substr(0, whole.size() / 2),
         " is damaged: it ends at byte " + half + ", before the end of the code and data it loads (byte "},
        {"not a library", " cannot be loaded: "},
        {whole, ""},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file = folder.Write("copy.so", c.bytes);
        const std::string message = LoadingMessage(file);
        if (c.message.empty())
            EXPECT_EQ(message, "loaded");
        else
            EXPECT_EQ(message.rfind("The plug-in library " + file.string() + c.message, 0), 0u) << message;
    }
}

} // namespace
