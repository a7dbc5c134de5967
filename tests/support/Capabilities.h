#pragma once

// The capabilities of this process, and the words that run a command without some of them.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace brimlow::test {

// The capability sets, no_new_privs and the seccomp mode that /proc/PID/status (`status`) gives,
// by name ("CapBnd": "000001ffffffffff").
inline std::map<std::string, std::string> RightsIn(const std::string& status)
{
    std::map<std::string, std::string> rights;
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(':');
        const std::string name = line.substr(0, colon);
        if (colon != std::string::npos && (name.starts_with("Cap") || name == "NoNewPrivs" || name == "Seccomp"))
            rights[name] = line.substr(line.find_first_not_of(" \t", colon + 1));
    }
    return rights;
}

// The capabilities of a set that RightsIn gives, as bits.
inline unsigned long long Bits(const std::string& set)
{
    return std::stoull(set, nullptr, 16);
}

// Whether this process holds `capability` (CAP_...) in its effective set.
inline bool HoldsCapability(int capability)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    return ::syscall(SYS_capget, &header, data) == 0 &&
           (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

// The words of setpriv, before a command's own, that run it without `capabilities` (their names as
// setpriv takes them: "sys_admin"). Each is dropped from every set an exec carries: root regains an
// inheritable capability at exec whatever the bounding set says (a privileged container gives every
// one so), and an ambient one is kept by any user.
inline std::vector<std::string> WithoutCapabilities(const std::vector<std::string>& capabilities)
{
    std::string dropped;
    for (const std::string& capability : capabilities)
        dropped += (dropped.empty() ? "-" : ",-") + capability;
    return {"setpriv", "--bounding-set=" + dropped, "--inh-caps=" + dropped, "--ambient-caps=" + dropped};
}

} // namespace brimlow::test
