#include "VulkanCore/DriverThreadWatch.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vkcore {

namespace {

// The relocations by which a library's calls to a function of another reach it: through the
// procedure linkage table, and through a data entry where the function's address is taken.
// Elsewhere no library is watched.
#if defined(__x86_64__)
constexpr std::array<uint32_t, 2> kCallRelocations = {R_X86_64_JUMP_SLOT, R_X86_64_GLOB_DAT};
#elif defined(__aarch64__)
constexpr std::array<uint32_t, 2> kCallRelocations = {R_AARCH64_JUMP_SLOT, R_AARCH64_GLOB_DAT};
#else
constexpr std::array<uint32_t, 0> kCallRelocations = {};
#endif

std::mutex gOnlyWatch;
std::atomic<int> gFirstFailure{0};
std::atomic<unsigned> gStarted{0};

// A thread the driver starts, as its starter hands it over: the driver's routine, and the signal
// that the thread has taken its memory arena. Lives on the starter's stack until that signal.
struct DriverThreadStart {
    void* (*mRoutine)(void*);
    void* mArgument;
    sem_t mArenaTaken;
};

// The driver's thread: it takes its memory arena first, which the C library reserves at a thread's
// first allocation (and makes by mapping twice its size for a moment), then runs the driver's routine.
void* TakeArenaThenRun(void* start)
{
    auto& handed = *static_cast<DriverThreadStart*>(start);
    void* (*const routine)(void*) = handed.mRoutine;
    void* const argument = handed.mArgument;
    void* volatile first = std::malloc(1);
    std::free(first);
    sem_post(&handed.mArenaTaken); // `handed` may be gone from here
    return routine(argument);
}

// The drivers' pthread_create while a watch lives, on the thread the driver starts from: the C
// library's (or a sanitizer's, which takes the program's calls too), and what it gave. It returns
// once the started thread has taken its memory arena, so that the driver's threads take theirs one
// at a time (many made at once would pass the address space the device is reckoned for) and have
// all taken them when the device is made.
int WatchedStart(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*), void* argument)
{
    DriverThreadStart start{routine, argument, {}};
    sem_init(&start.mArenaTaken, 0, 0);
    const int error = pthread_create(thread, attributes, &TakeArenaThenRun, &start);
    if (error == 0) {
        while (sem_wait(&start.mArenaTaken) != 0) {
        }
        gStarted.fetch_add(1);
    } else {
        int none = 0;
        gFirstFailure.compare_exchange_strong(none, error);
    }
    sem_destroy(&start.mArenaTaken);
    return error;
}

struct LoadedLibrary {
    std::string mPath;
    ElfW(Addr) mBase = 0;
    const ElfW(Dyn)* mDynamic = nullptr;
    ElfW(Addr) mReadOnlyFirst = 0; // of RELRO: pages made read-only once the dynamic linker has
    ElfW(Addr) mReadOnlyEnd = 0;   // relocated them
};

int CollectLibrary(dl_phdr_info* info, size_t, void* libraries)
{
    LoadedLibrary library{info->dlpi_name, info->dlpi_addr};
    for (ElfW(Half) index = 0; index < info->dlpi_phnum; ++index) {
        const ElfW(Phdr)& header = info->dlpi_phdr[index];
        if (header.p_type == PT_DYNAMIC)
            library.mDynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + header.p_vaddr);
        if (header.p_type == PT_GNU_RELRO) { // the dynamic linker protects its whole pages alone
            const auto page = static_cast<ElfW(Addr)>(::sysconf(_SC_PAGESIZE));
            library.mReadOnlyFirst = (info->dlpi_addr + header.p_vaddr) & ~(page - 1);
            library.mReadOnlyEnd = (info->dlpi_addr + header.p_vaddr + header.p_memsz) & ~(page - 1);
        }
    }
    if (!library.mPath.empty() && library.mDynamic != nullptr) // not the program, nor the kernel's vDSO
        static_cast<std::vector<LoadedLibrary>*>(libraries)->push_back(std::move(library));
    return 0;
}

bool IsCallRelocation(uint32_t type)
{
    return std::find(kCallRelocations.begin(), kCallRelocations.end(), type) != kCallRelocations.end();
}

