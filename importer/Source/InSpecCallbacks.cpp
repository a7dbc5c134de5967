// The callbacks that make, describe, flatten and dispose of an InSpec.

#include "Callbacks.h"

#include "CallbackGuard.h"
#include "Identity.h"
#include "InputOptions.h"
#include "PluginId.h"

#include "ae/AEGPSuiteHandler.h"

namespace quillary {

namespace {

// A null result is accepted by the suite handler's constructor; the first suite request then
// throws PF_Err_BAD_CALLBACK_PARAM, which RunCallback returns to the host.
const SPBasicSuite* BasicSuite(const AEIO_BasicData* basic)
{
    return basic != nullptr ? basic->pica_basicP : nullptr;
}

// A progressive, not interlaced frame.
FIEL_Label MakeFrameLabel()
{
    FIEL_Label label{};
    label.signature = FIEL_Label_SIGNATURE;
    label.version = FIEL_Label_VERSION;
    label.type = FIEL_Type_FRAME_RENDERED;
    label.order = FIEL_Order_LOWER_FIRST;
    return label;
}

// A new cleared handle of the module's holding the default options, unlocked. On failure no
// handle is left behind.
A_Err NewDefaultOptionsHandle(AEGP_MemorySuite1& memory, const char* name, AEIO_Handle* handle)
{
    *handle = nullptr;
    // Built in a local so that the caller's handle is set only after the unlock has succeeded too.
    AEIO_Handle made = nullptr;
    A_Err err = memory.AEGP_NewMemHandle(GetPluginId(), name, sizeof(InputOptions), AEGP_MemFlag_CLEAR, &made);
    void* record = nullptr;
    if (!err)
        err = memory.AEGP_LockMemHandle(made, &record);
    if (!err) {
        SetDefaultOptions(*static_cast<InputOptions*>(record));
        err = memory.AEGP_UnlockMemHandle(made);
    }
    // Reached with a handle when the lock or the unlock failed; a failed allocation leaves made
    // null. The result of the free is dropped so that err keeps the first error.
    if (err && made != nullptr)
        memory.AEGP_FreeMemHandle(made);
    if (!err)
        *handle = made;
    return err;
}

} // namespace

// Creates, locks and fills the options, gives them to the InSpec, then describes the footage from
// the same record. After the first error the remaining setters are skipped, but the unlock and the
// ownership test at the end still run.
A_Err InitInSpecFromFile(AEIO_BasicData* basic, const A_UTF16Char*, AEIO_InSpecH inSpec)
{
    return RunCallback([&]() -> A_Err {
        const AEGP_SuiteHandler suites(BasicSuite(basic));
        AEGP_MemorySuite1& memory = *suites.MemorySuite1();
        AEGP_IOInSuite4& io = *suites.IOInSuite4();

        AEIO_Handle options = nullptr;
        A_Err err =
            memory.AEGP_NewMemHandle(GetPluginId(), "Quillary optionsH", sizeof(InputOptions), AEGP_MemFlag_CLEAR, &options);
        void* locked = nullptr;
        if (!err)
            err = memory.AEGP_LockMemHandle(options, &locked);
        bool given = false; // to the InSpec, which then owns the handle
        if (!err) {
            auto& record = *static_cast<InputOptions*>(locked);
            // Must come before the setters below, which read depth, width and height from this
            // record.
            SetDefaultOptions(record);
            AEIO_Handle previous = nullptr; // a new InSpec has none; it is the host's in any case
            err = io.AEGP_SetInSpecOptionsHandle(inSpec, options, &previous);
            // Separate from err because a later setter may still fail: if AEGP_SetInSpecDepth
            // returns an error, the InSpec already owns the handle, and freeing it here would
            // leave the InSpec with a dangling one.
            given = err == A_Err_NONE;
            if (!err)
                err = io.AEGP_SetInSpecDepth(inSpec, record.depth);
            if (!err) {
                // Zero seconds, written as 0/1: the scale is a divisor and must not be 0.
                const A_Time still{0, 1};
                err = io.AEGP_SetInSpecDuration(inSpec, &still);
            }
            if (!err)
                err = io.AEGP_SetInSpecDimensions(inSpec, record.width, record.height);
            if (!err) {
                const FIEL_Label label = MakeFrameLabel();
                err = io.AEGP_SetInSpecInterlaceLabel(inSpec, &label);
            }
        }
        // Tests the pointer, not err, because a failed setter must not leave the handle locked. An
        // unlock error is reported only if nothing failed earlier.
        if (locked != nullptr) {
            const A_Err unlockErr = memory.AEGP_UnlockMemHandle(options);
            if (!err)
                err = unlockErr;
        }
        if (options != nullptr && !given)
            memory.AEGP_FreeMemHandle(options);
        return err;
    });
}

A_Err InitInSpecInteractive(AEIO_BasicData*, AEIO_InSpecH)
{
    return A_Err_NONE;
}

// Counterpart of InitInSpecFromFile, which gave the InSpec its handle. An InSpec without options
// gives success and no free.
A_Err DisposeInSpec(AEIO_BasicData* basic, AEIO_InSpecH inSpec)
{
    return RunCallback([&]() -> A_Err {
        const AEGP_SuiteHandler suites(BasicSuite(basic));
        AEGP_MemorySuite1& memory = *suites.MemorySuite1();
        AEGP_IOInSuite4& io = *suites.IOInSuite4();
        AEIO_Handle options = nullptr;
        A_Err err = io.AEGP_GetInSpecOptionsHandle(inSpec, &options);
        if (!err && options != nullptr)
            err = memory.AEGP_FreeMemHandle(options);
        return err;
    });
}

// The options never change, so the flat form is always the default options. An InSpec restored
// from a project has no options handle (inflating keeps none); it still flattens to the defaults.
A_Err FlattenOptions(AEIO_BasicData* basic, AEIO_InSpecH inSpec, AEIO_Handle* flatOptions)
{
    return RunCallback([&]() -> A_Err {
        // Tested before the write below. Clearing the result before the suites are acquired means
        // the host finds null there even when a missing suite throws.
        if (flatOptions == nullptr)
            return A_Err_STRUCT;
        *flatOptions = nullptr;
        const AEGP_SuiteHandler suites(BasicSuite(basic));
        AEGP_MemorySuite1& memory = *suites.MemorySuite1();
        AEGP_IOInSuite4& io = *suites.IOInSuite4();

        AEIO_Handle options = nullptr;
        A_Err err = io.AEGP_GetInSpecOptionsHandle(inSpec, &options);
        void* locked = nullptr;
        // The locked bytes are not read; the lock only makes an unusable options handle fail the
        // call before a new one is made.
        if (!err && options != nullptr)
            err = memory.AEGP_LockMemHandle(options, &locked);
        if (!err)
            err = NewDefaultOptionsHandle(memory, "flattened_options", flatOptions);
        if (locked != nullptr) {
            const A_Err unlockErr = memory.AEGP_UnlockMemHandle(options);
            if (!err)
                err = unlockErr;
        }
        // Both are set only when the new handle was made and the unlock then failed. The handle is
        // taken back, so an error comes with a null result.
        if (err && *flatOptions != nullptr) {
            memory.AEGP_FreeMemHandle(*flatOptions);
            *flatOptions = nullptr;
        }
        return err;
    });
}

// The flat handle is neither read nor freed here.
A_Err InflateOptions(AEIO_BasicData*, AEIO_InSpecH, AEIO_Handle)
{
    return A_Err_NONE;
}

A_Err GetInSpecInfo(AEIO_BasicData* basic, AEIO_InSpecH, AEIO_Verbiage* verbiage)
{
    return RunCallback([&]() -> A_Err {
        if (verbiage == nullptr)
            return A_Err_STRUCT;
        const AEGP_SuiteHandler suites(BasicSuite(basic));
        PF_ANSICallbacksSuite1& ansi = *suites.ANSICallbacksSuite1();
        ansi.strcpy(verbiage->name, kPanelName);
        ansi.strcpy(verbiage->type, kPanelType);
        ansi.strcpy(verbiage->sub_type, kPanelSubType);
        return A_Err_NONE;
    });
}

// Makes no host call and has nothing that throws, so it does without RunCallback.
A_Err VerifyFileImportable(AEIO_BasicData*, AEIO_ModuleSignature, const A_UTF16Char*, A_Boolean* importable)
{
    if (importable == nullptr)
        return A_Err_STRUCT;
    *importable = TRUE;
    return A_Err_NONE;
}

} // namespace quillary
