#pragma once

#include "ae/Errors.h"

#include <new>

namespace quillary {

// Runs the body of a callback that the host calls and turns every exception into a host error
// code: no exception may cross into the host. The suite handler throws the code
// PF_Err_BAD_CALLBACK_PARAM for a suite the host does not offer.
template <class Body>
A_Err RunCallback(Body&& body) noexcept
{
    try {
        return body();
    } catch (A_Err error) {
        return error;
    } catch (const std::bad_alloc&) {
        return A_Err_ALLOC;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

} // namespace quillary
