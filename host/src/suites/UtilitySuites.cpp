// AEGP Utility Suite, versions 7 (registration), 11 (scripts) and 13 (undo groups, scripting).

#include "Guarded.h"
#include "SuiteEntry.h"

#include "BrimlowHost/ui/ScriptRunner.h"

#include <fmt/format.h>

namespace brimlow::host {

namespace {

// The global refcon plays no part here. Both pointers are checked before the host registers the
// plug-in, so a call with a bad argument registers nothing.
A_Err RegisterWithAEGP(AEGP_GlobalRefcon, const A_char* pluginName, AEGP_PluginID* pluginId)
{
    BRIMLOW_SUITE_ENTRY("AEGP_RegisterWithAEGP");
    if (pluginName == nullptr || pluginId == nullptr)
        return A_Err_PARAMETER;
    *pluginId = host.RegisterPlugin(pluginName);
    return A_Err_NONE;
}

// RunScript settles the outcome and its log line, then the settings decide what the caller gets: a
// null handle, the raw bytes from the settings, or the outcome's text. The plug-in ID and the flag
// are ignored. Raw bytes go out at their exact size, so 5 bytes make a handle of 5, while text
// gains its NUL, so an empty result makes a handle of 1 byte.
A_Err ExecuteScript(AEGP_PluginID, const A_char* script, const A_Boolean, AEGP_MemHandle* resultH,
                    AEGP_MemHandle* errorH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_ExecuteScript");
    if (script == nullptr)
        return A_Err_PARAMETER;
    const ScriptOutcome outcome = RunScript(script, host.GetSettings());
    host.GetLog().Add(outcome.logLine);
    const HostSettings& settings = host.GetSettings();
    if (resultH != nullptr && settings.scriptReturnsNoResult)
        *resultH = nullptr;
    else if (resultH != nullptr && settings.rawScriptResult)
        *resultH = host.GetMemHandles().NewWithBytes("script result", settings.rawScriptResult->data(),
                                                     settings.rawScriptResult->size());
    else if (resultH != nullptr) // the result text with its NUL
        *resultH = host.GetMemHandles().NewWithBytes("script result", outcome.result.c_str(), outcome.result.size() + 1);
    // No error text is ever handed out, but the caller's handle is still set, so that it doesn't
    // keep an old value.
    if (errorH != nullptr)
        *errorH = nullptr;
    return A_Err_NONE;
}

// An undo group leaves a line in the log and nothing else. A null name is logged as an empty one.
A_Err StartUndoGroup(const A_char* name)
{
    BRIMLOW_SUITE_ENTRY("AEGP_StartUndoGroup");
    host.GetLog().Add(fmt::format("undo group \"{}\" started", name != nullptr ? name : ""));
    return A_Err_NONE;
}

A_Err EndUndoGroup()
{
    BRIMLOW_SUITE_ENTRY("AEGP_EndUndoGroup");
    host.GetLog().Add("undo group ended");
    return A_Err_NONE;
}

A_Err IsScriptingAvailable(A_Boolean* available)
{
    BRIMLOW_SUITE_ENTRY("AEGP_IsScriptingAvailable");
    if (available == nullptr)
        return A_Err_PARAMETER;
    *available = host.GetSettings().scriptingAvailable ? TRUE : FALSE;
    return A_Err_NONE;
}

const AEGP_UtilitySuite3 kUtilitySuite3 = GuardedSuite<AEGP_UtilitySuite3, &RegisterWithAEGP>();
const AEGP_UtilitySuite5 kUtilitySuite5 = GuardedSuite<AEGP_UtilitySuite5, &ExecuteScript>();
const AEGP_UtilitySuite6 kUtilitySuite6 =
    GuardedSuite<AEGP_UtilitySuite6, &StartUndoGroup, &EndUndoGroup, &IsScriptingAvailable>();

} // namespace

// The three tables share one name and differ by version. The registry looks up the exact pair, so
// a plug-in gets just the table of the version it asks for.
void RegisterUtilitySuites(SuiteRegistry& registry)
{
    registry.Add(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion3, &kUtilitySuite3);
    registry.Add(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion5, &kUtilitySuite5);
    registry.Add(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion6, &kUtilitySuite6);
}

} // namespace brimlow::host
