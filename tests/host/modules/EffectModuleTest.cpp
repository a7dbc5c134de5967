// What the host reads of an effect before it runs it: the registration data beside the library.
#include "BrimlowHost/Error.h"
#include "BrimlowHost/PrintableText.h"
#include "BrimlowHost/files/ReadFile.h"
#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/modules/ImporterLibrary.h"
#include "support/Flavour.h"
#include "support/NameSwaps.h"
#include "support/NestedJson.h"
#include "support/NoWaiting.h"
#include "support/ReplacedNew.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>

namespace {

using namespace brimlow::host;

TEST(EffectModule, DescribesPackedVersions)
{
    EXPECT_EQ(DescribePackedVersion(634368), "1.3.5 release, build 0");
    EXPECT_EQ(DescribePackedVersion(633856), "1.3.5 beta, build 0");
    EXPECT_EQ(DescribePackedVersion(0x9B600), "1.3.6 release, build 0");
    EXPECT_EQ(DescribePackedVersion(PF_VERSION(9, 1, 2, PF_Stage_RELEASE, 7)), "9.1.2 release, build 7");
    EXPECT_EQ(FourCharToString(AE_FOUR_CHAR('e', 'F', 'K', 'T')), "eFKT");
}

// Registration data the host cannot use is refused naming the file and what is wrong with it, in
// the user's words: the effect's and the importer's readers alike.
TEST(EffectModule, RefusesMissingAndBrokenRegistrationData)
{
    const brimlow::test::TempFolder folder("brimlow-host-test");
    const nlohmann::json effect = ReadJsonFile(RegistrationFile(TEST_EFFECT_LIBRARY));
    const auto changed = [&](const char* key, const nlohmann::json& value) {
        nlohmann::json data = effect;
        if (value.is_null())
            data.erase(key);
        else
            data[key] = value;
        return data.dump();
    };
    std::filesystem::create_symlink(folder / "loop.json", folder / "loop.json");
    const struct {
        std::string file;
        std::optional<std::string> text; // none: the file is not written
        bool importer;                   // read as an importer's, else as an effect's
        std::string message;             // after the file's name; the start of it
    } cases[] = {
        {"missing.json", std::nullopt, false, ": cannot be read: No such file or directory"},
        {"loop.json", std::nullopt, false, ": cannot be read: Too many levels of symbolic links"},
        {"broken.json", "{\"kind\": \"eFKT\"", false, ": not JSON: at line 1, column 16: "},
        {"list.json", "[\"eFKT\"]", false, ": the registration data is not a JSON object"},
        {"empty.json", "{}", false, ": the registration data has no \"kind\""},
        {"partial.json", "{\"kind\": \"eFKT\"}", false, ": the registration data has no \"name\""},
        {"unnamed.json", changed("name", nullptr), false, ": the registration data has no \"name\""},
        {"named.json", changed("name", 5), false, ": the registration data's \"name\" is 5, not a text"},
        {"version.json", changed("version", "1.0"), false,
         ": the registration data's \"version\" is \"1.0\", not a whole number"},
        {"api.json", changed("apiVersion", {13}), false,
         ": the registration data's \"apiVersion\" is [13], not two whole numbers"},
        {"importer.json", changed("kind", "AEgx"), false,
         ": the registration data of a general plug-in (kind \"AEgx\"), not of an effect (kind \"eFKT\")"},
        {"effect.json", effect.dump(), true,
         ": the registration data of an effect (kind \"eFKT\"), not of a general plug-in (kind \"AEgx\")"},
        {"other.json", changed("kind", "eTST"), true,
         ": the registration data of a plug-in of kind \"eTST\", not of a general plug-in (kind \"AEgx\")"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file = folder / c.file;
        if (c.text)
            folder.Write(c.file, *c.text);
        try {
            if (c.importer)
                ReadImporterRegistrationData(file);
            else
                ReadRegistrationData(file);
            ADD_FAILURE() << c.file << " is read";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(file.string() + c.message, 0), 0u) << e.what();
        }
    }
    EXPECT_EQ(ReadRegistrationData(RegistrationFile(TEST_EFFECT_LIBRARY)).name, "Test Effect");
}

// Memory that runs out at any allocation in turn while registration data is read, used or refused
// ends the reading in the shortage, or the host's error where one could still be made, and nothing
// else: the data read is taken apart without allocating, where the JSON library's own destruction
// would end the program.
TEST(EffectModule, RegistrationDataReadWhereMemoryRunsOutEndsInTheShortage)
{
    const brimlow::test::TempFolder folder("brimlow-host-test");
    nlohmann::json data = ReadJsonFile(RegistrationFile(TEST_EFFECT_LIBRARY));
    data["notes"] = nlohmann::json::parse(R"([[1, {"a": [2, "a string longer than a short one's room"]}], [3, [4]]])");
    const std::filesystem::path effect = folder.Write("effect.json", data.dump());
    const auto read = [&] { ReadRegistrationData(effect); };
    const auto refused = [&] { ReadImporterRegistrationData(effect); };
    const auto isTheHostsError = [](const std::exception_ptr& thrown) {
        try {
            std::rethrow_exception(thrown);
        } catch (const Error&) {
            return true;
        } catch (...) {
            return false;
        }
    };
    for (const auto& reading : {std::function<void()>(read), std::function<void()>(refused)}) {
        brimlow::test::WithMemoryRunningOutAtEachAllocation(reading, [&](const std::exception_ptr& thrown, size_t granted) {
            EXPECT_TRUE(brimlow::test::IsTheShortage(thrown) || (thrown && isTheHostsError(thrown)))
                << "memory running out after " << granted;
        });
    }
}

// The effect's registration data, and the smallest an importer's can be.
nlohmann::json EffectData()
{
    return ReadJsonFile(RegistrationFile(TEST_EFFECT_LIBRARY));
}

nlohmann::json ImporterData()
{
    return {{"kind", "AEgx"}, {"name", "n"}, {"category", "c"}, {"version", 1}, {"entryPoint", "EntryPoint"}};
}

// The message that reading registration data of this text throws, or "read".
std::string ReadingMessage(const brimlow::test::TempFolder& folder, const std::string& text, bool importer)
{
    const std::filesystem::path file = folder.Write("data.json", text);
    try {
        if (importer)
            ReadImporterRegistrationData(file);
        else
            ReadRegistrationData(file);
        return "read";
    } catch (const Error& e) {
        return e.what();
    }
}

// Each number is read as its field's type holds it, and one out of that range is refused, never
// wrapped: versions are two 16-bit words, the packed version a 32-bit word, bit words 32 unsigned
// bits (0x88801406 is written 2290095110), the reserved info a signed 32-bit number.
TEST(EffectModule, RegistrationNumbersOutsideTheirFieldsAreRefused)
{
    const brimlow::test::TempFolder folder("brimlow-host-test");
    const std::string words = "a whole number from 0 to 4294967295";
    const struct {
        bool importer;
        const char* key;
        nlohmann::json value;
        std::string message; // after "FILE: the registration data's "KEY" is "
    } cases[] = {
        {false, "version", -1, "-1, not " + words},
        {false, "version", 4294967296, "4294967296, not " + words},
        {false, "version", 9223372036854775808u, "9223372036854775808, not " + words},
        {false, "version", 18446744073709551615u, "18446744073709551615, not " + words},
        {false, "version", 1e30, "1e+30, not " + words},
        {false, "apiVersion", {-13, -27}, "[-13,-27], not two whole numbers from 0 to 65535"},
        {false, "apiVersion", {99999999999, 0}, "[99999999999,0], not two whole numbers from 0 to 65535"},
        {false, "apiVersion", {13, 65536}, "[13,65536], not two whole numbers from 0 to 65535"},
        {false, "apiVersion", {13, 27, 0}, "[13,27,0], not two whole numbers from 0 to 65535"},
        {false, "registrationVersion", {2, 0, 0}, "[2,0,0], not two whole numbers from 0 to 65535"},
        {false, "registrationVersion", {-2, 0}, "[-2,0], not two whole numbers from 0 to 65535"},
        {false, "infoFlags", -1, "-1, not " + words},
        {false, "outFlags", 4294967296, "4294967296, not " + words},
        {false, "outFlags2", -2147483648, "-2147483648, not " + words},
        {false, "reservedInfo", 2147483648, "2147483648, not a whole number from -2147483648 to 2147483647"},
        {false, "reservedInfo", -2147483649, "-2147483649, not a whole number from -2147483648 to 2147483647"},
        {true, "version", -1, "-1, not " + words},
        {true, "version", 4294967296, "4294967296, not " + words},
    };
    for (const auto& c : cases) {
        nlohmann::json data = c.importer ? ImporterData() : EffectData();
        data[c.key] = c.value;
        EXPECT_EQ(ReadingMessage(folder, data.dump(), c.importer),
                  (folder / "data.json").string() + ": the registration data's \"" + c.key + "\" is " + c.message);
    }

    // A whole number written with a fraction or an exponent is refused saying so; a value with a
    // fraction, or one out of range however written, is refused as any other.
    const struct {
        const char* key;
        std::string spelling;
        std::string message; // after "FILE: the registration data's "KEY" is "
    } spelled[] = {
        {"version", "634368.0", "634368.0, written with a fraction or an exponent, not as " + words},
        {"version", "6.34368e5", "634368.0, written with a fraction or an exponent, not as " + words},
        {"version", "634368E+0", "634368.0, written with a fraction or an exponent, not as " + words},
        {"version", "4294967295.0", "4294967295.0, written with a fraction or an exponent, not as " + words},
        {"apiVersion", "[13.0, 27]", "[13.0,27], written with a fraction or an exponent, not as two whole numbers "
                                     "from 0 to 65535"},
        {"reservedInfo", "-2147483648.0", "-2147483648.0, written with a fraction or an exponent, not as a whole "
                                          "number from -2147483648 to 2147483647"},
        {"version", "634368.5", "634368.5, not " + words},
        {"version", "4294967296.0", "4294967296.0, not " + words},
        {"version", "-1.0", "-1.0, not " + words},
        {"apiVersion", "[13.5, 27]", "[13.5,27], not two whole numbers from 0 to 65535"},
    };
    for (const auto& c : spelled) {
        nlohmann::json data = EffectData();
        data[c.key] = "@";
        std::string text = data.dump();
        text.replace(text.find("\"@\""), 3, c.spelling);
        EXPECT_EQ(ReadingMessage(folder, text, false),
                  (folder / "data.json").string() + ": the registration data's \"" + c.key + "\" is " + c.message);
    }

    // The ends of each range are read as written.
    nlohmann::json edges = EffectData();
    edges.update({{"version", 4294967295}, {"apiVersion", {65535, 0}}, {"registrationVersion", {0, 65535}},
                  {"infoFlags", 4294967295}, {"outFlags", 2290095110}, {"outFlags2", 0},
                  {"reservedInfo", -2147483648}});
    const EffectRegistrationData read = ReadRegistrationData(folder.Write("edges.json", edges.dump()));
    EXPECT_EQ(read.version, 4294967295u);
    EXPECT_EQ(read.apiVersionMajor, 65535);
    EXPECT_EQ(read.apiVersionMinor, 0);
    EXPECT_EQ(read.registrationVersionMinor, 65535);
    EXPECT_EQ(read.infoFlags, -1);
    EXPECT_EQ(static_cast<uint32_t>(read.outFlags), 0x88801406u);
    EXPECT_EQ(read.outFlags2, 0);
    EXPECT_EQ(read.reservedInfo, INT32_MIN);
}

// A value nested as deep as a text read may nest it (510 levels, below the data's object and an
// array around it), or of 5 million elements, under any key the readers read, is named by its kind
// and the start of its spelling: one short line.
TEST(EffectModule, AHugeOrDeepValueIsQuotedInOneShortLine)
{
    const brimlow::test::TempFolder folder("brimlow-host-test");
    const size_t depth = 510;
    const std::string deepArray = brimlow::test::NestedArrays(depth);
    const std::string deepObject = brimlow::test::NestedObjects(depth);
    std::string wide = "[0";
    for (size_t element = 1; element < 5000000; ++element)
        wide += ",0";
    wide += "]";
    const std::string deepArrayExcerpt = "an array of 1 element: " + std::string(40, '[') + "...";
    std::string deepObjectExcerpt = "an object of 1 name: ";
    for (int level = 0; level < 8; ++level)
        deepObjectExcerpt += "{\"a\":";
    deepObjectExcerpt += "...";
    const std::string wideExcerpt = "an array of 5000000 elements: [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0...";

    const auto check = [&](bool importer, const std::string& key, const std::string& value,
                           const std::string& excerpt) {
        // The value takes the place of a marker, so that the test never builds the deep value itself.
        nlohmann::json data = importer ? ImporterData() : EffectData();
        data[key] = "MARKER";
        std::string text = data.dump();
        text.replace(text.find("\"MARKER\""), 8, value);
        const std::string message = ReadingMessage(folder, text, importer);
        const std::string start = (folder / "data.json").string() + ": the registration data's \"" + key + "\" is " +
                                  excerpt + ", not ";
        EXPECT_EQ(message.rfind(start, 0), 0u) << key << ": " << message.substr(0, 200);
        EXPECT_LT(message.size(), start.size() + 60) << key;
        EXPECT_EQ(message.find('\n'), std::string::npos) << key;
    };
    for (const bool importer : {false, true}) {
        check(importer, "kind", deepArray, deepArrayExcerpt);
        check(importer, "kind", deepObject, deepObjectExcerpt);
    }
    check(false, "kind", wide, wideExcerpt); // the readers share the check of "kind"
    for (const char* key : {"name", "category", "matchName", "entryPoint", "registrationVersion", "apiVersion",
                            "version", "infoFlags", "outFlags", "outFlags2", "reservedInfo"})
        check(false, key, deepArray, deepArrayExcerpt);
    check(false, "apiVersion", "[" + deepArray + ",0]", "an array of 2 elements: " + std::string(40, '[') + "...");
    for (const char* key : {"name", "category", "version", "entryPoint"})
        check(true, key, deepObject, deepObjectExcerpt);
}

// The host looks up only the entry point the effect registers: a registration file that names any
// other symbol (a function of the C library, the library's own registration entry, one that does not
// exist, the entry point of an effect that registers none) is refused before any of it is looked
// up, let alone called.
TEST(EffectModule, AnEntryPointOtherThanTheOneTheEffectRegistersIsRefused)
{
    const brimlow::test::TempFolder folder("brimlow-host-test");
    std::filesystem::create_symlink(TEST_EFFECT_LIBRARY, folder / "effect.so");
    std::filesystem::create_symlink(TEST_NO_ENTRY_EFFECT_LIBRARY, folder / "none.so");
    const struct {
        const char* library;    // in the folder, its registration data beside it
        std::string name;       // the registration data's entry point
        std::string registered; // the effect's
    } cases[] = {
        {"effect.so", "abort", "EffectMain"},
        {"effect.so", "exit", "EffectMain"},
        {"effect.so", "free", "EffectMain"},
        {"effect.so", "printf", "EffectMain"},
        {"effect.so", "PluginDataEntryFunction", "EffectMain"},
        {"effect.so", "NoSuchFunction", "EffectMain"},
        {"effect.so", "", "EffectMain"},
        {"effect.so", "EffectMain\n", "EffectMain"},
        {"none.so", "EffectMain", ""},
    };
    for (const auto& c : cases) {
        nlohmann::json data = EffectData();
        data["entryPoint"] = c.name;
        const std::filesystem::path file = folder.Write(RegistrationFile(c.library), data.dump());
        try {
            const EffectModule module(folder / c.library);
            ADD_FAILURE() << c.library << " " << c.name << " is taken";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), file.string() + ": the registration data's \"entryPoint\" is \"" +
                                                 PrintableText(c.name) + "\", but the effect registers \"" +
                                                 c.registered + "\" as its entry point");
        }
    }
    folder.Write("effect.json", EffectData().dump());
    const EffectModule module(folder / "effect.so");
    EXPECT_NE(module.GetMain(), nullptr);
}

