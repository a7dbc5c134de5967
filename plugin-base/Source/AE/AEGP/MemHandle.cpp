/*
 * Owns one host memory handle and turns handles holding UTF-16 text into UTF-8 strings. A non-null
 * mPtr means that the handle is locked: GetPtr locks on first use and then reuses the pointer, and
 * the destructor unlocks before it frees. A string is copied out while its handle is still owned
 * and locked.
 */
#include "PluginBase/AE/AEGP/MemHandle.h"

#include "PluginBase/AE/CheckAE.h"
#include "PluginBase/AE/ReturnMessage.h"
#include "PluginBase/StringUtils.h"

namespace qe::AEGP {

MemHandle::MemHandle(Suites& suites, AEGP_MemHandle handle) : ObjectBase(suites, 1), mMemHandle(handle)
{
}

// Clearing both members of the source makes its destructor return early, so the handle is unlocked
// and freed once, by the new owner.
MemHandle::MemHandle(MemHandle&& other) noexcept
    : ObjectBase(other), mMemHandle(std::exchange(other.mMemHandle, nullptr)), mPtr(std::exchange(other.mPtr, nullptr))
{
}

MemHandle::~MemHandle()
{
    if (mMemHandle == nullptr)
        return;
    // A failure to unlock must not keep the handle from being freed.
    if (mPtr != nullptr) {
        try {
            QE_CHECK_AE(GetSuites().MemorySuite1()->AEGP_UnlockMemHandle(mMemHandle));
        } catch (...) {
            WriteCurrentExceptionMessage();
        }
    }
    try {
        QE_CHECK_AE(GetSuites().MemorySuite1()->AEGP_FreeMemHandle(mMemHandle));
    } catch (...) {
        WriteCurrentExceptionMessage();
    }
}

void* MemHandle::GetPtr()
{
    if (mPtr == nullptr)
        QE_CHECK_AE(GetSuites().MemorySuite1()->AEGP_LockMemHandle(mMemHandle, &mPtr));
    return mPtr;
}

AEGP_MemSize MemHandle::GetSize()
{
    AEGP_MemSize size = 0;
    QE_CHECK_AE(GetSuites().MemorySuite1()->AEGP_GetMemHandleSize(mMemHandle, &size));
    return size;
}

std::string MemHandleStringUFT16::GetStringUTF8()
{
    const auto* text = static_cast<const char16_t*>(GetPtr());
    // Up to the first NUL, and never past the end of the handle.
    const size_t capacity = static_cast<size_t>(GetSize()) / sizeof(char16_t);
    // With 6 bytes holding a, b and a NUL, capacity is 3 and the loop stops at length 2.
    size_t length = 0;
    while (length < capacity && text[length] != 0)
        ++length;
    return UTF16ToUTF8(std::u16string_view(text, length));
}

// Takes ownership of the handle: the temporary frees it at the end of the return statement, after
// the text has been copied. The caller must not use or free the handle afterwards.
std::string TakeStringUTF8(Suites& suites, AEGP_MemHandle handle)
{
    if (handle == nullptr)
        return {};
    return MemHandleStringUFT16(suites, handle).GetStringUTF8();
}

} // namespace qe::AEGP
