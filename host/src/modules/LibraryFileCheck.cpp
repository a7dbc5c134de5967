#include "LibraryFileCheck.h"

#include <fmt/format.h>

#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

// This program's own ELF header, which the linker places at the start of its first segment: a
// library must have its class, byte order and machine.
extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

namespace brimlow::host {

namespace {

const char* ClassName(unsigned char elfClass)
{
    return elfClass == ELFCLASS32 ? "32-bit" : "64-bit";
}

const char* ByteOrderName(unsigned char byteOrder)
{
    return byteOrder == ELFDATA2LSB ? "little-endian" : "big-endian";
}

std::string MachineName(ElfW(Half) machine)
{
    static constexpr std::pair<ElfW(Half), const char*> kNames[] = {
        {EM_386, "x86"},       {EM_X86_64, "x86-64"},      {EM_ARM, "ARM"},         {EM_AARCH64, "AArch64"},
        {EM_RISCV, "RISC-V"},  {EM_PPC, "PowerPC"},        {EM_PPC64, "PowerPC 64"}, {EM_S390, "IBM S/390"},
        {EM_MIPS, "MIPS"},     {EM_SPARCV9, "SPARC V9"},   {EM_IA_64, "IA-64"},     {EM_LOONGARCH, "LoongArch"}};
    const auto* found = std::ranges::find(kNames, machine, &std::pair<ElfW(Half), const char*>::first);
    return found != std::end(kNames) ? found->second : fmt::format("machine number {}", machine);
}

// What the first bytes of the file say against this program's (identification bytes read: `count`).
std::optional<std::string> WhatIsWrongInIdentification(const unsigned char* ident, size_t count)
{
    if (count == 0)
        return "is empty";
    if (std::memcmp(ident, ELFMAG, std::min<size_t>(count, SELFMAG)) != 0)
        return "is not a shared library: it does not start with the ELF signature (7f 45 4c 46)";
    const unsigned char* own = __ehdr_start.e_ident;
    if (count > EI_CLASS && ident[EI_CLASS] != own[EI_CLASS]) {
        if (ident[EI_CLASS] != ELFCLASS32 && ident[EI_CLASS] != ELFCLASS64)
            return fmt::format("is damaged: its ELF header gives no class (byte 4 is {})", ident[EI_CLASS]);
        return fmt::format("is a {} library; this program loads {} ones", ClassName(ident[EI_CLASS]),
                           ClassName(own[EI_CLASS]));
    }
    if (count > EI_DATA && ident[EI_DATA] != own[EI_DATA]) {
        if (ident[EI_DATA] != ELFDATA2LSB && ident[EI_DATA] != ELFDATA2MSB)
            return fmt::format("is damaged: its ELF header gives no byte order (byte 5 is {})", ident[EI_DATA]);
        return fmt::format("is a {} library; this program loads {} ones", ByteOrderName(ident[EI_DATA]),
                           ByteOrderName(own[EI_DATA]));
    }
    return std::nullopt;
}

std::optional<std::string> WhatIsWrongInType(ElfW(Half) type)
{
    switch (type) {
    case ET_DYN: return std::nullopt;
    case ET_EXEC: return "is not a shared library: it is a program";
    case ET_REL: return "is not a shared library: it is an object file, not linked";
    case ET_CORE: return "is not a shared library: it is a core dump";
    default: return fmt::format("is not a shared library: its ELF type is {}", type);
    }
}

// Reads up to `size` bytes at `offset` of the file; the count read, short where the file ends or a
// read fails.
size_t ReadAt(int file, void* bytes, size_t size, uint64_t offset)
{
    size_t read = 0;
    while (read < size) {
        const ssize_t count = ::pread(file, static_cast<char*>(bytes) + read, size - read, off_t(offset + read));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        read += size_t(count);
    }
    return read;
}

// What is missing of a library cut short. The loader maps each segment of the file over the file's
// bytes; a segment that reaches past the end of the file is mapped all the same, and the first
// touch of a page beyond the end kills the process (SIGBUS).
std::optional<std::string> WhatIsCutShort(int file, const ElfW(Ehdr)& header, uint64_t size)
{
    if (header.e_phentsize != sizeof(ElfW(Phdr)))
        return std::nullopt; // the loader refuses the table in its own words
    const uint64_t tableBytes = uint64_t{header.e_phnum} * sizeof(ElfW(Phdr));
    if (header.e_phoff > size || tableBytes > size - header.e_phoff)
        return fmt::format("is damaged: it ends at byte {}, within its program headers", size);
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (ReadAt(file, segments.data(), tableBytes, header.e_phoff) != tableBytes)
        return std::nullopt;
    uint64_t reach = 0; // where the furthest segment ends in the file; one of no bytes reads none
    for (const ElfW(Phdr)& segment : segments)
        if (segment.p_filesz > 0)
            reach = std::max<uint64_t>(reach, segment.p_offset + std::min<uint64_t>(segment.p_filesz,
                                                                                    UINT64_MAX - segment.p_offset));
    if (reach > size)
        return fmt::format("is damaged: it ends at byte {}, before the end of the code and data it loads (byte {})",
                           size, reach);
    return std::nullopt;
}

} // namespace

std::optional<std::string> WhyNotLoadable(int file)
{
    struct stat status {};
    if (::fstat(file, &status) != 0)
        return std::nullopt;
    const auto size = static_cast<uint64_t>(status.st_size);
    ElfW(Ehdr) header{};
    const size_t headerBytes = ReadAt(file, &header, sizeof(header), 0);
    if (auto wrong = WhatIsWrongInIdentification(header.e_ident, std::min<size_t>(headerBytes, EI_NIDENT)))
        return wrong;
    if (headerBytes < sizeof(header))
        return fmt::format("is damaged: it ends within its ELF header, at byte {}", size);
    if (auto wrong = WhatIsWrongInType(header.e_type))
        return wrong;
    if (header.e_machine != __ehdr_start.e_machine)
        return fmt::format("is a library for another machine ({})", MachineName(header.e_machine));
    return WhatIsCutShort(file, header, size);
}

} // namespace brimlow::host
