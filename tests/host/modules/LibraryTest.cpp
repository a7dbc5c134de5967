// What the host checks of a plug-in's library before the loader maps it into the process, and of the
// functions it looks up in it.
#include "BrimlowHost/Error.h"
#include "BrimlowHost/modules/Library.h"
#include "support/LoaderLookup.h"
#include "support/NameSwaps.h"
#include "support/NoWaiting.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <string>

namespace {

using brimlow::host::Error;
using brimlow::host::Library;
using brimlow::test::FileThatDefines;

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

// `bytes` with the 16-bit word at `offset` replaced, in this machine's byte order (the library's).
std::string WithWord(std::string bytes, size_t offset, uint16_t word)
{
    std::memcpy(bytes.data() + offset, &word, sizeof(word));
    return bytes;
}

std::string WithByte(std::string bytes, size_t offset, unsigned char byte)
{
    bytes[offset] = static_cast<char>(byte);
    return bytes;
}

struct LoadingCase {
    std::string bytes;   // of the library's file
    std::string message; // after "The plug-in library FILE"; empty: the library loads
};

// Each file loads or is refused with its message.
template <size_t N>
void ExpectLoadingMessages(const LoadingCase (&cases)[N])
{
    const brimlow::test::TempFolder folder("brimlow-library");
    for (const LoadingCase& c : cases) {
        const std::filesystem::path file = folder.Write("copy.so", c.bytes);
        const std::string expected = c.message.empty() ? "loaded" : "The plug-in library " + file.string() + c.message;
        EXPECT_EQ(LoadingMessage(file), expected) << c.bytes.size() << " bytes";
    }
}

// Where the furthest segment of an ELF file ends, read from its own program headers.
uint64_t FurthestSegmentEnd(const std::string& library)
{
    Elf64_Ehdr header{};
    std::memcpy(&header, library.data(), sizeof(header));
    uint64_t end = 0;
    for (size_t index = 0; index < header.e_phnum; ++index) {
        Elf64_Phdr segment{};
        std::memcpy(&segment, library.data() + header.e_phoff + index * sizeof(segment), sizeof(segment));
        end = std::max(end, segment.p_offset + segment.p_filesz);
    }
    return end;
}

// A header the program could not load is refused in the host's words, naming the file and what is
// wrong, before the loader sees it: the loader's own words are often false ("wrong ELF class:
// ELFCLASS32" for a class of 0, "No such file or directory" for another machine's library). These
// tests run on x86-64: a 64-bit, little-endian machine.
TEST(Library, AHeaderThisProgramCannotLoadIsRefusedInItsOwnWords)
{
    const std::string whole = brimlow::test::FileBytes(TEST_EFFECT_LIBRARY);
    const std::string notElf = " is not a shared library: it does not start with the ELF signature (7f 45 4c 46)";
    const LoadingCase cases[] = {
        {"", " is empty"},
        {"\x7f", " is damaged: it ends within its ELF header, at byte 1"},
        {"\x7f" "EL", " is damaged: it ends within its ELF header, at byte 3"},
        {"MZ", notElf},
        {"not a library", notElf},
        {WithByte(whole, EI_MAG3, 0x00), notElf}, // 7f 45 4c 00
        {WithByte(whole, EI_MAG3, 0x58), notElf}, // 7f 45 4c 58
        {"\x7f" "ELF" + std::string(4096, '\0'), " is damaged: its ELF header gives no class (byte 4 is 0)"},
        {WithByte(whole, EI_CLASS, 3), " is damaged: its ELF header gives no class (byte 4 is 3)"},
        {WithByte(whole, EI_CLASS, ELFCLASS32), " is a 32-bit library; this program loads 64-bit ones"},
        {WithByte(whole, EI_DATA, 0), " is damaged: its ELF header gives no byte order (byte 5 is 0)"},
        {WithByte(whole, EI_DATA, ELFDATA2MSB), " is a big-endian library; this program loads little-endian ones"},
        {whole.substr(0, 20), " is damaged: it ends within its ELF header, at byte 20"},
        {WithWord(whole, offsetof(Elf64_Ehdr, e_type), ET_EXEC), " is not a shared library: it is a program"},
        {WithWord(whole, offsetof(Elf64_Ehdr, e_type), ET_REL),
         " is not a shared library: it is an object file, not linked"},
        {WithWord(whole, offsetof(Elf64_Ehdr, e_type), ET_CORE), " is not a shared library: it is a core dump"},
        {WithWord(whole, offsetof(Elf64_Ehdr, e_type), ET_NONE), " is not a shared library: its ELF type is 0"},
        {WithWord(whole, offsetof(Elf64_Ehdr, e_machine), EM_AARCH64), " is a library for another machine (AArch64)"},
        {WithWord(whole, offsetof(Elf64_Ehdr, e_machine), EM_386), " is a library for another machine (x86)"},
        {WithWord(whole, offsetof(Elf64_Ehdr, e_machine), 0xBEEF),
         " is a library for another machine (machine number 48879)"},
        {whole, ""},
    };
    ExpectLoadingMessages(cases);
}

// A copy cut short would be mapped all the same, and the first touch of a page past its end would
// kill the process (SIGBUS): it is refused, naming the file and where it ends, however little is
// missing. A copy cut where its last segment ends loads: what lies beyond is never mapped.
TEST(Library, ALibraryCutShortIsRefusedBeforeItIsLoaded)
{
    const std::string whole = brimlow::test::FileBytes(TEST_EFFECT_LIBRARY);
    const uint64_t end = FurthestSegmentEnd(whole);
    ASSERT_LT(end, whole.size()); // the section headers follow the segments
    const auto cutAt = [&](uint64_t bytes) {
        return " is damaged: it ends at byte " + std::to_string(bytes) +
               ", before the end of the code and data it loads (byte " + std::to_string(end) + ")";
    };
    const LoadingCase cases[] = {
        {whole.substr(0, 10), " is damaged: it ends within its ELF header, at byte 10"},
        {whole.substr(0, 63), " is damaged: it ends within its ELF header, at byte 63"},
        {whole.substr(0, 100), " is damaged: it ends at byte 100, within its program headers"},
        {whole.substr(0, whole.size() / 2), cutAt(whole.size() / 2)},
        {whole.substr(0, end - 1), cutAt(end - 1)},
        {whole.substr(0, end), ""},
        {whole, ""},
    };
    ExpectLoadingMessages(cases);
}

// The library's file is looked up by its name once, checked on what that look opened, and loaded
// from that same open file: another user who swaps the name right after the look, for a named pipe
// that nobody writes, a file that is no library or a copy cut short (which the loader would map and
// fault on), leads neither the checks nor the loader to it. The library looked at loads, without
// waiting.
TEST(Library, ANameSwappedAfterTheLookAtTheLibraryLeadsTheLoaderNowhereElse)
{
    using namespace brimlow::test;
    const TempFolder folder("brimlow-library");
    const std::string whole = FileBytes(TEST_EFFECT_LIBRARY);
    const std::filesystem::path notes = folder.Write("notes.txt", "not a library");
    const std::filesystem::path cut = folder.Write("cut.so", whole.substr(0, whole.size() / 2));
    for (const PutInPlace& in : {APipeNobodyWrites(), ALinkTo(notes, "a link to a file that is no library"),
                                 ALinkTo(cut, "a link to a copy cut short")}) {
        SCOPED_TRACE(in.what);
        const std::filesystem::path file = folder.Write("copy.so", whole);
        const std::string said = AnsweredWithoutWaiting([&] {
            const NameSwaps swaps("copy.so", SwapFor(file, in));
            const std::string loading = LoadingMessage(file);
            return loading + (swaps.Count(NameSwaps::Call::Look) > 0 ? "" : ", never looked at");
        });
        EXPECT_EQ(said, "loaded");
        std::filesystem::remove(file);
    }
}

// The message of the Error that looking the function up throws, or "found".
std::string LookupMessage(const Library& library, const std::string& name)
{
    try {
        library.GetSymbol(name);
        return "found";
    } catch (const Error& error) {
        return error.what();
    }
}

// dlsym finds what the libraries a plug-in depends on define as well as its own functions: the host
// takes only a function the library itself defines, and says where the loader found any other,
// even in a library of the same file name.
TEST(Library, OnlyAFunctionTheLibraryDefinesIsLookedUp)
{
    Dl_info abortInfo{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::abort), &abortInfo), 0);
    const std::string libc = abortInfo.dli_fname;
    const std::string effect = TEST_EFFECT_LIBRARY;
    const std::string twin = TEST_TWIN_LIBRARY_NEAR; // needs the Twin.so of another folder
    const struct {
        std::string library;
        std::string name;
        std::string message; // after "The plug-in library LIBRARY "
    } cases[] = {
        {effect, "EffectMain", ""},
        {effect, "PluginDataEntryFunction", ""},
        {effect, "abort", "does not define abort: the loader finds it in " + FileThatDefines("abort")},
        {effect, "exit", "does not define exit: the loader finds it in " + FileThatDefines("exit")},
        {effect, "free", "does not define free: the loader finds it in " + FileThatDefines("free")},
        {effect, "printf", "does not define printf: the loader finds it in " + FileThatDefines("printf")},
        {effect, "NoSuchFunction", "does not export NoSuchFunction"},
        {effect, "", "does not export "},
        {effect, "Effect\x1b[2JMain", "does not export Effect\\x1b[2JMain"},
        {libc, "abort", ""},
        {libc, "environ", "exports environ, but not as a function"},
        {libc, "stdout", "exports stdout, but not as a function"},
        {twin, "NearFunction", ""},
        {twin, "FarFunction", "does not define FarFunction: the loader finds it in " TEST_TWIN_LIBRARY_FAR},
    };
    for (const auto& c : cases) {
        const Library library(c.library);
        EXPECT_EQ(LookupMessage(library, c.name),
                  c.message.empty() ? "found" : "The plug-in library " + c.library + " " + c.message)
            << c.library << " " << c.name;
    }
}

// The number of the descriptors the process holds.
size_t OpenDescriptors()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// The loader knows a library by the path of the descriptor it was loaded through (/proc/self/fd/N).
// A library the loader keeps once the host lets it go (here the C library, which it holds by another
// name as well) keeps that descriptor, so that its number never leads the loader to it for the next
// library loaded; a library the loader unloads lets its descriptor go with it.
TEST(Library, TheLoaderTakesNoLibraryItKeepsForTheNextLoaded)
{
    { const Library libc(FileThatDefines("abort")); }
    const Library effect(TEST_EFFECT_LIBRARY);
    EXPECT_EQ(LookupMessage(effect, "EffectMain"), "found");

    const brimlow::test::TempFolder folder("brimlow-library");
    const std::filesystem::path copy = folder.Write("copy.so", brimlow::test::FileBytes(TEST_TWIN_LIBRARY_FAR));
    const size_t before = OpenDescriptors();
    for (int load = 0; load < 3; ++load) {
        const Library loaded(copy);
        EXPECT_EQ(LookupMessage(loaded, "FarFunction"), "found");
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

} // namespace
