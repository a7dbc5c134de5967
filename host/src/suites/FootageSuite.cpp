// AEGP Footage Suite.

#include "Guarded.h"
#include "SuiteEntry.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/modules/ImportedFootage.h"

#include <utf8.h>


namespace brimlow::host {

namespace {

// Footage of a file, imported through the input module that claims its extension. A file that
// does not exist, that no module claims or that its module refuses is refused; the host log says why.
A_Err NewFootage(AEGP_PluginID, const A_UTF16Char* pathZ, const AEGP_FootageLayerKey*,
                 const AEGP_FileSequenceImportOptions*, AEGP_InterpretationStyle, void*, AEGP_FootageH* footagePH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_NewFootage");
    BRIMLOW_REQUIRE(pathZ != nullptr && footagePH != nullptr);
    // The view runs up to the terminating zero, so the path must have one. The conversion stands
    // outside the try: if it throws on malformed UTF-16, Guarded answers the call.
    const std::string path = utf8::utf16to8(std::u16string_view(reinterpret_cast<const char16_t*>(pathZ)));
    // Only the host's own Error is turned into a refusal here; other exceptions pass on to
    // Guarded, which logs them and picks the code.
    try {
        auto imported = ImportedFootage::Import(host, path);
        *footagePH = reinterpret_cast<AEGP_FootageH>(&host.GetProject().NewFootage(std::move(imported)));
    } catch (const Error& e) {
        host.GetLog().Add(e.what());
        return A_Err_PARAMETER;
    }
    return A_Err_NONE;
}

// Gives imported footage an item in a folder of the project. The folder must be named: an unknown
// handle or an item of another type is refused.
A_Err AddFootageToProject(AEGP_FootageH footageH, AEGP_ItemH folderH, AEGP_ItemH* addedItemPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_AddFootageToProject");
    BRIMLOW_FIND(Footage, footage, footageH);
    // Footage that already has an item is refused, so it cannot be added twice.
    BRIMLOW_REQUIRE(footage->GetItem() == nullptr);
    Item* folder = host.GetProject().FindItem(folderH);
    BRIMLOW_REQUIRE(folder != nullptr && folder->GetType() == AEGP_ItemType_FOLDER);
    Item& item = host.GetProject().AddFootageToProject(*footage, folder);
    // The new item's handle is optional; the footage is added either way.
    if (addedItemPH != nullptr)
        *addedItemPH = reinterpret_cast<AEGP_ItemH>(&item);
    return A_Err_NONE;
}

A_Err DisposeFootage(AEGP_FootageH footageH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_DisposeFootage");
    BRIMLOW_FIND(Footage, footage, footageH);
    BRIMLOW_REQUIRE(footage->GetItem() == nullptr); // the project's footage is not the plug-in's to dispose
    host.GetProject().DisposeFootage(*footage);
    return A_Err_NONE;
}

// The reverse of adding: leads from an item to its footage.
A_Err GetMainFootageFromItem(AEGP_ItemH itemH, AEGP_FootageH* footagePH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetMainFootageFromItem");
    BRIMLOW_FIND(Item, item, itemH);
    // Items without footage are refused rather than answered with a null handle.
    BRIMLOW_REQUIRE(item->GetFootage() != nullptr && footagePH != nullptr);
    *footagePH = reinterpret_cast<AEGP_FootageH>(item->GetFootage());
    return A_Err_NONE;
}

A_Err GetFootagePath(AEGP_FootageH footageH, A_long frameNum, A_long fileIndex, AEGP_MemHandle* pathPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetFootagePath");
    BRIMLOW_FIND(Footage, footage, footageH);
    // Footage here has one file, so only frame 0 of file 0 can be asked for.
    BRIMLOW_REQUIRE(frameNum == 0 && fileIndex == 0 && pathPH != nullptr);
    *pathPH = footage->GetPath().empty() ? nullptr : host.NewUTF16Handle(footage->GetPath());
    return A_Err_NONE;
}

const AEGP_FootageSuite5 kFootageSuite =
    GuardedSuite<AEGP_FootageSuite5, &GetMainFootageFromItem, &NewFootage, &AddFootageToProject, &DisposeFootage,
                 &GetFootagePath>();

} // namespace

void RegisterFootageSuite(SuiteRegistry& registry)
{
    registry.Add(kAEGPFootageSuite, kAEGPFootageSuiteVersion5, &kFootageSuite);
}

} // namespace brimlow::host
