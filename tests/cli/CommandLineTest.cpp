// The program's command line as scripts use it: every command's help, and wrong command lines
// refused before any work, naming what is wrong.

#include "RunProgram.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

using brimlow::test::ProgramRun;
using brimlow::test::RunProgram;
using brimlow::test::TempFolder;

// Built from the source folder's path, because the wrong command lines below run in an empty
// temporary folder where a bare samples/torus.ply would not be found. The rows for --set need a
// model that is really there: their errors come up only after the effect's parameters are known,
// so a missing file could end the run with another message first.
const std::string kSample = std::string(BRIMLOW_SOURCE_DIR) + "/samples/torus.ply";

// Each command and the options that scripts name.
const struct {
    // One word, or two for a command of a group, such as "project new". The text is put into the
    // command line as it stands and is also searched for in the usage line and the example, so it
    // must be spelled exactly as a user types it.
    std::string command;
    // Names only, without their values. An empty list means that no option is checked, not that
    // the command has none: an option that its help shows but this list lacks fails nothing, so a
    // new option has to be added here to be covered.
    std::vector<std::string> options;
} kCommands[] = {
    {"info", {"--plugin", "--quality", "--quiet"}},
    {"import", {"--importer"}},
    {"params", {"--plugin", "--importer", "--project", "--comp", "--layer"}},
    {"state", {"--json", "--time", "--size", "--camera", "--light", "--project", "--comp", "--layer", "--importer"}},
    {"render",
     {"-o", "--size", "--time", "--frames", "--depth", "--downsample", "--camera-pos", "--camera-target", "--fov",
      "--set", "--project", "--comp", "--layer", "--plugin", "--importer", "--quiet"}},
    {"replay", {"-o"}},
    {"project", {}},
    {"project new", {}},
    {"project show", {"--plugin", "--importer"}},
    {"project save", {"--plugin", "--importer"}},
    {"export", {"-o", "--project", "--comp", "--layer", "--plugin", "--importer", "--quiet"}},
    {"press", {"--project", "--comp", "--layer", "--model", "-o", "--save", "--plugin", "--importer", "--quiet"}},
    {"ui", {"--on", "--panel", "--overlay", "--events", "--controls", "--size", "--zoom", "--plugin", "--importer"}},
    {"devices", {}},
    {"text", {"-o", "--font", "--size", "--width"}},
};

// Reads the general help once, then runs each command's own help and searches both texts for fixed
// patterns. The patterns begin with a line break and two spaces, so a name that merely turns up in
// a sentence does not count. The checks are expectations rather than assertions, so one missing
// option does not hide those after it.
TEST(CommandLine, EveryCommandHasAHelpWithItsUsageOptionsAndAnExample)
{
    // One run serves all the rows: the loop searches this same output for each command's name.
    const ProgramRun program = RunProgram("--help");
    EXPECT_EQ(program.exitCode, 0);
    for (const auto& c : kCommands) {
        // The general help is searched for the first word only. For "project new" the space is at
        // 7, which gives "project"; for "info" find returns npos, and substr then takes the whole
        // word. The rows of the project group therefore all look for the same entry.
        const std::string name = c.command.substr(0, c.command.find(' '));
        // The closing space keeps a longer name that begins the same way from passing for this
        // one. The layout is part of the check: an entry indented by other than two spaces, or
        // followed directly by a line break, fails.
        EXPECT_NE(program.output.find("\n  " + name + " "), std::string::npos) << name << "\n" << program.output;

        // The whole command is used here, so a two-word command must answer with a help of its
        // own. "project --help" has to succeed although "project" alone is a usage error in the
        // table further down.
        const ProgramRun help = RunProgram(c.command + " --help", false);
        EXPECT_EQ(help.exitCode, 0) << c.command;
        // The closing space asks for something after the command's name, even for a command
        // without options here, such as devices. For "project" a usage line that goes on with a
        // subcommand's name would match as well.
        EXPECT_NE(help.output.find("Usage: brimlow " + c.command + " "), std::string::npos) << help.output;
        // The usage line cannot pass for the example, since "brimlow" follows "Usage: " there and
        // not a line break with two spaces. No space is asked for at the end, so an example may be
        // the bare command, as "brimlow devices" would be.
        EXPECT_NE(help.output.find("\n  brimlow " + c.command), std::string::npos) << "an example\n" << help.output;
        // Each option must open its own indented line and be followed by a space. That space
        // matters for state, whose --camera would otherwise be satisfied by any longer option
        // starting with the same letters.
        for (const std::string& option : c.options)
            EXPECT_NE(help.output.find("\n  " + option + " "), std::string::npos) << option << "\n" << help.output;
    }
}

