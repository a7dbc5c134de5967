// AEGP Register Suite (input modules) and AEGP IO In Suite (what a module says of its footage).

#include "Guarded.h"
#include "SuiteEntry.h"

#include "BrimlowHost/modules/InputModules.h"

#include "ae/AEIO.h"

// Finds the InSpec behind a module's handle; an unknown handle answers A_Err_PARAMETER.
#define BRIMLOW_FIND_IN_SPEC(variable, handle)                                                            \
    InSpec* variable = host.GetInputModules().FindInSpec(handle);                                         \
    if (variable == nullptr)                                                                               \
    return A_Err_PARAMETER

namespace brimlow::host {

namespace {

// Lets an input module register its functions with the host and then describe the footage it
// reads. Registration goes straight to the host's input modules. The other calls find the InSpec
// behind the module's handle and read or write one part of it, refusing unsuitable values before
// anything is stored.
A_Err RegisterIO(AEGP_PluginID pluginId, AEGP_IORefcon refcon, const AEIO_ModuleInfo* info,
                 const AEIO_FunctionBlock4* functions)
{
    BRIMLOW_SUITE_ENTRY("AEGP_RegisterIO");
    return host.GetInputModules().Register(pluginId, refcon, info, functions);
}

// Hands out the stored handle itself, not a copy, and the InSpec keeps it.
A_Err GetInSpecOptionsHandle(AEIO_InSpecH inH, AEIO_Handle* optionsPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetInSpecOptionsHandle");
    BRIMLOW_FIND_IN_SPEC(inSpec, inH);
    if (optionsPH == nullptr)
        return A_Err_PARAMETER;
    *optionsPH = inSpec->options;
    return A_Err_NONE;
}

// Swaps the options: the module gets the old handle back and the InSpec keeps the new one, which
// may be null.
A_Err SetInSpecOptionsHandle(AEIO_InSpecH inH, AEIO_Handle optionsH, AEIO_Handle* oldOptionsPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_SetInSpecOptionsHandle");
    BRIMLOW_FIND_IN_SPEC(inSpec, inH);
    if (oldOptionsPH == nullptr) // the previous handle must go back to someone
        return A_Err_PARAMETER;
    *oldOptionsPH = inSpec->options;
    // Must come after the old handle was handed out, or that handle would be lost.
    inSpec->options = optionsH;
    return A_Err_NONE;
}

A_Err SetInSpecDepth(AEIO_InSpecH inH, A_short depth)
{
    BRIMLOW_SUITE_ENTRY("AEGP_SetInSpecDepth");
    BRIMLOW_FIND_IN_SPEC(inSpec, inH);
    inSpec->depth = depth;
    return A_Err_NONE;
}

A_Err SetInSpecDuration(AEIO_InSpecH inH, const A_Time* duration)
{
    BRIMLOW_SUITE_ENTRY("AEGP_SetInSpecDuration");
    BRIMLOW_FIND_IN_SPEC(inSpec, inH);
    // A time is value over scale, so 48 over 24 is two seconds and a scale of 0 has no meaning. A
    // duration of zero is accepted.
    if (duration == nullptr || duration->scale == 0 || duration->value < 0)
        return A_Err_PARAMETER;
    inSpec->duration = *duration;
    return A_Err_NONE;
}

A_Err SetInSpecDimensions(AEIO_InSpecH inH, A_long width, A_long height)
{
    BRIMLOW_SUITE_ENTRY("AEGP_SetInSpecDimensions");
    BRIMLOW_FIND_IN_SPEC(inSpec, inH);
    // Both sizes are checked before either is stored, so a refused call leaves the earlier
    // dimensions whole.
    if (width <= 0 || height <= 0)
        return A_Err_PARAMETER;
    inSpec->width = width;
    inSpec->height = height;
    return A_Err_NONE;
}

A_Err SetInSpecInterlaceLabel(AEIO_InSpecH inH, const FIEL_Label* label)
{
    BRIMLOW_SUITE_ENTRY("AEGP_SetInSpecInterlaceLabel");
    BRIMLOW_FIND_IN_SPEC(inSpec, inH);
    if (label == nullptr)
        return A_Err_PARAMETER;
    // The label is copied, so the module may discard its own afterwards.
    inSpec->interlace = *label;
    return A_Err_NONE;
}

const AEGP_RegisterSuite5 kRegisterSuite = GuardedSuite<AEGP_RegisterSuite5, &RegisterIO>();
// The setters stand in the order of the suite's fields, which are filled by position.
const AEGP_IOInSuite4 kIOInSuite =
    GuardedSuite<AEGP_IOInSuite4, &GetInSpecOptionsHandle, &SetInSpecOptionsHandle, &SetInSpecDepth, &SetInSpecDuration,
                 &SetInSpecDimensions, &SetInSpecInterlaceLabel>();

} // namespace

void RegisterImportSuites(SuiteRegistry& registry)
{
    registry.Add(kAEGPRegisterSuite, kAEGPRegisterSuiteVersion5, &kRegisterSuite);
    registry.Add(kAEGPIOInSuite, kAEGPIOInSuiteVersion4, &kIOInSuite);
}

} // namespace brimlow::host
