// The brimlow program as a user runs it.

#include "RunProgram.h"
#include "Source/ExceptionText.h"
#include "support/Flavour.h"
#include "support/LoaderLookup.h"
#include "support/NestedJson.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using brimlow::test::FileThatDefines;
using brimlow::test::ThrowText;
using brimlow::test::WithoutLine;
using brimlow::test::NestedArrays;
using brimlow::test::ProgramRun;
using brimlow::test::TempFolder;

ProgramRun RunProgram(const std::string& arguments)
{
    return brimlow::test::RunProgram(arguments);
}

TEST(Program, InfoPrintsTheRegistration)
{
    const ProgramRun run = RunProgram("info");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char* line : {"Name                Brimlow\n", "Match name          vantorel Brimlow\n",
                             "Category            vantorel\n", "Entry point         EffectMain\n",
                             "Kind                eFKT\n", "API version         13.27\n",
                             "Version             1.3.5 release, build 0 (packed 634368, 0x9AE00)\n",
                             "Out flags           0x02108450\n", "Out flags 2         0x08801406\n",
                             "Global setup        ok, matches the registration data\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
}

TEST(Program, ExitCodesAndMessages)
{
    const struct {
        std::string arguments;
        int exitCode;
        std::string text;
    } cases[] = {
        {"info --plugin /nonexistent/Brimlow.so", 1,
         "brimlow info: /nonexistent/Brimlow.so: cannot be read: No such file or directory\n"},
        {"info --plugin /etc/hostname", 1,
         "brimlow info: The plug-in library /etc/hostname is not a shared library: it does not start with the ELF "
         "signature (7f 45 4c 46)\n"},
        {"info /nonexistent/model.ply", 1,
         "brimlow info: /nonexistent/model.ply: cannot be read: No such file or directory"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunProgram(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.text), std::string::npos) << c.arguments << "\n" << run.output;
    }
}

// A library named without a folder is the file of that name in the working folder, as any other
// file the program is given: the system's library paths are not searched for it.
TEST(Program, APluginNamedWithoutAFolderIsTheFileInTheWorkingFolder)
{
    const TempFolder folder("brimlow-plugin");
    for (const char* file : {"Brimlow.so", "Brimlow.json"}) // the library and its registration data
        std::filesystem::copy_file(std::string(brimlow::test::FlavourDir()) + "/lib/" + file, folder / file);
    folder.Write("m.ply", "ply\n");
    const ProgramRun loaded = brimlow::test::RunProgram("info --plugin Brimlow.so", true, "", folder.Path());
    EXPECT_EQ(loaded.exitCode, 0) << loaded.output;
    EXPECT_NE(loaded.output.find("Name                Brimlow\n"), std::string::npos) << loaded.output;

    const ProgramRun refused = brimlow::test::RunProgram("info --plugin m.ply", true, "", folder.Path());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.output, "brimlow info: The plug-in library m.ply is not a shared library: it does not start "
                              "with the ELF signature (7f 45 4c 46)\n");
}

