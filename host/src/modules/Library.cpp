#include "BrimlowHost/modules/Library.h"

#include "LibraryFileCheck.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/PrintableText.h"
#include "BrimlowHost/files/ReadFile.h"

#include <fmt/format.h>

#include <dlfcn.h>
#include <link.h>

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

// Refuses a file that the loader would wait on (a named pipe), refuse in misleading words, or fault on.
void CheckLibraryFile(const std::filesystem::path& path)
{
    CheckInputFile(path);
    if (const auto wrong = WhyNotLoadable(path))
        throw Error(fmt::format("The plug-in library {} {}", path.string(), *wrong));
}

} // namespace

Library::Library(const std::filesystem::path& path) : mPath(path)
{
    CheckLibraryFile(path);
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

std::filesystem::path RegistrationFileOfLoadable(const std::filesystem::path& library)
{
    CheckLibraryFile(library);
    return RegistrationFile(library);
}

} // namespace brimlow::host
