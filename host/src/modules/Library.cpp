#include "BrimlowHost/modules/Library.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/ReadFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <optional>
#include <vector>

namespace brimlow::host {

namespace {

// The byte order of this machine's libraries.
constexpr unsigned char kByteOrder = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

// What is missing of a library cut short, or nothing when it is whole. The loader maps each
// segment of the file over the file's bytes; a segment that reaches past the end of the file is
// mapped all the same, and the first touch of a page beyond the end kills the process (SIGBUS).
// A file that is no 64-bit ELF file of this machine's byte order is left to the loader, which
// refuses it with its own reason.
std::optional<std::string> WhatIsCutShort(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return std::nullopt; // the loader opens the file again and says why it cannot
    stream.seekg(0, std::ios::end);
    const auto size = static_cast<uint64_t>(stream.tellg());
    stream.seekg(0);
    Elf64_Ehdr header{};
    stream.read(reinterpret_cast<char*>(&header), sizeof(header));
    const auto headerBytes = static_cast<size_t>(stream.gcount());
    if (headerBytes < SELFMAG || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    if (headerBytes > EI_DATA && (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != kByteOrder))
        return std::nullopt;
    if (headerBytes < sizeof(header))
        return fmt::format("it ends within its ELF header, at byte {}", size);
    if (header.e_phentsize != sizeof(Elf64_Phdr))
        return std::nullopt;
    const uint64_t tableBytes = uint64_t{header.e_phnum} * sizeof(Elf64_Phdr);
    if (header.e_phoff > size || tableBytes > size - header.e_phoff)
        return fmt::format("it ends at byte {}, within its program headers", size);
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    stream.seekg(static_cast<std::streamoff>(header.e_phoff));
    stream.read(reinterpret_cast<char*>(segments.data()), static_cast<std::streamsize>(tableBytes));
    if (!stream)
        return std::nullopt;
    uint64_t reach = 0; // where the furthest segment ends in the file; one of no bytes reads none
    for (const Elf64_Phdr& segment : segments)
        if (segment.p_filesz > 0)
            reach = std::max(reach, segment.p_offset + std::min(segment.p_filesz, UINT64_MAX - segment.p_offset));
    if (reach > size)
        return fmt::format("it ends at byte {}, before the end of the code and data it loads (byte {})", size, reach);
    return std::nullopt;
}

} // namespace

Library::Library(const std::filesystem::path& path) : mPath(path)
{
    CheckInputFile(path); // dlopen would wait on a named pipe
    if (const auto cut = WhatIsCutShort(path))
        throw Error(fmt::format("The plug-in library {} is damaged: {}", path.string(), *cut));
    // A name without a folder would send dlopen to the system's library paths instead of the file.
    const std::filesystem::path file = path.has_parent_path() ? path : std::filesystem::path(".") / path;
    // RTLD_LOCAL: plug-ins share no symbols with each other or with the host.
    mHandle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (mHandle == nullptr) {
        const char* reason = dlerror();
        throw Error(fmt::format("The plug-in library {} cannot be loaded: {}", path.string(),
                                reason != nullptr ? reason : "unknown reason"));
    }
}

Library::~Library()
{
    if (mHandle != nullptr)
        dlclose(mHandle);
}

void* Library::GetSymbol(const std::string& name) const
{
    dlerror();
    void* symbol = dlsym(mHandle, name.c_str());
    if (symbol == nullptr)
        throw Error(fmt::format("The plug-in library {} does not export {}", mPath.string(), name));
    return symbol;
}

std::filesystem::path RegistrationFile(const std::filesystem::path& library)
{
    return std::filesystem::path(library).replace_extension(".json");
}

} // namespace brimlow::host
