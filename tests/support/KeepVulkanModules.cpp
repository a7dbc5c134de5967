// Preloaded into every test of the sanitizer lane (scripts/test-sanitize.sh): keeps the Vulkan
// driver and the validation layer mapped until the process ends. The Vulkan loader unloads them
// when the last instance goes, and LeakSanitizer, which checks at exit, could then name neither
// the module nor the function of what they leaked, nor tell it from ours.
// RTLD_LOCAL: their exported vkGetInstanceProcAddr and vkGetDeviceProcAddr must not take the
// place of the loader's.
#include <dlfcn.h>

#include <initializer_list>

namespace {

[[gnu::constructor]] void KeepVulkanModules()
{
    for (const char* module : {"libvulkan_lvp.so", "libVkLayer_khronos_validation.so"})
        dlopen(module, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

} // namespace
