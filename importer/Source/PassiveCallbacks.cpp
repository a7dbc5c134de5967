// The callbacks with nothing to do for a still without options, sound, markers or user data, and
// those that leave the answer to the host.

#include "Callbacks.h"

namespace quillary {

// Tests each pointer before use, so a null basic or a null result still ends in success.
A_Err SeqOptionsDlg(AEIO_BasicData* basic, AEIO_InSpecH, A_Boolean* userInteracted)
{
    if (basic != nullptr && basic->msg_func != nullptr)
        basic->msg_func(A_Err_NONE, "IO: Here's my sequence options dialog!");
    if (userInteracted != nullptr)
        *userInteracted = FALSE;
    return A_Err_NONE;
}

A_Err GetNumAuxFiles(AEIO_BasicData*, AEIO_InSpecH, A_long* fileCount)
{
    if (fileCount != nullptr)
        *fileCount = 0;
    return A_Err_NONE;
}

A_Err CloseSourceFiles(AEIO_BasicData*, AEIO_InSpecH)
{
    return A_Err_NONE;
}

// Agrees with GetUserData, which hands out a null handle: a count above 0 would promise entries
// that cannot be fetched.
A_Err CountUserData(AEIO_BasicData*, AEIO_InSpecH, A_u_long, A_u_long, A_u_long* count)
{
    if (count != nullptr)
        *count = 0;
    return A_Err_NONE;
}

// Reports success although nothing is stored; the handle is neither kept nor freed here.
A_Err SetUserData(AEIO_BasicData*, AEIO_InSpecH, A_u_long, A_u_long, const AEIO_Handle)
{
    return A_Err_NONE;
}

A_Err GetUserData(AEIO_BasicData*, AEIO_InSpecH, A_u_long, A_u_long, A_u_long, AEIO_Handle* data)
{
    if (data != nullptr)
        *data = nullptr;
    return A_Err_NONE;
}

A_Err AddMarker(AEIO_BasicData*, AEIO_InSpecH, A_long, const void*)
{
    return A_Err_NONE;
}

// AEIO_Err_USE_DEFAULT is an answer, not a failure: it asks the host to do its own handling. The
// output is left unwritten, as in the callbacks below that return the same code.
A_Err SynchInSpec(AEIO_BasicData*, AEIO_InSpecH, A_Boolean*)
{
    return AEIO_Err_USE_DEFAULT;
}

A_Err GetActiveExtent(AEIO_BasicData*, AEIO_InSpecH, const A_Time*, A_LRect*)
{
    return AEIO_Err_USE_DEFAULT;
}

A_Err GetDimensions(AEIO_BasicData*, AEIO_InSpecH, const PF_RationalScale*, A_long*, A_long*)
{
    return AEIO_Err_USE_DEFAULT;
}

A_Err GetDuration(AEIO_BasicData*, AEIO_InSpecH, A_Time*)
{
    return AEIO_Err_USE_DEFAULT;
}

A_Err GetTime(AEIO_BasicData*, AEIO_InSpecH, A_Time*)
{
    return AEIO_Err_USE_DEFAULT;
}

// Neither found nor keyTime is set, so a caller must look at the return code before it reads them.
A_Err InqNextFrameTime(AEIO_BasicData*, AEIO_InSpecH, const A_Time*, AEIO_TimeDir, A_Boolean*, A_Time*)
{
    return AEIO_Err_USE_DEFAULT;
}

} // namespace quillary