// The two runs differ in their exit code: asking for the version succeeds, while giving no command
// at all is a failure that a script can notice, even though the usage is printed.
TEST(CommandLine, VersionAndNoCommand)
{
    const ProgramRun version = RunProgram("--version");
    EXPECT_EQ(version.exitCode, 0);
    // regex_match must cover the whole output, so a second line, a missing line break or a suffix
    // after the third number fails. "brimlow 1.20.3" with its line break would pass; "brimlow 1.2"
    // or "brimlow v1.2.3" would not.
    EXPECT_TRUE(std::regex_match(version.output, std::regex("brimlow [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.output;

    // An empty argument text runs the program with no command and no option.
    const ProgramRun none = RunProgram("");
    EXPECT_EQ(none.exitCode, 2);
    // Only this line is looked for, so the text around it can change without touching the test.
    EXPECT_NE(none.output.find("Usage: brimlow [OPTIONS] [COMMAND]"), std::string::npos) << none.output;
}

// Each wrong command line is a usage error (exit code 2) with one line that names the culprit, and
// it is refused before anything is written: not an image, not a project, not a file named after an
// option. The command lines name files in the folder they run in; none of them exists.
TEST(CommandLine, WrongCommandLinesAreUsageErrorsThatWriteNothing)
{
    // The limits are tested close to their edge where a row can show it. At 30 frames a second
    // 86400 seconds are 2592000 frames, so 2592001 is refused. A window 8192 wide at zoom 4 is
    // 32768, one past 32767, and one of 3x1 at 0.25 comes to 0.75 by 0.25, less than a pixel. In
    // single precision 1.0000000001 rounds to 1, which makes the camera's two points one. The last
    // parameter's number, 1481, has to follow the effect when parameters are added or removed.
    const struct {
        // Passed through a shell, which removes the quotes and runs each printf. Backslashes are
        // doubled for C++, so printf receives \377 and hands the program the single byte 0xff.
        // Names with spaces, such as '1 Align Scale=-5', need their inner quotes to stay one
        // argument.
        std::string arguments;
        // The complete output without its final line break, which the comparison adds. A doubled
        // backslash here stands for one printed backslash: the byte 0xff is expected as the four
        // characters \xff.
        std::string message;
    } cases[] = {
        // Unknown commands and options, missing values, extra arguments.
        {"frob", "brimlow: unknown command 'frob'; 'brimlow --help' lists the commands"},
        {"render --fast -o f.png", "brimlow render: unknown option '--fast'"},
        {"info --fast", "brimlow info: unknown option '--fast'"},
        {"render -o", "brimlow render: -o needs a value"},
        {"state --time", "brimlow state: --time needs a value"},
        {"render -o f.png -o g.png", "brimlow render: -o is given more than once"},
        {"info a.ply b.ply", "brimlow info: unexpected argument 'b.ply'"},
        {"import a.ply b.ply", "brimlow import: unexpected argument 'b.ply'"},
        {"devices extra", "brimlow devices: unexpected argument 'extra'"},
        {"project save a.json b.json c.json", "brimlow project save: unexpected argument 'c.json'"},
        {"project", "brimlow project: which command? 'brimlow project --help' lists them"},
        {"project open p.json", "brimlow project: unknown command 'open'; 'brimlow project --help' lists the commands"},
        // An option where a file is expected is never taken for the file.
        {"project new -o p.json", "brimlow project new: unknown option '-o'"},
        {"import -o a.ply", "brimlow import: unknown option '-o'"},
        // Nor is an option taken for an option's value.
        {"render -o --size 8x8", "brimlow render: -o needs a value, not the option '--size'"},
        {"export m.ply -o --quiet", "brimlow export: -o needs a value, not the option '--quiet'"},
        {"ui --panel -o", "brimlow ui: --panel needs a value, not the option '-o'"},
        {"replay -o r.png", "brimlow replay: StateDump.qes is required"},
        {"replay StateDump.qes", "brimlow replay: -o is required"},
        {"project new", "brimlow project new: FILE is required"},
        {"import", "brimlow import: FILE.ply is required"},
        {"text -o t.png", "brimlow text: TEXT is required"},
        {"text Hi", "brimlow text: -o is required"},
        {"render --size 8x8", "brimlow render: -o is required"},
        {"export m.ply", "brimlow export: -o is required"},
        {"export -o e.ply", "brimlow export: MODEL.ply or --project is required"},
        {"press info", "brimlow press: --project is required"},
        {"ui", "brimlow ui: nothing to do: give --panel, --overlay or --events"},
        // Values, checked as they are read.
        {"render --size 0x5 -o f.png", "brimlow render: --size takes WIDTHxHEIGHT of 1 to 30000 pixels each, not '0x5'"},
        {"render --size 640 -o f.png", "brimlow render: --size takes WIDTHxHEIGHT of 1 to 30000 pixels each, not '640'"},
        {"state --size 30001x5", "brimlow state: --size takes WIDTHxHEIGHT of 1 to 30000 pixels each, not '30001x5'"},
        {"ui --size 20000x5 --panel p.png", "brimlow ui: --size takes WIDTHxHEIGHT of 1 to 16384 pixels each, not '20000x5'"},
        {"render --time inf -o f.png", "brimlow render: --time takes seconds from 0 to 86400, not 'inf'"},
        {"render --time nan -o f.png", "brimlow render: --time takes seconds from 0 to 86400, not 'nan'"},
        {"state --time -1", "brimlow state: --time takes seconds from 0 to 86400, not '-1'"},
        {"state --time soon", "brimlow state: --time takes seconds from 0 to 86400, not 'soon'"},
        {"render --frames 3-1 -o f_#.png",
         "brimlow render: --frames takes FIRST-LAST, frame numbers from 0 with FIRST up to LAST, not '3-1'"},
        {"render --frames 4 -o f_#.png",
         "brimlow render: --frames takes FIRST-LAST, frame numbers from 0 with FIRST up to LAST, not '4'"},
        // A range past a day at the composition's frame rate (the effect alone: 30 frames a second),
        // the largest one included.
        {"render --frames 0-2592001 -o f_#.png",
         "brimlow render: --frames takes frames within 86400 seconds, not '0-2592001' at 30 frames a second"},
        {"render --frames 2147483647-2147483647 -o f_#.png",
         "brimlow render: --frames takes frames within 86400 seconds, not '2147483647-2147483647' at 30 frames a "
         "second"},
        {"render --depth 12 -o f.png", "brimlow render: --depth takes 8, 16 or 32, not '12'"},
        {"render --downsample 0 -o f.png", "brimlow render: --downsample takes a factor from 1 to 64, not '0'"},
        {"info m.ply --quality 9", "brimlow info: --quality takes a quality level from 0 to 5, not '9'"},
        {"info m.ply --quality high", "brimlow info: --quality takes a quality level from 0 to 5, not 'high'"},
        {"render m.ply --camera-pos 1,2 --camera-target 0,0,0 -o f.png",
         "brimlow render: --camera-pos takes X,Y,Z (three numbers), not '1,2'"},
        {"render m.ply --camera-pos 0,0,1 --camera-target 0,inf,0 -o f.png",
         "brimlow render: --camera-target takes X,Y,Z (three numbers), not '0,inf,0'"},
        {"render m.ply --camera-pos 0,1.5,-2 --camera-target 0,1.5,-2 -o f.png",
         "brimlow render: --camera-target takes a point other than --camera-pos, not '0,1.5,-2'"},
        // One point as the camera holds it, in single precision.
        {"render m.ply --camera-pos 1,1,1 --camera-target 1,1,1.0000000001 -o f.png",
         "brimlow render: --camera-target takes a point other than --camera-pos, not '1,1,1.0000000001'"},
        {"render m.ply --fov 180 -o f.png",
         "brimlow render: --fov takes a vertical angle between 0 and 180 degrees, not '180'"},
        {"render m.ply --set Scale -o f.png", "brimlow render: --set takes NAME=VALUE, not 'Scale'"},
        {"ui --zoom 0 --panel p.png", "brimlow ui: --zoom takes a factor above 0 and up to 4, not '0'"},
        {"ui --zoom 0.0001 --overlay o.png",
         "brimlow ui: --zoom 0.0001 leaves no pixel of a composition window of 1920x1080 pixels"},
        {"ui --size 3x1 --zoom 0.25 --panel p.png",
         "brimlow ui: --zoom 0.25 leaves no pixel of a composition window of 3x1 pixels"},
        // Past the longest side a window is drawn at, on either side.
        {"ui --size 16384x16384 --zoom 4 --overlay o.png",
         "brimlow ui: --zoom 4 makes a composition window of 65536x65536 pixels; --overlay draws windows of up to "
         "32767 pixels a side"},
        {"ui --size 8192x16 --zoom 4 --overlay o.png",
         "brimlow ui: --zoom 4 makes a composition window of 32768x64 pixels; --overlay draws windows of up to 32767 "
         "pixels a side"},
        {"ui --controls 4,x --panel p.png",
         "brimlow ui: --controls takes parameter indexes from 1, separated by commas, not '4,x'"},
        {"text Hi -o t.png --size 0", "brimlow text: --size takes a pixel size from 1 to 512, not '0'"},
        {"text \"$(printf 'A\\377')\" -o t.png", "brimlow text: TEXT takes a text in UTF-8, not 'A\\xff'"},
        {"text Hi --font \"$(printf '\\377')\" -o t.png", "brimlow text: --font takes a text in UTF-8, not '\\xff'"},
        // What the user typed is echoed with its control characters escaped.
        {"render --size \"$(printf '\\033[2J')\" -o f.png",
         "brimlow render: --size takes WIDTHxHEIGHT of 1 to 30000 pixels each, not '\\x1b[2J'"},
        {"render \"$(printf -- '--\\007')\" -o f.png", "brimlow render: unknown option '--\\x07'"},
        {"info a.ply \"$(printf 'b\\033')\"", "brimlow info: unexpected argument 'b\\x1b'"},
        {"state --camera fisheye", "brimlow state: --camera takes none, perspective or orthographic, not 'fisheye'"},
        {"state --light laser", "brimlow state: --light takes parallel, spot, point or ambient, not 'laser'"},
        {"press reset --model 11 --project p.json",
         "brimlow press: --model takes a model number from 1 to 10, not '11'"},
        {"press explode --project p.json",
         "brimlow press: NAME takes export, info, link, unlink, copy, paste or reset, not 'explode'"},
        // Options that do not go together.
        {"render --time 1 --frames 1-2 -o f_#.png", "brimlow render: --time excludes --frames"},
        {"render m.ply --project p.json -o f.png", "brimlow render: MODEL.ply excludes --project"},
        {"render --comp Main -o f.png", "brimlow render: --comp requires --project"},
        {"render m.ply --camera-pos 0,0,1 -o f.png", "brimlow render: --camera-pos requires --camera-target"},
        {"export m.ply --layer Splats -o e.ply", "brimlow export: --layer requires --project"},
        {"info --quality 1", "brimlow info: --quality requires MODEL.ply"},
        {"press export --model 2 --project p.json",
         "brimlow press: export is not a model's button; --model does not go with it"},
        {"press info -o e.ply --project p.json", "brimlow press: -o answers the save dialog of export only"},
        {"render --frames 0-2 -o f.png",
         "brimlow render: with --frames the output name needs a run of '#' for the frame number"},
        {"render --depth 32 -o f.png", "brimlow render: 32-bit frames are written as .exr files, not 'f.png'"},
        // Values that can be checked only once the effect's parameters are known, named as typed.
        {"render " + kSample + " --set Bogus=1 -o f.png",
         "brimlow render: --set 'Bogus=1': the effect has no parameter \"Bogus\""},
        {"render " + kSample + " --set '1 Transform Scale=abc' -o f.png",
         "brimlow render: --set '1 Transform Scale=abc': a number was expected, not \"abc\""},
        {"render " + kSample + " --set '1 Align Scale=-5' -o f.png",
         "brimlow render: --set '1 Align Scale=-5': -5 lies outside 0..inf"},
        {"render " + kSample + " --set '1 Crop Shape Type=Cube' -o f.png",
         "brimlow render: --set '1 Crop Shape Type=Cube': \"Cube\" is not one of Sphere|Box"},
        {"ui --on Bogus --panel p.png", "brimlow ui: --on 'Bogus': the effect has no checkbox \"Bogus\""},
        {"ui --on '1 Model' --panel p.png", "brimlow ui: --on '1 Model': the effect has no checkbox \"1 Model\""},
        {"ui --controls 99999 --panel p.png",
         "brimlow ui: --controls 99999: the effect has no parameter 99999 (its last is 1481)"},
        {"ui --controls 42,2 --panel p.png", "brimlow ui: --controls 2: \"1 Show Model\" is not a custom control"},
    };
    // One folder serves all the rows, which works only because none may leave anything in it. A
    // row that is meant to succeed in writing does not belong in this table.
    const TempFolder folder("brimlow-command-line");
    for (const auto& c : cases) {
        // The last argument is the folder the program runs in. Relative outputs such as f.png
        // would land there, where the check for an empty folder finds them.
        const ProgramRun run = RunProgram(c.arguments, true, "", folder.Path());
        // The code tells a refused command line from a run that got further: a file that cannot be
        // read ends with 1, so a row naming the absent m.ply would show it if the file were opened
        // before the options were checked.
        EXPECT_EQ(run.exitCode, 2) << c.arguments << "\n" << run.output;
        // Compared as a whole, not searched, so a second message, a warning or a help text printed
        // after the error fails the row.
        EXPECT_EQ(run.output, c.message + "\n") << c.arguments;
        // As the folder is shared, a file left by one row makes the later rows fail here too; the
        // first one reported is the one that wrote it.
        EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << c.arguments;
    }
}

} // namespace