// A plug-in's library is looked up by its name once: its file is checked, its registration data read
// and the library loaded from that one open file. Another user who swaps the library's name right
// after the look, for a named pipe that nobody writes or a link to a file that is no library, leads
// none of them elsewhere: the effect and the importer looked at load, without waiting.
TEST(EffectModule, ALibrarySwappedAfterTheLookAtItIsTheOneLoaded)
{
    using namespace brimlow::test;
    const TempFolder folder("brimlow-host-test");
    const std::filesystem::path notes = folder.Write("notes.txt", "not a library");
    const struct {
        const char* what;
        std::filesystem::path library;
        std::function<std::string(const std::filesystem::path& library)> load; // the name it registers
    } plugins[] = {
        {"the effect", TEST_EFFECT_LIBRARY,
         [](const std::filesystem::path& library) { return EffectModule(library).GetRegistration().name; }},
        {"the importer", brimlow::test::QuillaryLibrary(),
         [](const std::filesystem::path& library) { return ImporterLibrary(library).GetRegistrationData().name; }},
    };
    for (const auto& plugin : plugins)
        for (const PutInPlace& in : {APipeNobodyWrites(), ALinkTo(notes, "a link to a file that is no library")}) {
            SCOPED_TRACE(std::string(plugin.what) + ", " + in.what);
            const std::filesystem::path file = folder / "copy.so";
            std::filesystem::copy_file(plugin.library, file);
            std::filesystem::copy_file(RegistrationFile(plugin.library), RegistrationFile(file),
                                       std::filesystem::copy_options::overwrite_existing);
            const std::string said = AnsweredWithoutWaiting([&] {
                const NameSwaps swaps("copy.so", SwapFor(file, in));
                try {
                    return "loaded " + plugin.load(file);
                } catch (const Error& error) {
                    return std::string(error.what());
                }
            });
            EXPECT_EQ(said, "loaded " + plugin.load(plugin.library));
            std::filesystem::remove(file);
        }
}

} // namespace
