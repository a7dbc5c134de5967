#pragma once

#include "BrimlowHost/modules/InSpec.h"
#include "BrimlowHost/modules/InputModule.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace brimlow::host {

class Host;

// The Project panel's texts for a footage item, as its input module gives them.
struct FootageTexts {
    std::string name;
    std::string type;
    std::string subType;
};

// A file's path as the importer and the effect are given it: UTF-16, as hosts give paths. A name
// whose bytes are not UTF-8 has no such form (nor can a file on macOS have one), and no name holds
// a NUL: throws Error "The file PATH cannot be imported: its name is not UTF-8 text ..." or "...:
// its name holds a NUL character ...", with the invalid bytes of PATH shown as U+FFFD and its
// control characters escaped.
std::u16string PathForPlugins(const std::filesystem::path& file);

// Whether a footage file would open: its path has a form for the plug-ins (PathForPlugins) and the
// host can read the file (WhyUnreadable). Throws Error with the reason, "PATH: cannot be read:
// REASON" for a file that cannot be read. Importing, restoring and saving footage all check it.
void CheckFootageFile(const std::filesystem::path& file);

// A file imported through an input module: the module, the InSpec the module described and the
// module's texts. It is kept with the footage item; its destruction disposes of the InSpec
// through the module. Every method throws Error with a message for the user when the module
// fails; calls come from one thread at a time.
class ImportedFootage {
public:
    // Imports a file through the input module that claims its extension. Throws Error when the
    // file would not open (CheckFootageFile), no module claims it, or the module refuses or fails it.
    static std::unique_ptr<ImportedFootage> Import(Host& host, const std::filesystem::path& file);
    // Footage of `file` saved with a project (Flatten's record; its "path" is the file as the
    // project holds it): the module inflates its flattened options into a new InSpec. Throws
    // Error when the file would not open (CheckFootageFile), the record is broken or the module fails.
    static std::unique_ptr<ImportedFootage> Restore(Host& host, const std::filesystem::path& file,
                                                    const nlohmann::json& flat);
    ~ImportedFootage();

    ImportedFootage(const ImportedFootage&) = delete;
    ImportedFootage& operator=(const ImportedFootage&) = delete;

    const std::filesystem::path& GetPath() const { return mPath; }
    // The item's name in the project: the file's name.
    std::string GetName() const { return mPath.filename().string(); }
    const InputModule& GetModule() const { return mModule; }
    const InSpec& GetInSpec() const { return *mInSpec; }
    const FootageTexts& GetTexts() const { return mTexts; }

    // The module's frame: draws the region (all zero: the whole world) of a world the host made.
    void DrawFrame(PF_EffectWorld& world, const A_LRect& region) const;
    // The options in the flat form the module makes for saving; empty when it makes none.
    std::vector<char> FlattenOptions() const;
    // The footage as a project saves it, made into `into` (null) where it stands: path, module,
    // description and flat options.
    void Flatten(nlohmann::json& into) const;

private:
    ImportedFootage(Host& host, const InputModule& module, std::filesystem::path path);
    void Check(const char* what, A_Err error) const;
    void ReadTexts();

    Host& mHost;
    const InputModule& mModule;
    std::filesystem::path mPath;
    std::unique_ptr<InSpec> mInSpec; // its address is the module's handle
    FootageTexts mTexts;
};

} // namespace brimlow::host
