#include "Guarded.h"

#include "BrimlowHost/Host.h"

#include <string>

namespace brimlow::host::guarded {

void RecordFailure(const char* reason) noexcept
{
    try {
        Host::Current().GetLog().Add(std::string("A suite call failed: ") + reason);
    } catch (...) { // no memory left to record it: the error code tells the plug-in
    }
}

} // namespace brimlow::host::guarded
