/*
 * Connects the host's slots to the callbacks; the entry point fills the block once and hands it
 * over with AEGP_RegisterIO.
 */
#include "FunctionBlock.h"

#include "Callbacks.h"

namespace quillary {

A_Err FillFunctionBlock(AEIO_FunctionBlock4* block)
{
    if (block == nullptr)
        return A_Err_STRUCT;
    // Slots not named below keep the caller's bytes, so a block that was not zeroed would hand the
    // host stray pointers. Each assignment also makes the compiler check the callback's signature
    // against its slot.
    block->AEIO_InitInSpecFromFile = &InitInSpecFromFile;
    block->AEIO_InitInSpecInteractive = &InitInSpecInteractive;
    block->AEIO_DisposeInSpec = &DisposeInSpec;
    block->AEIO_FlattenOptions = &FlattenOptions;
    block->AEIO_InflateOptions = &InflateOptions;
    block->AEIO_SynchInSpec = &SynchInSpec;
    block->AEIO_GetActiveExtent = &GetActiveExtent;
    block->AEIO_GetInSpecInfo = &GetInSpecInfo;
    block->AEIO_DrawSparseFrame = &DrawSparseFrame;
    block->AEIO_GetDimensions = &GetDimensions;
    block->AEIO_GetDuration = &GetDuration;
    block->AEIO_GetTime = &GetTime;
    block->AEIO_InqNextFrameTime = &InqNextFrameTime;
    block->AEIO_SeqOptionsDlg = &SeqOptionsDlg;
    block->AEIO_GetNumAuxFiles = &GetNumAuxFiles;
    block->AEIO_CloseSourceFiles = &CloseSourceFiles;
    block->AEIO_CountUserData = &CountUserData;
    block->AEIO_SetUserData = &SetUserData;
    block->AEIO_GetUserData = &GetUserData;
    block->AEIO_AddMarker = &AddMarker;
    block->AEIO_VerifyFileImportable = &VerifyFileImportable;
    return A_Err_NONE;
}

} // namespace quillary
