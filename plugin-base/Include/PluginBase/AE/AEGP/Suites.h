#pragma once

#include "PluginBase/MakeUnique.h"

#include "ae/AEGPSuiteHandler.h"

#include <string>
#include <string_view>

namespace qe::AEGP {

class Effect;
class Footage;
class Project;

// What a lookup does when the host finds nothing.
enum class NotFoundAction : int32_t { ReturnEmpty = 0, Throw = 1 };

// Host access for one host call, made on the stack where a caller needs the host. It acquires
// each suite on first use and releases them all when destroyed; the wrappers it makes must not
// outlive it. Used on the thread of its host call only.
class Suites {
public:
    // The current host call: the plug-in's registry id, the call's effect and basic suite.
    Suites();
    Suites(AEGP_PluginID pluginId, PF_ProgPtr effectRef, const SPBasicSuite* basicSuite);

    Suites(const Suites&) = delete;
    Suites& operator=(const Suites&) = delete;

    Effect GetEffect();
    A_Time ConvertEffectToCompTime(A_long whatTime, A_u_long timeScaleLu);
    A_long GetNumProjects();
    Project GetProjectByIndex(A_long projIndex);
    Footage NewFootage(const std::string& path, const AEGP_FootageLayerKey* layerInfo,
                       const AEGP_FileSequenceImportOptions* sequenceOptions, AEGP_InterpretationStyle interpStyle);
    void StartUndoGroup(const std::string& name);
    void EndUndoGroup();
    bool IsScriptingAvailable();
    // Runs a script (UTF-8) and returns its result text: the empty text when there is none.
    std::u8string ExecuteScript(const std::u8string& script);

    // Escapes text for a double-quoted string literal of a host script.
    static std::string EscapeJSON(std::string_view text);

    AEGP_PluginID GetPluginId() const { return mPluginId; }
    PF_ProgPtr GetEffectRef() const { return mEffectRef; }
    AEGP_SuiteHandler& GetSuiteHandler() { return mSuites; }

private:
    AEGP_PluginID mPluginId;
    PF_ProgPtr mEffectRef;
    AEGP_SuiteHandler mSuites;
};

// Base of the host object wrappers: the Suites object that made the wrapper (borrowed) and
// whether the wrapper owns its host handle (1) or borrows it (0).
class ObjectBase {
protected:
    ObjectBase(Suites& suites, int32_t owned) : mSuitesObject(&suites), mOwned(owned) {}

    AEGP_SuiteHandler& GetSuites() const { return mSuitesObject->GetSuiteHandler(); }
    Suites& GetSuitesObject() const { return *mSuitesObject; }
    AEGP_PluginID GetPluginId() const { return mSuitesObject->GetPluginId(); }
    PF_ProgPtr GetEffectRef() const { return mSuitesObject->GetEffectRef(); }

    Suites* mSuitesObject;
    int32_t mOwned;
};

} // namespace qe::AEGP
