#pragma once

#include <cstdint>

namespace qe {

// Whether the host offers a suite: acquires it through the current call's basic suite and
// releases it again. Throws outside a host call.
bool HostOffersSuiteAE(const char* name, int32_t version);

// Releases a suite through the current call's basic suite; a failure is written with
// qe::WriteExceptionMessage, for destructors.
void ReleaseSuiteAE(const char* name, int32_t version) noexcept;

} // namespace qe
