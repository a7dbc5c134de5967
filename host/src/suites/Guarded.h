#pragma once

// Every function the host hands to the plug-ins (the suites, the basic suite, the callbacks of
// PF_InData and of smart rendering) is called by them as a C function, through whose frames no C++
// exception may pass: each is handed out behind Guarded, which catches what the host's code throws
// and answers as the host answers a failure of the call. A shortage of memory answers A_Err_ALLOC
// (PF_Err_OUT_OF_MEMORY, the same number), anything else A_Err_GENERIC; a function that answers a
// pointer answers null, one that answers a size 0, one that answers nothing returns. The reason
// goes to the host's log.

#include "ae/Errors.h"

#include <exception>
#include <new>
#include <type_traits>

namespace brimlow::host {

namespace guarded {

// Adds the reason of a failed call to the current host's log, when it can.
void RecordFailure(const char* reason) noexcept;

template <class Result>
Result FailedCall(bool outOfMemory) noexcept
{
    if constexpr (std::is_void_v<Result>)
        return;
    else if constexpr (std::is_same_v<Result, A_Err>) // also PF_Err, SPErr and DRAWBOT_Err
        return outOfMemory ? A_Err_ALLOC : A_Err_GENERIC;
    else
        return Result{};
}

template <auto function>
struct Call;

template <class Result, class... Arguments, Result (*function)(Arguments...)>
struct Call<function> {
    static Result Run(Arguments... arguments) noexcept
    {
        try {
            return function(arguments...);
        } catch (const std::bad_alloc& error) {
            RecordFailure(error.what());
            return FailedCall<Result>(true);
        } catch (const std::exception& error) {
            RecordFailure(error.what());
            return FailedCall<Result>(false);
        } catch (...) {
            RecordFailure("an exception of an unknown type");
            return FailedCall<Result>(false);
        }
    }
};

} // namespace guarded

// The function as the plug-ins may be given it.
template <auto function>
inline constexpr auto Guarded = &guarded::Call<function>::Run;

// A suite of type `Suite` whose entries are the functions, in order, each behind Guarded.
template <class Suite, auto... functions>
constexpr Suite GuardedSuite()
{
    return Suite{Guarded<functions>...};
}

} // namespace brimlow::host