// A plug-in whose files are broken is refused with exit code 1 and a one-line message that names
// the file and says what is wrong with it, before the library is loaded: one cut short would kill
// the program when it is mapped, and the loader's own words for a damaged header are often false.
// Each broken library but the damaged ones is the build's own, reached through a symbolic link,
// with broken registration data beside the link.
TEST(Program, ABrokenPluginIsRefusedNamingTheFileAndWhatIsWrong)
{
    const TempFolder folder("brimlow-broken-plugin");
    const std::filesystem::path lib = std::filesystem::path(brimlow::test::FlavourDir()) / "lib";
    // A copy of the library's bytes, changed, with its registration data.
    const auto damage = [&](const std::string& plugin, const std::string& name,
                            const std::function<void(std::string&)>& change) {
        std::string bytes = brimlow::test::FileBytes(lib / (plugin + ".so"));
        change(bytes);
        folder.Write(name + ".so", bytes);
        std::filesystem::copy_file(lib / (plugin + ".json"), folder / (name + ".json"));
    };
    const auto cutAt = [](size_t size) { return [size](std::string& bytes) { bytes.resize(size); }; };
    damage("Brimlow", "cut", cutAt(100000));
    damage("Quillary", "qcut", cutAt(10000));
    damage("Brimlow", "short", cutAt(3));
    damage("Brimlow", "zeros", [](std::string& bytes) { std::fill(bytes.begin() + 4, bytes.end(), '\0'); });
    damage("Brimlow", "arm", [](std::string& bytes) { bytes[18] = static_cast<char>(183); }); // e_machine: AArch64
    damage("Quillary", "qexec", [](std::string& bytes) { bytes[16] = 2; });                  // e_type: a program
    std::string wide = "[0";
    for (int element = 1; element < 5000000; ++element)
        wide += ",0";
    const std::string deep = NestedArrays(100000);
    const std::string nested = NestedArrays(511); // as deep as a text read may nest it, below the object
    for (const auto& [name, registration] :
         {std::pair<std::string, std::string>{"empty", "{}"}, {"garbage", "garbage"}, {"alone", ""},
          {"deep", "{\"kind\": " + deep + "}"}, {"nested", "{\"kind\": " + nested + "}"},
          {"wide", "{\"kind\": " + wide + "]}"}}) {
        std::filesystem::create_symlink(lib / "Brimlow.so", folder / (name + ".so"));
        if (!registration.empty())
            folder.Write(name + ".json", registration);
    }
    std::filesystem::create_symlink(folder / "loop.so", folder / "loop.so");
    const std::string model = std::string(BRIMLOW_SOURCE_DIR) + "/samples/torus.ply";
    const std::string f = folder.Path().string() + "/";
    const std::string l = lib.string() + "/";
    const struct {
        std::string arguments;
        std::string message; // the start of the program's one line
    } cases[] = {
        {"info --plugin " + f + "cut.so",
         "brimlow info: The plug-in library " + f + "cut.so is damaged: it ends at byte 100000, before the end of "
         "the code and data it loads (byte "},
        {"render " + model + " --size 8x8 --plugin " + f + "cut.so -o " + f + "out.png",
         "brimlow render: The plug-in library " + f + "cut.so is damaged: it ends at byte 100000, "},
        {"import " + model + " --importer " + f + "qcut.so",
         "brimlow import: The plug-in library " + f + "qcut.so is damaged: it ends at byte 10000, "},
        {"info --plugin " + f + "loop.so",
         "brimlow info: " + f + "loop.so: cannot be read: Too many levels of symbolic links\n"},
        {"info --plugin " + l + "Quillary.so",
         "brimlow info: " + l + "Quillary.json: the registration data of a general plug-in (kind \"AEgx\"), not of an "
         "effect (kind \"eFKT\")\n"},
        {"import " + model + " --importer " + l + "Brimlow.so",
         "brimlow import: " + l + "Brimlow.json: the registration data of an effect (kind \"eFKT\"), not of a general "
         "plug-in (kind \"AEgx\")\n"},
        {"info --plugin " + f + "empty.so", "brimlow info: " + f + "empty.json: the registration data has no \"kind\"\n"},
        {"info --plugin " + f + "garbage.so", "brimlow info: " + f + "garbage.json: not JSON: at line 1, column 1: "},
        {"info --plugin " + f + "alone.so",
         "brimlow info: " + f + "alone.json: cannot be read: No such file or directory\n"},
        {"info --plugin " + f + "short.so",
         "brimlow info: The plug-in library " + f + "short.so is damaged: it ends within its ELF header, at byte 3\n"},
        {"info --plugin " + f + "zeros.so",
         "brimlow info: The plug-in library " + f +
             "zeros.so is damaged: its ELF header gives no class (byte 4 is 0)\n"},
        {"info --plugin " + f + "arm.so",
         "brimlow info: The plug-in library " + f + "arm.so is a library for another machine (AArch64)\n"},
        {"import " + model + " --importer " + f + "qexec.so",
         "brimlow import: The plug-in library " + f + "qexec.so is not a shared library: it is a program\n"},
        {"info --plugin " + f + "deep.so",
         "brimlow info: " + f + "deep.json: not JSON: at line 1, column 521: arrays and objects nest more than 512 "
         "levels deep\n"},
        {"info --plugin " + f + "nested.so",
         "brimlow info: " + f + "nested.json: the registration data's \"kind\" is an array of 1 element: " +
             std::string(40, '[') + "..., not a text\n"},
        {"info --plugin " + f + "wide.so",
         "brimlow info: " + f + "wide.json: the registration data's \"kind\" is an array of 5000000 elements: "
         "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0..., not a text\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = RunProgram(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.output.rfind(c.message, 0), 0u) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
}

// A registration file names the entry point the host calls with the plug-in's arguments: the host
// takes only the function the effect registers as its entry point, and for the importer only a
// function its library defines itself, never one of the libraries it depends on (the C library's
// "abort" or "exit", which would end the program) nor one that does not exist. Each refusal is one
// line naming the file and the symbol, with exit code 1.
TEST(Program, AnEntryPointTheLibraryDoesNotDefineIsRefused)
{
    const TempFolder folder("brimlow-entry-point");
    const std::filesystem::path lib = std::filesystem::path(brimlow::test::FlavourDir()) / "lib";
    // The plug-in's library through a link, beside its registration data naming another entry point.
    const auto naming = [&](const std::string& plugin, const std::string& entryPoint) {
        const std::string name = plugin + "-" + entryPoint;
        std::filesystem::create_symlink(lib / (plugin + ".so"), folder / (name + ".so"));
        std::ifstream stream(lib / (plugin + ".json"));
        std::string data(std::istreambuf_iterator<char>(stream), {});
        const std::string own = plugin == "Brimlow" ? "\"EffectMain\"" : "\"EntryPoint\"";
        data.replace(data.find(own), own.size(), "\"" + entryPoint + "\"");
        folder.Write(name + ".json", data);
        return (folder / name).string();
    };
    const std::string model = std::string(BRIMLOW_SOURCE_DIR) + "/samples/torus.ply";
    const auto effect = [&](const std::string& entryPoint) {
        const std::string files = naming("Brimlow", entryPoint);
        return std::pair<std::string, std::string>{
            "info --plugin " + files + ".so",
            "brimlow info: " + files + ".json: the registration data's \"entryPoint\" is \"" + entryPoint +
                "\", but the effect registers \"EffectMain\" as its entry point\n"};
    };
    const auto importer = [&](const std::string& entryPoint, const std::string& wrong) {
        const std::string files = naming("Quillary", entryPoint);
        return std::pair<std::string, std::string>{
            "import " + model + " --importer " + files + ".so",
            "brimlow import: The plug-in library " + files + ".so " + wrong + "\n"};
    };
    const std::pair<std::string, std::string> cases[] = {
        effect("abort"),
        effect("exit"),
        effect("free"),
        effect("printf"),
        effect("PluginDataEntryFunction"),
        effect("EntryPoint"),
        effect("NoSuchFunction"),
        importer("abort", "does not define abort: the loader finds it in " + FileThatDefines("abort")),
        importer("exit", "does not define exit: the loader finds it in " + FileThatDefines("exit")),
        importer("free", "does not define free: the loader finds it in " + FileThatDefines("free")),
        importer("printf", "does not define printf: the loader finds it in " + FileThatDefines("printf")),
        importer("PluginDataEntryFunction", "does not export PluginDataEntryFunction"),
        importer("NoSuchFunction", "does not export NoSuchFunction"),
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(arguments);
        const ProgramRun run = RunProgram(arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, message);
    }
}

// The Windows settings store under a stand-in root of the test's making: what the effect cannot use
// (no folder can be made where a file stands, a section file that cannot be opened, holds no JSON or
// whose value runs past the bound of what is read) fails its global setup, and the program stops
// there with the effect's message, as a host refuses to load the effect: its own text, or a
// library's error as the entry point reports a standard exception. Nothing is written: every entry
// is left as it was.
TEST(Program, SettingsTheEffectCannotUseStopItsSetup)
{
    if (brimlow::test::IsMetal())
        GTEST_SKIP() << "the Windows settings store";
    const std::filesystem::path folder = std::filesystem::path("AppData") / "Roaming" / "vantorel" / "Plugins" / "BrimlowAE";
    const struct {
        std::filesystem::path entry;
        bool isFolder;
        std::string text;
        std::string command;
        std::string message; // "{entry}" stands for the entry's path
    } cases[] = {
        {"AppData", false, "", "params", "Failed to get CSIDL_APPDATA directory."},
        {"AppData", false, "", "render --size 8x8 -o ", "Failed to get CSIDL_APPDATA directory."},
        {folder, false, "", "params",
         "Unexpected exception with message \"filesystem error: cannot create directories: Not a directory [{entry}]\"\n"},
        {folder / "Settings.json", true, "", "params", "\"Failed to open file for reading: {entry}\""},
        {folder / "Settings.json", false, "{\"garbage", "params",
         "Unexpected exception with message \"[json.exception.parse_error.101]"},
        {folder / "Settings.json", false, "\"" + std::string(16 * 1024 * 1024, 'a') + "\"", "params",
         "\"Failed to read file: {entry}: its JSON value runs past 16777216 bytes, the most a settings file may hold\""},
    };
    for (const auto& c : cases) {
        const TempFolder root("brimlow-settings");
        const std::filesystem::path entry = root / c.entry;
        if (c.isFolder)
            std::filesystem::create_directories(entry);
        else {
            std::filesystem::create_directories(entry.parent_path());
            std::ofstream(entry) << c.text;
        }
        std::string command = c.command;
        if (command.ends_with("-o "))
            command += (root / "frame.png").string();
        const ProgramRun run = brimlow::test::RunProgram(command, true, "BRIMLOW_WIN32_ROOT=" + root.Path().string());
        SCOPED_TRACE(c.entry.string() + ", " + command + "\n" + run.output);
        EXPECT_EQ(run.exitCode, 1);
        const std::string verb = command.substr(0, command.find(' '));
        EXPECT_NE(run.output.find("brimlow " + verb + ": the effect's global setup failed with error 512: "),
                  std::string::npos);
        // The plug-in names its settings through the application-data folder the stand-in holds, which
        // the user finds under the stand-ins' root.
        std::string message = c.message;
        if (const size_t at = message.find("{entry}"); at != std::string::npos)
            message.replace(at, 7, entry.string());
        EXPECT_NE(run.output.find(message), std::string::npos) << message;
        EXPECT_EQ(run.output.find("/proc/self/fd/"), std::string::npos) << "a held folder's path";
        EXPECT_FALSE(std::filesystem::exists(root / "frame.png"));
        if (c.isFolder) {
            EXPECT_TRUE(std::filesystem::is_directory(entry));
            EXPECT_TRUE(std::filesystem::is_empty(entry));
        } else {
            std::ifstream kept(entry);
            EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(kept), {}) == c.text) << "left as it was";
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry.parent_path()), {}), 1) << "nothing beside it";
    }
}

