// AEGP_SuiteHandler: acquires each suite on the first use of its accessor and releases every
// acquired suite when destroyed. A suite the host does not offer throws the host error
// PF_Err_BAD_CALLBACK_PARAM as an A_Err. One handler serves one host call on one thread.
#pragma once

#include "ae/AEGPSuites.h"
#include "ae/AEIO.h"
#include "ae/EffectSuites.h"
#include "ae/PFUtilSuites.h"

#include <array>
#include <cstring>

// The accessors lead through Get to Acquire, which looks in the table of acquired suites first and
// asks the host only on a miss. The returned pointers are borrowed: they must not be used after
// the handler is destroyed, so keep the handler in scope for the whole call.
class AEGP_SuiteHandler {
public:
    // Acquires nothing, so a null basic goes unnoticed here and surfaces as an exception at the
    // first accessor.
    explicit AEGP_SuiteHandler(const SPBasicSuite* basic) : mBasic(basic) {}
    ~AEGP_SuiteHandler() { ReleaseAll(); }

    // A copy would hold the same entries and release the host's suites a second time.
    AEGP_SuiteHandler(const AEGP_SuiteHandler&) = delete;
    AEGP_SuiteHandler& operator=(const AEGP_SuiteHandler&) = delete;

    const SPBasicSuite* GetBasicSuite() const { return mBasic; }