// The entries of the library's global offset table through which its calls to pthread_create go.
std::vector<void**> ThreadStartEntries(const LoadedLibrary& library)
{
    // The dynamic linker turns the addresses in a writable dynamic section into absolute ones; a
    // read-only one keeps them relative to the library's base.
    const auto address = [&](ElfW(Addr) value) { return value < library.mBase ? value + library.mBase : value; };
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    struct RelocationTable {
        const ElfW(Rela)* first = nullptr;
        size_t bytes = 0;
    };
    RelocationTable calls;  // the procedure linkage table's
    RelocationTable others; // the rest, of data among them
    for (const ElfW(Dyn)* entry = library.mDynamic; entry->d_tag != DT_NULL; ++entry) {
        const auto* at = reinterpret_cast<const void*>(address(entry->d_un.d_ptr));
        switch (entry->d_tag) {
        case DT_SYMTAB: symbols = static_cast<const ElfW(Sym)*>(at); break;
        case DT_STRTAB: names = static_cast<const char*>(at); break;
        case DT_JMPREL: calls.first = static_cast<const ElfW(Rela)*>(at); break;
        case DT_PLTRELSZ: calls.bytes = entry->d_un.d_val; break;
        case DT_RELA: others.first = static_cast<const ElfW(Rela)*>(at); break;
        case DT_RELASZ: others.bytes = entry->d_un.d_val; break;
        default: break;
        }
    }
    std::vector<void**> entries;
    for (const RelocationTable& table : {calls, others}) {
        for (size_t index = 0; symbols && names && table.first && index < table.bytes / sizeof(ElfW(Rela)); ++index) {
            const ElfW(Rela)& relocation = table.first[index];
            const uint32_t symbol = ELF64_R_SYM(relocation.r_info);
            if (IsCallRelocation(ELF64_R_TYPE(relocation.r_info)) && symbol != 0 &&
                std::strcmp(names + symbols[symbol].st_name, "pthread_create") == 0)
                entries.push_back(reinterpret_cast<void**>(library.mBase + relocation.r_offset));
        }
    }
    return entries;
}

// Whether the library is a Vulkan driver: it defines the entry point the Vulkan loader finds drivers
// by (not merely a library it depends on).
bool IsVulkanDriver(const LoadedLibrary& library)
{
    void* handle = dlopen(library.mPath.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    Dl_info where{};
    link_map* definer = nullptr;
    void* entry = dlsym(handle, "vk_icdGetInstanceProcAddr");
    const bool driver = entry != nullptr &&
                        dladdr1(entry, &where, reinterpret_cast<void**>(&definer), RTLD_DL_LINKMAP) != 0 &&
                        definer != nullptr && definer->l_ld == library.mDynamic;
    dlclose(handle);
    return driver;
}

// Writes an entry of a global offset table; false when its page cannot be made writable.
bool WriteEntry(void** address, void* value, bool readOnly)
{
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    void* first = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(address) & ~(page - 1));
    if (readOnly && ::mprotect(first, page, PROT_READ | PROT_WRITE) != 0)
        return false;
    __atomic_store_n(address, value, __ATOMIC_SEQ_CST);
    if (readOnly)
        ::mprotect(first, page, PROT_READ);
    return true;
}

} // namespace

DriverThreadWatch::DriverThreadWatch()
    : mOnly(gOnlyWatch)
{
    gFirstFailure.store(0);
    std::vector<LoadedLibrary> libraries;
    dl_iterate_phdr(&CollectLibrary, &libraries); // the dynamic linker's lock is held inside: no dlopen there
    for (const LoadedLibrary& library : libraries) {
        std::vector<void**> entries = ThreadStartEntries(library);
        if (entries.empty() || !IsVulkanDriver(library))
            continue;
        for (void** address : entries) {
            const auto at = reinterpret_cast<ElfW(Addr)>(address);
            const Entry entry{address, __atomic_load_n(address, __ATOMIC_SEQ_CST),
                              at >= library.mReadOnlyFirst && at < library.mReadOnlyEnd};
            if (WriteEntry(address, reinterpret_cast<void*>(&WatchedStart), entry.mReadOnly))
                mEntries.push_back(entry);
        }
    }
}

DriverThreadWatch::~DriverThreadWatch()
{
    for (auto entry = mEntries.rbegin(); entry != mEntries.rend(); ++entry)
        WriteEntry(entry->mAddress, entry->mOriginal, entry->mReadOnly);
}

std::optional<int> DriverThreadWatch::Failure() const
{
    if (const int error = gFirstFailure.load(); error != 0)
        return error;
    return std::nullopt;
}

unsigned DriverThreadWatch::StartedEver()
{
    return gStarted.load();
}

} // namespace vkcore