// The output without the lines the GPU core relays from the Vulkan validation layer, which
// BRIMLOW_GPU_VALIDATION=1 asks for ("GPU validation: vkCreateInstance: ..."): the program's and the
// stand-ins' own lines.
std::string WithoutRelayedValidation(const std::string& output)
{
    std::string own;
    for (size_t start = 0, end = 0; start < output.size(); start = end) {
        end = std::min(output.find('\n', start), output.size() - 1) + 1;
        if (output.compare(start, 16, "GPU validation: ") != 0)
            own.append(output, start, end - start);
    }
    return own;
}

// Without a Vulkan driver, or without a folder for what the system keeps per user, the stand-ins
// say on standard error, in one line each, what is missing and what provides it or which variables
// name it; the effect's own texts stay as they are. With no driver the Metal stand-in lists no GPU,
// so a command that draws nothing still ends well; Direct3D 12 finds no adapter and stops the
// effect's setup.
TEST(Program, AMissingPlatformIsNamedOnStandardError)
{
    const TempFolder folder("brimlow-platform");
    const std::string home = folder.Write("home", "a file, not a folder").string();
    const std::string noRoots = "env -u BRIMLOW_STANDIN_ROOT -u BRIMLOW_WIN32_ROOT -u BRIMLOW_FOUNDATION_ROOT ";
    const std::string noDriver = "No Vulkan driver was found where VK_ICD_FILENAMES (/nonexistent) sends the loader: "
                                 "the GPU stand-ins draw through a Vulkan 1.3 driver; Mesa's lavapipe (Debian package "
                                 "mesa-vulkan-drivers, which `make setup` installs) is one\n";
    const std::string win32Root = " (BRIMLOW_WIN32_ROOT, else BRIMLOW_STANDIN_ROOT, else HOME names it)\n";
    const std::string foundationRoot = " (BRIMLOW_FOUNDATION_ROOT, else BRIMLOW_STANDIN_ROOT, else HOME names it)\n";
    const std::string notAFolder = ": Not a directory; its root folder comes from HOME";
    const std::string settingsLost = "\nbrimlow params: " +
                                     ThrowText("PersistentJsonDataMac.cpp", "qe::PersistentJsonData::SaveSections",
                                               "Failed to save the persistent settings",
                                               "PF_Err_INTERNAL_STRUCT_DAMAGED") + "\n";
    const struct {
        std::string flavour;
        std::string environment;
        std::string command;
        int exitCode;
        std::vector<std::string> lines; // each found in the output
    } cases[] = {
        {"metal", "VK_ICD_FILENAMES=/nonexistent", "params", 0, {"Metal stand-in: " + noDriver}},
        // Under validation the layer's own messages are relayed besides, in the layer's words.
        {"metal", "BRIMLOW_GPU_VALIDATION=1 VK_ICD_FILENAMES=/nonexistent", "params", 0,
         {"Metal stand-in: " + noDriver}},
        // The settings are stored when the effect is set down: where they cannot be, the effect says so
        // then, and the run fails.
        {"metal", noRoots + "-u HOME", "params", 1,
         {"Foundation stand-in: no root folder for what macOS keeps per user: none is set" + foundationRoot,
          settingsLost}},
        {"metal", noRoots + "HOME=" + home, "params", 1,
         {"Foundation stand-in: cannot make the folder " + home + "/.brimlow/foundation/Library/Preferences" +
              notAFolder + foundationRoot,
          settingsLost}},
        {"dx12", "VK_ICD_FILENAMES=/nonexistent", "params", 1,
         {"DXGI stand-in: " + noDriver, "Failed to get compatible DX12 hardware adapter."}},
        {"dx12", "BRIMLOW_GPU_VALIDATION=1 VK_ICD_FILENAMES=/nonexistent", "params", 1,
         {"DXGI stand-in: " + noDriver, "Failed to get compatible DX12 hardware adapter."}},
        {"dx12", noRoots + "-u HOME", "params", 1,
         {"Win32 stand-in: no root folder for what Windows keeps per user: none is set" + win32Root,
          "Failed to get CSIDL_APPDATA directory."}},
        {"dx12", noRoots + "HOME=" + home, "params", 1,
         {"Win32 stand-in: SHGetFolderPathW: cannot make the folder " + home + "/.brimlow/win32/AppData/Roaming" +
              notAFolder + win32Root,
          "Failed to get CSIDL_APPDATA directory."}},
        {"dx12", noRoots + "HOME=" + home, "text Hi -o " + (folder / "t.png").string(), 1,
         {"Win32 stand-in: SHGetFolderPathW: cannot make the folder " + home + "/.brimlow/win32/Windows/Fonts" +
              notAFolder + win32Root,
          "Failed to find the file of the system font \"Courier\""}},
    };
    for (const auto& c : cases) {
        if (c.flavour != brimlow::test::Flavour())
            continue;
        const ProgramRun run = brimlow::test::RunProgram(c.command, true, c.environment);
        SCOPED_TRACE(c.environment + " " + c.command + "\n" + run.output);
        EXPECT_EQ(run.exitCode, c.exitCode);
        for (const std::string& line : c.lines)
            EXPECT_NE(WithoutLine(run.output).find(line), std::string::npos) << line;
        EXPECT_EQ(WithoutRelayedValidation(run.output).find("vkCreateInstance"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "t.png"));
}

// A file for brimlow import in a fresh folder; the importer never reads it.
std::filesystem::path ImportFixture(const std::string& name)
{
    static const TempFolder folder("brimlow-import");
    return folder.Write(name, "ply\n");
}

TEST(Program, ImportMakesAGreyStillFootageItemThroughTheImporter)
{
    const std::filesystem::path file = ImportFixture("model.ply");
    const ProgramRun run = RunProgram("import " + file.string());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const std::string line : {"Input module        vantorel Brimlow (iPLY)\n",
                                   "Footage item        model.ply\n", "Size                128 x 128\n",
                                   "Still               yes\n", "Depth               24\n",
                                   "Panel name          vantorel\n", "Panel type          PLY (Brimlow)\n",
                                   "Panel description   Model for use with vantorel Brimlow effect\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
}

TEST(Program, ImportRefusesWhatTheImporterDoesNotClaim)
{
    const std::filesystem::path text = ImportFixture("notes.txt");
    const struct {
        std::string arguments;
        int exitCode;
        std::string text;
    } cases[] = {
        {"import " + text.string(), 1,
         "brimlow import: The file " + text.string() +
             " cannot be imported: no importer reads files with the extension \".txt\"\n"},
        {"import a.ply --importer /nonexistent/Quillary.so", 1,
         "brimlow import: /nonexistent/Quillary.so: cannot be read: No such file or directory\n"},
        {"import " + text.parent_path().string(), 1,
         "brimlow import: " + text.parent_path().string() + ": cannot be read: Is a directory\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunProgram(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.text), std::string::npos) << c.arguments << "\n" << run.output;
    }
}

// A file the host cannot open is refused before any importer sees it, as a compositing host
// refuses it; the importer itself takes any file, even an empty one.
TEST(Program, ImportRefusesAFileTheHostCannotRead)
{
    const std::filesystem::path locked = ImportFixture("locked.ply");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // Root reads every file: the program runs without the capabilities that let it.
    const ProgramRun run =
        brimlow::test::RunProgram("import " + locked.string(), true, brimlow::test::WithoutRootsFileRights());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(run.output, "brimlow import: " + locked.string() + ": cannot be read: Permission denied\n");

    const std::filesystem::path empty = ImportFixture("empty.ply");
    std::filesystem::resize_file(empty, 0);
    const ProgramRun taken = RunProgram("import " + empty.string());
    EXPECT_EQ(taken.exitCode, 0) << taken.output;
    EXPECT_NE(taken.output.find("Size                128 x 128\n"), std::string::npos) << taken.output;
}

} // namespace
