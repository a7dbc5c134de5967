// Preloaded into every test of the sanitizer lane (scripts/test-sanitize.sh): keeps the Vulkan
// driver and the validation layer mapped until the process ends. The Vulkan loader unloads them
// when the last instance goes, and LeakSanitizer, which checks at exit, could then name neither
// the module nor the function of what they leaked, nor tell it from ours.
// The loader's dlclose of either is passed over, and nothing is loaded here: a process that never
// starts Vulkan (the shell of a test's command line, a command refused before it draws) does not
// pay for loading the driver and the LLVM it compiles with, about a second under the sanitizer.
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <initializer_list>

namespace {

bool IsKept(void* handle)
{
    link_map* module = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &module) != 0 || module == nullptr || module->l_name == nullptr)
        return false;
    for (const char* kept : {"libvulkan_lvp.so", "libVkLayer_khronos_validation.so"})
        if (std::strstr(module->l_name, kept) != nullptr)
            return true;
    return false;
}

} // namespace

extern "C" [[gnu::visibility("default")]] int dlclose(void* handle)
{
    static const auto next = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_NEXT, "dlclose"));
    return IsKept(handle) ? 0 : next(handle);
}
