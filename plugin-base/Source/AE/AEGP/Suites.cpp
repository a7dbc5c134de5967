/*
 * Gives access to the host's suites for one effect: the effect itself, projects, footage, undo
 * groups and scripts. The plug-in id, the effect reference and the suite pointer are fixed at
 * construction, and objects returned from here are built on this instance. The default constructor
 * takes all three from the host call in progress, so it needs the thread's context and the plug-in
 * object to exist. Failed host calls throw.
 */
#include "PluginBase/AE/AEGP/Suites.h"

#include "PluginBase/AE/AEGP/Effect.h"
#include "PluginBase/AE/AEGP/Footage.h"
#include "PluginBase/AE/AEGP/MemHandle.h"
#include "PluginBase/AE/AEGP/Project.h"
#include "PluginBase/AE/CheckAE.h"
#include "PluginBase/AE/ReturnMessage.h"
#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/PluginBase.h"
#include "PluginBase/StringUtils.h"

#include <cstring>

namespace qe::AEGP {

// GetPluginBase throws when the global data has not been set up, so this constructor can throw
// too.
Suites::Suites() : Suites(GetPluginBase().GetPluginAEID(), InData()->effect_ref, InData()->pica_basicP)
{
}

Suites::Suites(AEGP_PluginID pluginId, PF_ProgPtr effectRef, const SPBasicSuite* basicSuite)
    : mPluginId(pluginId), mEffectRef(effectRef), mSuites(basicSuite)
{
}

Effect Suites::GetEffect()
{
    AEGP_EffectRefH effectHandle = nullptr;
    QE_CHECK_AE(mSuites.PFInterfaceSuite1()->AEGP_GetNewEffectForEffect(
        mPluginId, mEffectRef, &effectHandle));
    return Effect(*this, effectHandle);
}

// Converts a time on the effect's own time line, given in units of 1/timeScaleLu seconds, to
// composition time. The result starts as 0/1, a valid zero time with a non-zero scale.
A_Time Suites::ConvertEffectToCompTime(A_long whatTime, A_u_long timeScaleLu)
{
    A_Time compTime{0, 1};
    QE_CHECK_AE(mSuites.PFInterfaceSuite1()->AEGP_ConvertEffectToCompTime(
        mEffectRef, whatTime, timeScaleLu, &compTime));
    return compTime;
}

A_long Suites::GetNumProjects()
{
    A_long numProjects = 0;
    QE_CHECK_AE(mSuites.ProjSuite6()->AEGP_GetNumProjects(&numProjects));
    return numProjects;
}

Project Suites::GetProjectByIndex(A_long projIndex)
{
    AEGP_ProjectH projHandle = nullptr;
    QE_CHECK_AE(mSuites.ProjSuite6()->AEGP_GetProjectByIndex(projIndex, &projHandle));
    return Project(*this, projHandle);
}

Footage Suites::NewFootage(const std::string& path, const AEGP_FootageLayerKey* layerInfo,
                           const AEGP_FileSequenceImportOptions* sequenceOptions,
                           AEGP_InterpretationStyle interpStyle)
{
    // Keeps the UTF-16 path alive until the host call returns, as pathU16Ptr points into it.
    const std::u16string pathU16 = UTF8ToUTF16(StrAsUTF8View(path));
    const auto* pathU16Ptr = reinterpret_cast<const A_UTF16Char*>(pathU16.c_str());
    AEGP_FootageH footageHandle = nullptr;
    QE_CHECK_AE(mSuites.FootageSuite5()->AEGP_NewFootage(GetPluginId(), pathU16Ptr, layerInfo, sequenceOptions, interpStyle, nullptr, &footageHandle));
    return Footage(*this, footageHandle, true);
}

// The group is kept by the host and not in this object, so EndUndoGroup may be called on another
// Suites instance. Each start needs its matching end.
void Suites::StartUndoGroup(const std::string& name)
{
    QE_CHECK_AE(mSuites.UtilitySuite6()->AEGP_StartUndoGroup(name.c_str()));
}

void Suites::EndUndoGroup()
{
    QE_CHECK_AE(mSuites.UtilitySuite6()->AEGP_EndUndoGroup());
}

bool Suites::IsScriptingAvailable()
{
    A_Boolean available = FALSE;
    QE_CHECK_AE(mSuites.UtilitySuite6()->AEGP_IsScriptingAvailable(&available));
    return available != FALSE;
}

std::u8string Suites::ExecuteScript(const std::u8string& script)
{
    AEGP_MemHandle outScriptH = nullptr;
    // FALSE tells the host that the script is UTF-8 and not in the platform's encoding. The last
    // null means that no error text is requested.
    QE_CHECK_AE(mSuites.UtilitySuite5()->AEGP_ExecuteScript(
        GetPluginId(), reinterpret_cast<const A_char*>(script.c_str()), FALSE, &outScriptH, nullptr));
    if (outScriptH == nullptr)
        return {};
    // Frees the host's result on every way out. The returned string is a copy, made before that
    // happens.
    MemHandle result(*this, outScriptH);
    const auto* bytes = static_cast<const char8_t*>(result.GetPtr());
    // The size counts a terminating NUL if there is one: the two bytes '1' and NUL give a string
    // of length 1.
    size_t size = static_cast<size_t>(result.GetSize());
    if (size > 0 && bytes[size - 1] == 0)
        --size; // one trailing NUL at most
    return std::u8string(bytes, size);
}

// Makes text fit between double quotes in JSON or script source. It does not add the quotes
// itself.
std::string Suites::EscapeJSON(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\b': result += "\\b"; break;
        case '\t': result += "\\t"; break;
        case '\n': result += "\\n"; break;
        case '\f': result += "\\f"; break;
        case '\r': result += "\\r"; break;
        case '"': result += "\\\""; break;
        case '\\': result += "\\\\"; break;
        default:
            // The unsigned cast keeps bytes of 0x80 and above, which are parts of UTF-8 sequences,
            // out of this branch where char is signed. They are copied unchanged.
            if (static_cast<unsigned char>(c) < 0x20) {
                result += "\\u00";
                result += kHex[(c >> 4) & 0xF];
                result += kHex[c & 0xF];
            } else {
                result += c;
            }
        }
    }
    return result;
}

} // namespace qe::AEGP
