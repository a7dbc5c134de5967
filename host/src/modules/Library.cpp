#include "BrimlowHost/modules/Library.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/ReadFile.h"

#include <fmt/format.h>

#include <dlfcn.h>

namespace brimlow::host {

Library::Library(const std::filesystem::path& path) : mPath(path)
{
    if (!std::filesystem::exists(path))
        throw Error(fmt::format("The plug-in library {} does not exist", path.string()));
    CheckInputFile(path); // dlopen would wait on a named pipe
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

} // namespace brimlow::host
