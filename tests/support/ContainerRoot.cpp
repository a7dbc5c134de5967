// Runs a command as the root of a container, where the machine is none: tests/support/ContainerShapes.h
// runs a test program's tests so, for them to meet what a container withholds on every machine.
//   container_root RuntimesDefault|PrivilegedBefore2022 COMMAND [ARGUMENT...]
// RuntimesDefault: a container runtime's default rights. Only the capabilities of kRuntimesDefault,
// in the bounding, permitted and effective sets, none inheritable or ambient; a seccomp filter
// refuses new namespaces and mounts (EPERM), and clone3 (ENOSYS, so that the C library falls back
// to clone, whose new namespaces it refuses). The runtime installs that filter without
// no_new_privs, which would also keep root from regaining a capability at exec: so does this
// program, which needs CAP_SYS_ADMIN for it.
// PrivilegedBefore2022: a privileged container of a runtime released before 2022: every capability
// this process has, each inheritable too; no filter.
// Where the shape cannot be made, it says why and ends with 125, before the command runs.
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

constexpr __u64 Bit(int capability)
{
    return __u64{1} << capability;
}

// 0xa80425fb
constexpr __u64 kRuntimesDefault = Bit(CAP_CHOWN) | Bit(CAP_DAC_OVERRIDE) | Bit(CAP_FOWNER) | Bit(CAP_FSETID) |
                                   Bit(CAP_KILL) | Bit(CAP_SETGID) | Bit(CAP_SETUID) | Bit(CAP_SETPCAP) |
                                   Bit(CAP_NET_BIND_SERVICE) | Bit(CAP_NET_RAW) | Bit(CAP_SYS_CHROOT) |
                                   Bit(CAP_MKNOD) | Bit(CAP_AUDIT_WRITE) | Bit(CAP_SETFCAP);

#if defined(__x86_64__)
constexpr __u32 kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr __u32 kArchitecture = AUDIT_ARCH_AARCH64;
#else
#error "the seccomp filter needs this architecture's AUDIT_ARCH"
#endif

constexpr __u32 kNewNamespaces =
    CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET;

// The runtime's refusals, of this architecture's calls (the tests make no others). The flags of
// clone are its first argument here, in the argument's lower half (little-endian).
bool InstallRuntimesFilter()
{
    sock_filter filter[] = {
        /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
        /* 2 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        /* 3 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        /* 4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 10, 0),
        /* 5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_unshare, 8, 0),
        /* 6 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_setns, 7, 0),
        /* 7 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_mount, 6, 0),
        /* 8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_umount2, 5, 0),
        /* 9 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pivot_root, 4, 0),
        /* 10 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 2),
        /* 11 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        /* 12 */ BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kNewNamespaces, 1, 0),
        /* 13 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        /* 14 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        /* 15 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Sets this process's inheritable capabilities to `inheritable`, its others as they are.
bool SetInheritable(__u64 inheritable)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    data[0].inheritable = static_cast<__u32>(inheritable);
    data[1].inheritable = static_cast<__u32>(inheritable >> 32);
    return ::syscall(SYS_capset, &header, data) == 0;
}

// This process's permitted capabilities.
__u64 Permitted()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return 0;
    return data[0].permitted | __u64{data[1].permitted} << 32;
}

// Leaves only `kept` in the bounding set, which bounds what root is given at exec.
bool BoundTo(__u64 kept)
{
    for (int capability = 0; ::prctl(PR_CAPBSET_READ, capability, 0, 0, 0) >= 0; ++capability)
        if ((kept & Bit(capability)) == 0 && ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0)
            return false;
    return true;
}

// Why the shape cannot be made; nullptr where it is.
const char* MakeShape(const char* shape)
{
    if (std::strcmp(shape, "RuntimesDefault") == 0) {
        if (!InstallRuntimesFilter())
            return "the seccomp filter cannot be installed without no_new_privs (it needs CAP_SYS_ADMIN)";
        if (!BoundTo(kRuntimesDefault) || !SetInheritable(0) ||
            ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0)
            return "the capabilities cannot be narrowed to the runtime's";
        return nullptr;
    }
    if (std::strcmp(shape, "PrivilegedBefore2022") == 0)
        return SetInheritable(Permitted()) ? nullptr : "the capabilities cannot be made inheritable";
    errno = EINVAL;
    return "no such shape (RuntimesDefault, PrivilegedBefore2022)";
}

} // namespace

int main(int count, char** arguments)
{
    if (count < 3) {
        std::fprintf(stderr, "usage: container_root RuntimesDefault|PrivilegedBefore2022 COMMAND [ARGUMENT...]\n");
        return 125;
    }
    if (const char* why = MakeShape(arguments[1])) {
        std::fprintf(stderr, "container_root %s: %s: %s\n", arguments[1], why, std::strerror(errno));
        return 125;
    }
    ::execvp(arguments[2], arguments + 2);
    std::fprintf(stderr, "container_root: %s: %s\n", arguments[2], std::strerror(errno));
    return 127;
}