    AEGP_PFInterfaceSuite1* PFInterfaceSuite1() const
    {
        return Get<AEGP_PFInterfaceSuite1>(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    }
    AEGP_EffectSuite2* EffectSuite2() const { return Get<AEGP_EffectSuite2>(kAEGPEffectSuite, kAEGPEffectSuiteVersion2); }
    AEGP_ProjSuite6* ProjSuite6() const { return Get<AEGP_ProjSuite6>(kAEGPProjSuite, kAEGPProjSuiteVersion6); }
    // ItemSuite6 and ItemSuite9 share the suite name and differ in the version, 10 and 14. They
    // take separate entries and may be used side by side.
    AEGP_ItemSuite6* ItemSuite6() const { return Get<AEGP_ItemSuite6>(kAEGPItemSuite, kAEGPItemSuiteVersion6); }
    AEGP_ItemSuite9* ItemSuite9() const { return Get<AEGP_ItemSuite9>(kAEGPItemSuite, kAEGPItemSuiteVersion9); }
    AEGP_FootageSuite5* FootageSuite5() const
    {
        return Get<AEGP_FootageSuite5>(kAEGPFootageSuite, kAEGPFootageSuiteVersion5);
    }
    AEGP_CompSuite4* CompSuite4() const { return Get<AEGP_CompSuite4>(kAEGPCompSuite, kAEGPCompSuiteVersion4); }
    AEGP_CompSuite11* CompSuite11() const { return Get<AEGP_CompSuite11>(kAEGPCompSuite, kAEGPCompSuiteVersion11); }
    AEGP_LayerSuite8* LayerSuite8() const { return Get<AEGP_LayerSuite8>(kAEGPLayerSuite, kAEGPLayerSuiteVersion8); }
    AEGP_LightSuite2* LightSuite2() const { return Get<AEGP_LightSuite2>(kAEGPLightSuite, kAEGPLightSuiteVersion2); }
    AEGP_CameraSuite2* CameraSuite2() const
    {
        return Get<AEGP_CameraSuite2>(kAEGPCameraSuite, kAEGPCameraSuiteVersion2);
    }
    AEGP_LayerRenderOptionsSuite2* LayerRenderOptionsSuite2() const
    {
        return Get<AEGP_LayerRenderOptionsSuite2>(kAEGPLayerRenderOptionsSuite, kAEGPLayerRenderOptionsSuiteVersion2);
    }
    AEGP_StreamSuite2* StreamSuite2() const { return Get<AEGP_StreamSuite2>(kAEGPStreamSuite, kAEGPStreamSuiteVersion2); }
    AEGP_StreamSuite4* StreamSuite4() const { return Get<AEGP_StreamSuite4>(kAEGPStreamSuite, kAEGPStreamSuiteVersion4); }
    AEGP_StreamSuite5* StreamSuite5() const { return Get<AEGP_StreamSuite5>(kAEGPStreamSuite, kAEGPStreamSuiteVersion5); }
    AEGP_DynamicStreamSuite4* DynamicStreamSuite4() const
    {
        return Get<AEGP_DynamicStreamSuite4>(kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion4);
    }
    AEGP_UtilitySuite3* UtilitySuite3() const
    {
        return Get<AEGP_UtilitySuite3>(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion3);
    }
    AEGP_UtilitySuite5* UtilitySuite5() const
    {
        return Get<AEGP_UtilitySuite5>(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion5);
    }
    AEGP_UtilitySuite6* UtilitySuite6() const
    {
        return Get<AEGP_UtilitySuite6>(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion6);
    }
    AEGP_MemorySuite1* MemorySuite1() const
    {
        return Get<AEGP_MemorySuite1>(kAEGPMemorySuite, kAEGPMemorySuiteVersion1);
    }
    AEGP_RegisterSuite5* RegisterSuite5() const
    {
        return Get<AEGP_RegisterSuite5>(kAEGPRegisterSuite, kAEGPRegisterSuiteVersion5);
    }
    AEGP_IOInSuite4* IOInSuite4() const { return Get<AEGP_IOInSuite4>(kAEGPIOInSuite, kAEGPIOInSuiteVersion4); }
    PF_ANSICallbacksSuite1* ANSICallbacksSuite1() const
    {
        return Get<PF_ANSICallbacksSuite1>(kPFANSISuite, kPFANSISuiteVersion1);
    }
    PF_FillMatteSuite2* FillMatteSuite2() const
    {
        return Get<PF_FillMatteSuite2>(kPFFillMatteSuite, kPFFillMatteSuiteVersion2);
    }
    PF_HandleSuite1* HandleSuite1() const { return Get<PF_HandleSuite1>(kPFHandleSuite, kPFHandleSuiteVersion1); }
    PF_ParamUtilsSuite3* ParamUtilsSuite3() const
    {
        return Get<PF_ParamUtilsSuite3>(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);
    }

private:
    // One acquired suite. Name and version are kept because the host's release call takes them,
    // not the pointer.
    struct Entry {
        const char* name = nullptr; // suite names are string literals
        int32_t version = 0;
        const void* suite = nullptr;
    };

    // The cast is unchecked: Suite must be the struct that belongs to this name and version, or
    // calls go through the wrong function pointers.
    template <class Suite>
    Suite* Get(const char* name, int32_t version) const
    {
        return static_cast<Suite*>(const_cast<void*>(Acquire(name, version)));
    }

    const void* Acquire(const char* name, int32_t version) const
    {
        // Compares the text, not the address, since equal string literals may have different
        // addresses.
        for (size_t i = 0; i < mCount; ++i)
            if (mEntries[i].version == version && std::strcmp(mEntries[i].name, name) == 0)
                return mEntries[i].suite;
        const void* suite = nullptr;
        // The order matters: the null test guards the call, and the full table is detected before
        // acquiring, so no suite is taken that could not be recorded for release. With 32 entries
        // in use, a 33rd distinct suite throws.
        if (mBasic == nullptr || mCount == mEntries.size() || mBasic->AcquireSuite(name, version, &suite) != kSPNoError ||
            suite == nullptr)
            MissingSuiteError();
        // Recorded only after success, so ReleaseAll gives back exactly what was acquired.
        mEntries[mCount++] = Entry{name, version, suite};
        return suite;
    }

    // Needs no null test for mBasic: with a null mBasic nothing is ever recorded, and the loop
    // does not run.
    void ReleaseAll() noexcept
    {
        // Releases in reverse order. Counting i down to 1 and using i - 1 keeps the unsigned index
        // from wrapping: with mCount 2 it visits entries 1 and 0.
        for (size_t i = mCount; i > 0; --i)
            mBasic->ReleaseSuite(mEntries[i - 1].name, mEntries[i - 1].version);
        mCount = 0;
    }

    // A catch clause does not convert between numeric types; the cast makes sure that
    // RunCallback's catch (A_Err) receives the code.
    [[noreturn]] static void MissingSuiteError() { throw static_cast<A_Err>(PF_Err_BAD_CALLBACK_PARAM); }

    const SPBasicSuite* mBasic;
    // Mutable so that the accessors can be const and fill the table on a const handler. No lock
    // protects it, so threads must not share a handler.
    mutable std::array<Entry, 32> mEntries{};
    mutable size_t mCount = 0;
};
