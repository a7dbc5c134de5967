/*
 * Holds one acquired copy of the host's world suite for the life of the object and uses it to ask
 * for the pixel format of an effect world. The constructor acquires through the calling thread's
 * in and out data and throws on failure, so an object that exists has its suite and the destructor
 * releases what was acquired.
 */
#include "PluginBase/AE/AEFX/WorldSuiteAE.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/ReturnMessage.h"
#include "PluginBase/AE/ThreadContext.h"

#include "ae/AEFXSuiteHelpers.h"

namespace qe::AEFX {

WorldSuiteAE::WorldSuiteAE()
{
    if (const PF_Err err = AEFX_AcquireSuite(qe::InData(), qe::OutData(), kPFWorldSuite, kPFWorldSuiteVersion2,
                                             "Failed to load the AEFX world suite.",
                                             reinterpret_cast<void**>(&mWorldSuite)))
        QE_THROW(err, "Failed to call AEFX_AcquireSuite(qe::InData(), qe::OutData(), kPFWorldSuite, "
                      "kPFWorldSuiteVersion2, \"Failed to load the AEFX world suite.\", "
                      "reinterpret_cast<void**>(&mWorldSuite))");
}

WorldSuiteAE::~WorldSuiteAE()
{
    try {
        AEFX_ReleaseSuite(qe::InData(), qe::OutData(), kPFWorldSuite, kPFWorldSuiteVersion2,
                          "Failed to release the AEFX world suite.");
    } catch (...) {
        // An exception leaving a destructor would end the process, so a failed release is only
        // reported.
        WriteCurrentExceptionMessage();
    }
}

PF_PixelFormat WorldSuiteAE::GetPixelFormat(const PF_EffectWorld* worldP) const
{
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    if (const PF_Err err = mWorldSuite->PF_GetPixelFormat(worldP, &format))
        QE_THROW(err, "Failed to call mWorldSuite->PF_GetPixelFormat(worldP, &format)");
    return format;
}

} // namespace qe::AEFX
