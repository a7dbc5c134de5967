#pragma once

#include "BrimlowHost/Error.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <filesystem>
#include <string>

namespace brimlow::host {

class EffectRunner;
class Host;
class InputFile;
struct EffectInstance;

// Project files: JSON holding footage (files imported through the importer that claims them),
// compositions (size, frame rate, duration, background colour) and their layers (footage, solid,
// null, camera, light) with times, parents, transforms, expressions and, on the effect's layers,
// the effect's parameter values by name. Every value is constant or keyframed:
//   "1 Align Scale": 50
//   "Position": {"keyframes": [{"time": 0, "value": [960, 540, 0]},
//                              {"time": 2, "value": [1200, 540, 0], "interpolation": "bezier"}]}
// Custom values are written in their text form; a saved project holds them, the effect's
// sequence data and the importers' options in the flat forms the plug-ins make.

// A project that is wrong at a place in it; its text is "FILE: PLACE: REASON".
class ProjectError : public Error {
public:
    ProjectError(const std::filesystem::path& file, std::string place, std::string reason);

    const std::string& GetPlace() const { return mPlace; }   // "compositions[0].width"
    const std::string& GetReason() const { return mReason; } // what is wrong there

private:
    std::string mPlace;
    std::string mReason;
};

// Loads a project file into the host's (empty) project; the effect runner has set up its
// parameters and the host has loaded the importers. Relative footage paths are relative to the
// file's folder. Throws Error "FILE: cannot be read: REASON" or "FILE: not JSON: ..." when the
// file cannot be read (ReadJsonFile), ProjectError when it is wrong or holds what the host cannot
// run: footage that would not open (CheckFootageFile), a frame rate whose times the host cannot
// count, two keyframes of a property at one unit of its composition's times. Names from the file
// that a ProjectError quotes have their control characters escaped.
void LoadProject(const std::filesystem::path& file, Host& host, EffectRunner& effect);
// The same of a project file opened already (checked before any work, read once the effect is set up).
void LoadProject(const InputFile& file, Host& host, EffectRunner& effect);
// The same for a project made in memory: `file` stands for its file in messages, and relative
// footage paths start from its folder.
void LoadProject(const nlohmann::json& project, const std::filesystem::path& file, Host& host, EffectRunner& effect);

// Sets the instance's parameter that a project names `name` to `value`, in a project file's form
// (constant or keyframed), as loading a project does. Throws Error with the reason when the effect
// has no parameter of that name or the value does not fit it.
void LoadParameterValue(EffectRunner& effect, EffectInstance& instance, const std::string& name,
                        const nlohmann::json& value);

// One parameter of an instance as a project file holds it: its constant value or its keyframes
// (times in composition seconds); custom values in their flat form when `flatCustom`, else in
// their text form.
nlohmann::json ParameterToJson(EffectRunner& effect, const EffectInstance& instance, size_t index, bool flatCustom);
// The same, made into `into` (null) where it stands: what a shortage of memory leaves of it lies
// there, for its holder to take apart without allocating (boundedjson::Document).
void ParameterToJson(EffectRunner& effect, const EffectInstance& instance, size_t index, bool flatCustom,
                     nlohmann::json& into);

// The host's project as the saved file `file` holds it: footage paths relative to its folder as the
// system finds it (or absolute when they cannot be). Throws Error "FILE: cannot be written: ..."
// when a footage path from there would not open (CheckFootageFile: the folder's name is not UTF-8,
// the file cannot be read) or cannot be found (relative, and the working folder was removed).
nlohmann::json SaveProject(Host& host, EffectRunner& effect, const std::filesystem::path& file);
// Writes SaveProject's JSON, replacing the file only once all of it is written; throws Error
// when the file cannot be written, OutOfMemory "FILE: cannot be written: there is not enough memory
// to make its text" where memory runs short, the host's or the plug-ins', the file then as it was.
// The project is made in a document taken apart without allocating (boundedjson::Document): the
// JSON library's own destruction of a large value allocates, and while memory is short would end
// the program.
void SaveProjectFile(const std::filesystem::path& file, Host& host, EffectRunner& effect);

} // namespace brimlow::host
