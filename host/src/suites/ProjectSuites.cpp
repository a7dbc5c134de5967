// AEGP Proj Suite and AEGP Item Suite (versions 10 and 14).

#include "Guarded.h"
#include "SuiteEntry.h"

#include <utf8.h>

namespace brimlow::host {

namespace {

// The host has one project; its handle is the project object.
bool IsProject(Host& host, AEGP_ProjectH projH)
{
    // Only the addresses are compared; the handle is not dereferenced, so an unknown value is
    // simply refused.
    return reinterpret_cast<Project*>(projH) == &host.GetProject();
}

A_Err GetNumProjects(A_long* numProjects)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetNumProjects");
    BRIMLOW_REQUIRE(numProjects != nullptr);
    *numProjects = 1;
    return A_Err_NONE;
}

// Index 0 is the only one accepted, in keeping with the count of 1 that GetNumProjects answers.
A_Err GetProjectByIndex(A_long index, AEGP_ProjectH* projPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetProjectByIndex");
    BRIMLOW_REQUIRE(index == 0 && projPH != nullptr);
    *projPH = reinterpret_cast<AEGP_ProjectH>(&host.GetProject());
    return A_Err_NONE;
}

A_Err GetProjectRootFolder(AEGP_ProjectH projH, AEGP_ItemH* rootFolderPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetProjectRootFolder");
    BRIMLOW_REQUIRE(IsProject(host, projH) && rootFolderPH != nullptr);
    *rootFolderPH = reinterpret_cast<AEGP_ItemH>(&host.GetProject().GetRootFolder());
    return A_Err_NONE;
}

// Starts a walk over the project's items, which the plug-in continues by passing each handle to
// GetNextProjItem. A null item from the project goes out as a null handle with A_Err_NONE, so the
// end of the walk is not an error.
A_Err GetFirstProjItem(AEGP_ProjectH projH, AEGP_ItemH* itemPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetFirstProjItem");
    BRIMLOW_REQUIRE(IsProject(host, projH) && itemPH != nullptr);
    *itemPH = reinterpret_cast<AEGP_ItemH>(host.GetProject().GetFirstItem());
    return A_Err_NONE;
}

A_Err GetNextProjItem(AEGP_ProjectH projH, AEGP_ItemH itemH, AEGP_ItemH* nextItemPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetNextProjItem");
    BRIMLOW_REQUIRE(IsProject(host, projH) && nextItemPH != nullptr);
    // The handle is looked up in the project before the item is used, so a null or unknown one
    // ends here with A_Err_PARAMETER.
    BRIMLOW_FIND(Item, item, itemH);
    // The root folder is not accepted as a place to continue the walk from.
    BRIMLOW_REQUIRE(item != &host.GetProject().GetRootFolder());
    *nextItemPH = reinterpret_cast<AEGP_ItemH>(host.GetProject().GetNextItem(*item));
    return A_Err_NONE;
}

A_Err GetItemType(AEGP_ItemH itemH, AEGP_ItemType* itemType)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetItemType");
    BRIMLOW_FIND(Item, item, itemH);
    BRIMLOW_REQUIRE(itemType != nullptr);
    *itemType = item->GetType();
    return A_Err_NONE;
}

// If the item has no parent, the plug-in gets a null handle and A_Err_NONE.
A_Err GetItemParentFolder(AEGP_ItemH itemH, AEGP_ItemH* parentPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetItemParentFolder");
    BRIMLOW_FIND(Item, item, itemH);
    BRIMLOW_REQUIRE(parentPH != nullptr);
    *parentPH = reinterpret_cast<AEGP_ItemH>(item->GetParent());
    return A_Err_NONE;
}

A_Err GetItemDimensions(AEGP_ItemH itemH, A_long* widthPL, A_long* heightPL)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetItemDimensions");
    BRIMLOW_FIND(Item, item, itemH);
    // Folders are refused rather than given a size of zero. Both outputs are required, even if the
    // plug-in wants only one of them.
    BRIMLOW_REQUIRE(widthPL != nullptr && heightPL != nullptr && item->GetType() != AEGP_ItemType_FOLDER);
    *widthPL = item->GetWidth();
    *heightPL = item->GetHeight();
    return A_Err_NONE;
}

// The name goes out as UTF-16 in a new memory handle, which the plug-in must free through the
// Memory Suite.
A_Err GetItemName(AEGP_PluginID, AEGP_ItemH itemH, AEGP_MemHandle* namePH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetItemName");
    BRIMLOW_FIND(Item, item, itemH);
    BRIMLOW_REQUIRE(namePH != nullptr);
    *namePH = host.NewUTF16Handle(item->GetName());
    return A_Err_NONE;
}

// Adds a folder under the given parent. The name must end in a zero unit. It is converted before
// AddFolder runs, and utf16to8 throws on ill-formed UTF-16, so such a name adds no folder.
A_Err CreateNewFolder(const A_UTF16Char* nameZ, AEGP_ItemH parentH, AEGP_ItemH* newFolderPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_CreateNewFolder");
    BRIMLOW_REQUIRE(nameZ != nullptr && newFolderPH != nullptr);
    Item* parent = nullptr;
    // BRIMLOW_FIND would refuse a null handle, but here null is allowed and reaches AddFolder as a
    // null parent. A handle that is given must name an existing folder, not another kind of item.
    if (parentH != nullptr) {
        parent = host.GetProject().FindItem(parentH);
        BRIMLOW_REQUIRE(parent != nullptr && parent->GetType() == AEGP_ItemType_FOLDER);
    }
    const std::u16string_view name(reinterpret_cast<const char16_t*>(nameZ));
    *newFolderPH = reinterpret_cast<AEGP_ItemH>(&host.GetProject().AddFolder(utf8::utf16to8(name), parent));
    return A_Err_NONE;
}

const AEGP_ProjSuite6 kProjSuite =
    GuardedSuite<AEGP_ProjSuite6, &GetNumProjects, &GetProjectByIndex, &GetProjectRootFolder>();
const AEGP_ItemSuite6 kItemSuite10 =
    GuardedSuite<AEGP_ItemSuite6, &GetFirstProjItem, &GetNextProjItem, &GetItemType, &GetItemParentFolder,
                 &GetItemDimensions>();
const AEGP_ItemSuite9 kItemSuite14 = GuardedSuite<AEGP_ItemSuite9, &GetItemName, &CreateNewFolder>();

} // namespace

void RegisterProjectSuites(SuiteRegistry& registry)
{
    registry.Add(kAEGPProjSuite, kAEGPProjSuiteVersion6, &kProjSuite);
    // Both item tables go under the same suite name and differ in version. A plug-in that walks
    // the items and also reads their names needs both versions.
    registry.Add(kAEGPItemSuite, kAEGPItemSuiteVersion6, &kItemSuite10);
    registry.Add(kAEGPItemSuite, kAEGPItemSuiteVersion9, &kItemSuite14);
}

} // namespace brimlow::host
