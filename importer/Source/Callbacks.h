#pragma once

#include "ae/AEIO.h"

// The input module's callbacks, in the order of their slots. The host calls them on any thread;
// each acquires the suites it needs for the call and returns the first error of its host calls.
// The module keeps no state of its own besides the plug-in id: everything lives in the host's
// InSpec and its options handle.
namespace quillary {

// Gives the InSpec a new options handle with the default options and describes the footage:
// depth 24, no duration, 128 x 128, not interlaced. The file is never opened.
A_Err InitInSpecFromFile(AEIO_BasicData* basic, const A_UTF16Char* path, AEIO_InSpecH inSpec);
A_Err InitInSpecInteractive(AEIO_BasicData* basic, AEIO_InSpecH inSpec);
// Frees the InSpec's options handle, if it has one.
A_Err DisposeInSpec(AEIO_BasicData* basic, AEIO_InSpecH inSpec);
// Makes a new handle with the default options for the host, whether or not the InSpec has options.
A_Err FlattenOptions(AEIO_BasicData* basic, AEIO_InSpecH inSpec, AEIO_Handle* flatOptions);
A_Err InflateOptions(AEIO_BasicData* basic, AEIO_InSpecH inSpec, AEIO_Handle flatOptions);
// The Project panel's texts.
A_Err GetInSpecInfo(AEIO_BasicData* basic, AEIO_InSpecH inSpec, AEIO_Verbiage* verbiage);
// Fills the requested region (all zero: the whole world) with opaque grey.
A_Err DrawSparseFrame(AEIO_BasicData* basic, AEIO_InSpecH inSpec, const AEIO_DrawSparseFramePB* frame,
                      PF_EffectWorld* world, AEIO_DrawingFlags* drawFlags);
// The module has no sequence options: shows a message box through the host's message function
// instead, and reports that the user changed nothing.
A_Err SeqOptionsDlg(AEIO_BasicData* basic, AEIO_InSpecH inSpec, A_Boolean* userInteracted);
A_Err GetNumAuxFiles(AEIO_BasicData* basic, AEIO_InSpecH inSpec, A_long* fileCount);
A_Err CloseSourceFiles(AEIO_BasicData* basic, AEIO_InSpecH inSpec);
A_Err CountUserData(AEIO_BasicData* basic, AEIO_InSpecH inSpec, A_u_long type, A_u_long maxSize, A_u_long* count);
A_Err SetUserData(AEIO_BasicData* basic, AEIO_InSpecH inSpec, A_u_long type, A_u_long index, const AEIO_Handle data);
A_Err GetUserData(AEIO_BasicData* basic, AEIO_InSpecH inSpec, A_u_long type, A_u_long index, A_u_long maxSize,
                  AEIO_Handle* data);
A_Err AddMarker(AEIO_BasicData* basic, AEIO_InSpecH inSpec, A_long markerIndex, const void* marker);
// Every file offered is importable: the effect reads and checks the file itself.
A_Err VerifyFileImportable(AEIO_BasicData* basic, AEIO_ModuleSignature signature, const A_UTF16Char* path,
                           A_Boolean* importable);

// The host's own behaviour, for the synchronisation, extent, dimensions, duration, time and
// next-frame-time slots.
A_Err SynchInSpec(AEIO_BasicData* basic, AEIO_InSpecH inSpec, A_Boolean* changed);
A_Err GetActiveExtent(AEIO_BasicData* basic, AEIO_InSpecH inSpec, const A_Time* time, A_LRect* extent);
A_Err GetDimensions(AEIO_BasicData* basic, AEIO_InSpecH inSpec, const PF_RationalScale* scale, A_long* width,
                    A_long* height);
A_Err GetDuration(AEIO_BasicData* basic, AEIO_InSpecH inSpec, A_Time* duration);
A_Err GetTime(AEIO_BasicData* basic, AEIO_InSpecH inSpec, A_Time* time);
A_Err InqNextFrameTime(AEIO_BasicData* basic, AEIO_InSpecH inSpec, const A_Time* baseTime, AEIO_TimeDir direction,
                       A_Boolean* found, A_Time* keyTime);

} // namespace quillary
