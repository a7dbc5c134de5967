#include "BrimlowHost/modules/Library.h"

#include "LibraryFileCheck.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/PrintableText.h"

#include <fmt/format.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brimlow::host {

namespace {

// The loaded object that holds `address`, and the symbol of the object's symbol table there (null
// for none): dladdr1 answers from the loader's own records, whatever names the symbol was found by.
struct Owner {
    Dl_info info{};
    link_map* object = nullptr;
    ElfW(Sym)* symbol = nullptr;
};

Owner OwnerOf(void* address)
{
    Owner owner;
    if (dladdr1(address, &owner.info, reinterpret_cast<void**>(&owner.object), RTLD_DL_LINKMAP) == 0)
        return {};
    dladdr1(address, &owner.info, reinterpret_cast<void**>(&owner.symbol), RTLD_DL_SYMENT);
    return owner;
}

// The path by which the loader opens the file that the descriptor holds, whatever has its name now:
// "/proc/PID/fd/N", with the process's id as /proc names it (where /proc/self leads), so that the
// programs that read the loader's names of this process (a sanitizer's symbolizer, a debugger) open
// that file too; "/proc/self/fd/N" where /proc does not say.
std::string PathOfOpenFile(int descriptor)
{
    char process[32];
    const ssize_t length = ::readlink("/proc/self", process, sizeof(process));
    const bool named = length > 0 && static_cast<size_t>(length) < sizeof(process);
    return "/proc/" + (named ? std::string(process, static_cast<size_t>(length)) : "self") + "/fd/" +
           std::to_string(descriptor);
}

// Whether the loader holds an object it knows by `path`, or of the file there: dlopen's own look,
// which loads nothing.
bool LoaderHolds(const std::string& path)
{
    void* held = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (held == nullptr)
        return false;
    dlclose(held);
    return true;
}

// The loader's reason, with the library named as the user named it rather than by the path it was
// loaded through.
std::string LoaderReason(const std::string& loadedFrom, const std::filesystem::path& path)
{
    const char* said = dlerror();
    std::string reason = said != nullptr ? said : "unknown reason";
    for (size_t at = 0; (at = reason.find(loadedFrom, at)) != std::string::npos; at += path.native().size())
        reason.replace(at, loadedFrom.size(), path.native());
    return reason;
}

} // namespace

LibraryFile::LibraryFile(const std::filesystem::path& path) : mFile(path)
{
    if (const auto wrong = WhyNotLoadable(mFile.Descriptor()))
        throw Error(fmt::format("The plug-in library {} {}", path.string(), *wrong));
}

Library::Library(const std::filesystem::path& path) : Library(LibraryFile(path)) {}

Library::Library(const LibraryFile& file) : mPath(file.Path())
{
    mLoadedFrom = ::fcntl(file.File().Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (mLoadedFrom < 0)
        throw Error(fmt::format("The plug-in library {} cannot be loaded: {}", mPath.string(), std::strerror(errno)));
    // RTLD_LOCAL: plug-ins share no symbols with each other or with the host.
    mLoadedThrough = PathOfOpenFile(mLoadedFrom);
    mHandle = dlopen(mLoadedThrough.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (mHandle == nullptr) {
        const std::string reason = LoaderReason(mLoadedThrough, mPath);
        ::close(mLoadedFrom);
        throw Error(fmt::format("The plug-in library {} cannot be loaded: {}", mPath.string(), reason));
    }
}

Library::~Library()
{
    dlclose(mHandle);
    // A library the loader keeps (the same file loaded by another name as well, or one it never
    // unloads) keeps its descriptor to the process's end: the loader knows it by that path.
    if (!LoaderHolds(mLoadedThrough))
        ::close(mLoadedFrom);
}

void* Library::GetSymbol(const std::string& name) const
{
    const std::string shown = PrintableText(name);
    dlerror();
    void* function = dlsym(mHandle, name.c_str());
    if (function == nullptr)
        throw Error(fmt::format("The plug-in library {} does not export {}", mPath.string(), shown));
    // dlsym also finds what the libraries the plug-in depends on define ("abort" of the C library).
    link_map* self = nullptr;
    dlinfo(mHandle, RTLD_DI_LINKMAP, &self);
    const Owner owner = OwnerOf(function);
    if (owner.object != self) {
        const std::string where =
            owner.object != nullptr ? fmt::format(": the loader finds it in {}", owner.info.dli_fname) : "";
        throw Error(fmt::format("The plug-in library {} does not define {}{}", mPath.string(), shown, where));
    }
    if (owner.symbol == nullptr || owner.info.dli_saddr != function || ELF64_ST_TYPE(owner.symbol->st_info) != STT_FUNC)
        throw Error(fmt::format("The plug-in library {} exports {}, but not as a function", mPath.string(), shown));
    return function;
}

std::filesystem::path RegistrationFile(const std::filesystem::path& library)
{
    return std::filesystem::path(library).replace_extension(".json");
}

} // namespace brimlow::host
