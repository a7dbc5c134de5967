// Suite acquisition for one host call through the call's input record, and the scoped and
// Drawbot forms built on it.
#pragma once

#include "ae/Drawbot.h"
#include "ae/EffectSuites.h"

#include <cstring>

// Writes error_text into the call's return message (when that is still empty) and asks the host
// to show it as an error.
inline void AEFX_WriteErrorMessage(PF_OutData* out_data, const A_char* error_text)
{
    if (out_data == nullptr || error_text == nullptr || out_data->return_msg[0] != 0)
        return;
    std::strncpy(out_data->return_msg, error_text, PF_MAX_RETURN_MSG_LEN);
    out_data->return_msg[PF_MAX_RETURN_MSG_LEN] = 0;
    out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
}

// PF_Err_BAD_CALLBACK_PARAM when the host does not offer the suite; error_text (may be null) is
// then shown to the user.
inline PF_Err AEFX_AcquireSuite(PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version,
                                const A_char* error_text, void** suite)
{
    const void* acquired = nullptr;
    if (in_data == nullptr || in_data->pica_basicP == nullptr ||
        in_data->pica_basicP->AcquireSuite(name, version, &acquired) != kSPNoError || acquired == nullptr) {
        *suite = nullptr;
        AEFX_WriteErrorMessage(out_data, error_text);
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *suite = const_cast<void*>(acquired);
    return PF_Err_NONE;
}

inline PF_Err AEFX_ReleaseSuite(PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version,
                                const A_char* error_text)
{
    if (in_data == nullptr || in_data->pica_basicP == nullptr ||
        in_data->pica_basicP->ReleaseSuite(name, version) != kSPNoError) {
        AEFX_WriteErrorMessage(out_data, error_text);
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    return PF_Err_NONE;
}

// Acquires the four Drawbot suites; on failure releases what it took and returns the error.
inline PF_Err AEFX_AcquireDrawbotSuites(PF_InData* in_data, PF_OutData* out_data, DRAWBOT_Suites* suites)
{
    *suites = DRAWBOT_Suites{};
    PF_Err err = AEFX_AcquireSuite(in_data, out_data, kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1, nullptr,
                                   reinterpret_cast<void**>(&suites->drawbot_suiteP));
    if (!err)
        err = AEFX_AcquireSuite(in_data, out_data, kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1, nullptr,
                                reinterpret_cast<void**>(&suites->supplier_suiteP));
    if (!err)
        err = AEFX_AcquireSuite(in_data, out_data, kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version2, nullptr,
                                reinterpret_cast<void**>(&suites->surface_suiteP));
    if (!err)
        err = AEFX_AcquireSuite(in_data, out_data, kDRAWBOT_PathSuite, kDRAWBOT_PathSuite_Version1, nullptr,
                                reinterpret_cast<void**>(&suites->path_suiteP));
    if (err) {
        if (suites->drawbot_suiteP)
            AEFX_ReleaseSuite(in_data, out_data, kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1, nullptr);
        if (suites->supplier_suiteP)
            AEFX_ReleaseSuite(in_data, out_data, kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1, nullptr);
        if (suites->surface_suiteP)
            AEFX_ReleaseSuite(in_data, out_data, kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version2, nullptr);
        *suites = DRAWBOT_Suites{};
    }
    return err;
}

inline PF_Err AEFX_ReleaseDrawbotSuites(PF_InData* in_data, PF_OutData* out_data)
{
    PF_Err err = AEFX_ReleaseSuite(in_data, out_data, kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1, nullptr);
    const PF_Err err2 =
        AEFX_ReleaseSuite(in_data, out_data, kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1, nullptr);
    const PF_Err err3 =
        AEFX_ReleaseSuite(in_data, out_data, kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version2, nullptr);
    const PF_Err err4 = AEFX_ReleaseSuite(in_data, out_data, kDRAWBOT_PathSuite, kDRAWBOT_PathSuite_Version1, nullptr);
    return err ? err : err2 ? err2 : err3 ? err3 : err4;
}

// Holds one suite for a scope. A suite the host does not offer throws the host's error code as an
// A_Err; the suite is released on every path out of the scope.
template <class Suite>
class AEFX_SuiteScoper {
public:
    AEFX_SuiteScoper(PF_InData* in_data, const char* name, int32_t version, PF_OutData* out_data,
                     const A_char* error_text = nullptr)
        : mInData(in_data), mOutData(out_data), mName(name), mVersion(version)
    {
        void* suite = nullptr;
        if (const PF_Err err = AEFX_AcquireSuite(in_data, out_data, name, version, error_text, &suite))
            throw static_cast<A_Err>(err);
        mSuite = static_cast<Suite*>(suite);
    }
    ~AEFX_SuiteScoper() { AEFX_ReleaseSuite(mInData, mOutData, mName, mVersion, nullptr); }

    AEFX_SuiteScoper(const AEFX_SuiteScoper&) = delete;
    AEFX_SuiteScoper& operator=(const AEFX_SuiteScoper&) = delete;

    Suite* operator->() const { return mSuite; }
    Suite* get() const { return mSuite; }

private:
    PF_InData* mInData;
    PF_OutData* mOutData;
    const char* mName;
    int32_t mVersion;
    Suite* mSuite = nullptr;
};
