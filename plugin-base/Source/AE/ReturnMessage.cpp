/*
 * Turns exceptions and plain notes into the text the host shows after a plug-in call. Every writer
 * ends in one helper that fills the current thread context's out data, where the first message of
 * a call is kept and later ones are dropped. Without a context, or with null out data, text is
 * silently discarded.
 */
#include "PluginBase/AE/ReturnMessage.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/ThreadContext.h"

#include <algorithm>
#include <cstring>

#include "ae/Basic.h"

namespace qe {

namespace {

void WriteReturnMessage(std::string_view text, bool isError) noexcept
{
    const ThreadContext* context = ThreadContext::Current();
    PF_OutData* outData = context != nullptr ? context->mOutData : nullptr;
    if (outData == nullptr || outData->return_msg[0] != 0)
        return;
    // Longer text is cut to the limit, and the terminator goes right behind the copied bytes
    // because a string_view need not end in one.
    const size_t length = std::min<size_t>(text.size(), PF_MAX_RETURN_MSG_LEN);
    std::memcpy(outData->return_msg, text.data(), length);
    outData->return_msg[length] = 0;
    if (isError)
        outData->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
}

} // namespace

void WriteExceptionMessage(std::string_view text) noexcept
{
    WriteReturnMessage(text, true);
}

// Call it only inside a catch block: the bare rethrow ends the process when no exception is being
// handled.
void WriteCurrentExceptionMessage() noexcept
{
    try {
        throw;
    } catch (const std::exception& e) {
        WriteExceptionMessage(e.what());
    } catch (...) {
        WriteExceptionMessage("Unexpected exception");
    }
}

void WriteInfoMessage(std::string_view text) noexcept
{
    WriteReturnMessage(text, false);
}

// The pointer must not be null. The outer try catches what the inner handlers throw themselves.
int32_t ReportExceptionToHost(std::exception_ptr error) noexcept
{
    try {
        try {
            std::rethrow_exception(error);
        } catch (const Exception& e) {
            WriteExceptionMessage(e.what());
            return e.GetCode();
        } catch (const std::exception& e) {
            WriteExceptionMessage(fmt::format("Unexpected exception with message \"{}\"", e.what()));
            return kErrInternalStructDamaged;
        } catch (const A_Err code) {
            WriteExceptionMessage(fmt::format("Unexpected exception with code {}", ErrorCodeToString(code)));
            return code;
        } catch (...) {
            WriteExceptionMessage("Unexpected exception");
            return kErrInternalStructDamaged;
        }
    } catch (...) {
        // Formatting the message failed (no memory): the code still reaches the host.
        return kErrOutOfMemory;
    }
}

} // namespace qe
