/*
 * Asks the host whether it has a given suite, and releases suites, through the basic suite of the
 * current call.
 */
#include "PluginBase/AE/HostSuiteAE.h"

#include "PluginBase/AE/ReturnMessage.h"
#include "PluginBase/AE/ThreadContext.h"

#include <exception>

namespace qe {

bool HostOffersSuiteAE(const char* name, int32_t version)
{
    const SPBasicSuite* basic = InData()->pica_basicP;
    const void* suite = nullptr;
    if (basic->AcquireSuite(name, version, &suite) != kSPNoError || suite == nullptr)
        return false;
    // The acquisition was just a test, so it is undone at once to keep the host's reference count
    // balanced.
    basic->ReleaseSuite(name, version);
    return true;
}

void ReleaseSuiteAE(const char* name, int32_t version) noexcept
{
    try {
        InData()->pica_basicP->ReleaseSuite(name, version);
    } catch (const std::exception& e) {
        WriteExceptionMessage(e.what());
    }
}

} // namespace qe
