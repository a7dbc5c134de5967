// What the program prints, on its standard output and its standard error, passes through one
// escape: control characters and stray bytes of texts that come from the user's files ("\x1b"),
// line breaks kept and nothing cut, so that no file can move a terminal's cursor or change its
// state through a message that quotes it.
#include "RunProgram.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

using brimlow::test::TempFolder;

struct Streams {
    int exitCode = -1;
    std::string output; // standard output
    std::string error;  // standard error
};

// A run of the program in `folder`, its standard error caught in a file there.
Streams RunInFolder(const TempFolder& folder, const std::string& arguments)
{
    const std::string command = "cd '" + folder.Path().string() + "' && " + brimlow::test::ProgramCommand(arguments) +
                                " 2>stderr.txt";
    Streams streams;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    while (const size_t read = fread(buffer.data(), 1, buffer.size(), pipe))
        streams.output.append(buffer.data(), read);
    streams.exitCode = WEXITSTATUS(pclose(pipe));
    streams.error = folder.Read("stderr.txt");
    return streams;
}

// A model whose header names a property that clears the screen and sets the terminal's title: the
// reader refuses it naming the property, and every command that says so prints the
// name escaped, on the standard error (`info`, `render`) or, as the effect's dialog, on the
// standard output (`press info`).
TEST(PrintedText, ControlBytesOfAModelFileAreEscapedOnBothStreams)
{
    const TempFolder folder("brimlow-printed-text");
    std::string header = "ply\nformat binary_little_endian 1.0\nelement vertex 1\n";
    for (const char* name : {"x", "y", "z", "f_dc_0", "f_dc_1", "f_dc_2", "f_dc_3\x1b[2J\x1b]0;owned\x07", "opacity",
                             "scale_0", "scale_1", "scale_2", "rot_0", "rot_1", "rot_2", "rot_3"})
        header += std::string("property float ") + name + "\n";
    folder.Write("esc.ply", header + "end_header\n" + std::string(15 * 4, '\0'));
    const nlohmann::json project = {
        {"footage", {{{"name", "m"}, {"file", "esc.ply"}}}},
        {"compositions",
         {{{"name", "Main"}, {"width", 64}, {"height", 36},
           {"layers", {{{"name", "Camera"}, {"type", "camera"}},
                       {{"name", "Splats"}, {"type", "solid"}, {"effect", {{"parameters", {{"1 Model", "m"}}}}}},
                       {{"name", "m"}, {"type", "footage"}, {"source", "m"}, {"video", false}}}}}}}};
    folder.Write("esc.json", project.dump());

    const std::string escaped = "Unexpected property f_dc_3\\x1b[2J\\x1b]0;owned\\x07.";
    const struct {
        std::string arguments;
        int exitCode;
        bool onOutput; // the reader's words on the standard output, else on the standard error
        std::string firstLine;
    } runs[] = {
        {"info esc.ply", 1, false, "brimlow info: esc.ply: File doesn't contain gaussian splats. " + escaped + "\n"},
        {"render --project esc.json -o e.png --quiet", 1, false, "brimlow render: frame 0: Failed to load model"},
        {"press info --project esc.json", 0, true, "Model Info:\nFailed to load model \"esc.ply\""},
    };
    for (const auto& run : runs) {
        const Streams streams = RunInFolder(folder, run.arguments);
        EXPECT_EQ(streams.exitCode, run.exitCode) << run.arguments;
        const std::string& said = run.onOutput ? streams.output : streams.error;
        EXPECT_EQ(said.rfind(run.firstLine, 0), 0u) << run.arguments << "\n" << said;
        EXPECT_NE(said.find(escaped), std::string::npos) << run.arguments << "\n" << said;
        EXPECT_EQ((streams.output + streams.error).find_first_of("\x1b\x07"), std::string::npos)
            << run.arguments << "\n" << streams.output << streams.error;
    }
}

} // namespace
