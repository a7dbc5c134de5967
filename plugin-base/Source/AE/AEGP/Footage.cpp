/*
 * Wraps a footage handle that may or may not belong to the object, and reads its file path. Only
 * an owned, non-null handle is disposed of; moving the object, or adding the footage to a project,
 * nulls the handle and so ends that duty.
 */
#include "PluginBase/AE/AEGP/Footage.h"

#include "PluginBase/AE/AEGP/MemHandle.h"
#include "PluginBase/AE/CheckAE.h"
#include "PluginBase/AE/ReturnMessage.h"

#include <utility>

namespace qe::AEGP {

Footage::Footage(Suites& suites, AEGP_FootageH handle, bool owned)
    : ObjectBase(suites, owned ? 1 : 0), mFootageHandle(handle)
{
}

Footage::Footage(Footage&& other) noexcept
    : ObjectBase(other), mFootageHandle(std::exchange(other.mFootageHandle, nullptr))
{
}

Footage::~Footage()
{
    if (mFootageHandle == nullptr || !mOwned)
        return;
    try {
        QE_CHECK_AE(GetSuites().FootageSuite5()->AEGP_DisposeFootage(mFootageHandle));
    } catch (...) {
        WriteCurrentExceptionMessage();
    }
}

std::string Footage::GetFootagePath(A_long frameNum, A_long fileIndex)
{
    AEGP_MemHandle handle = nullptr;
    QE_CHECK_AE(GetSuites().FootageSuite5()->AEGP_GetFootagePath(
        mFootageHandle, frameNum, fileIndex, &handle));
    // TakeStringUTF8 receives the host's memory handle and turns it into the returned text.
    return TakeStringUTF8(GetSuitesObject(), handle);
}

} // namespace qe::AEGP
