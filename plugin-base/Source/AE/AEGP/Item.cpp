/*
 * Wraps a handle of a project item, which may stand for a folder, footage or composition, and
 * reads its name, type, size, parent and footage. The handle is passed to the base as not owned.
 * Creating a folder or adding footage uses this item as the destination folder.
 */
#include "PluginBase/AE/AEGP/Item.h"

#include "PluginBase/AE/AEGP/Footage.h"
#include "PluginBase/AE/AEGP/MemHandle.h"
#include "PluginBase/AE/CheckAE.h"
#include "PluginBase/StringUtils.h"

namespace qe::AEGP {

Item::Item(Suites& suites, AEGP_ItemH handle) : ObjectBase(suites, 0), mItemHandle(handle)
{
}

std::string Item::GetItemName()
{
    AEGP_MemHandle handle = nullptr;
    QE_CHECK_AE(GetSuites().ItemSuite9()->AEGP_GetItemName(
        GetPluginId(), mItemHandle, &handle));
    return TakeStringUTF8(GetSuitesObject(), handle);
}

AEGP_ItemType Item::GetItemType()
{
    AEGP_ItemType type = AEGP_ItemType_NONE;
    QE_CHECK_AE(GetSuites().ItemSuite6()->AEGP_GetItemType(mItemHandle, &type));
    return type;
}

Item Item::GetItemParentFolder()
{
    AEGP_ItemH itemHandle = nullptr;
    QE_CHECK_AE(GetSuites().ItemSuite6()->AEGP_GetItemParentFolder(mItemHandle, &itemHandle));
    return Item(GetSuitesObject(), itemHandle);
}

Item Item::CreateNewFolder(const std::string& name)
{
    // Named so that the converted text outlives the host call, which receives only a pointer into
    // it.
    const std::u16string u16Name = UTF8ToUTF16(StrAsUTF8View(name));
    const auto* u16NamePtr = reinterpret_cast<const A_UTF16Char*>(u16Name.c_str());
    AEGP_ItemH itemHandle = nullptr;
    QE_CHECK_AE(GetSuites().ItemSuite9()->AEGP_CreateNewFolder(
        u16NamePtr, mItemHandle, &itemHandle));
    return Item(GetSuitesObject(), itemHandle);
}

Item Item::AddFootageToProject(Footage& footage)
{
    AEGP_ItemH itemHandle = nullptr;
    QE_CHECK_AE(GetSuites().FootageSuite5()->AEGP_AddFootageToProject(
        footage.mFootageHandle, mItemHandle, &itemHandle));
    // Cleared only after the host has accepted the footage: if the call above fails, the exception
    // leaves the handle in place and the wrapper still disposes of it. After success the caller's
    // Footage is empty and must not be used for further queries.
    footage.mFootageHandle = nullptr; // the project owns it now
    return Item(GetSuitesObject(), itemHandle);
}

std::pair<A_long, A_long> Item::GetItemDimensions()
{
    struct {
        A_long width = 0;
        A_long height = 0;
    } d;
    QE_CHECK_AE(GetSuites().ItemSuite6()->AEGP_GetItemDimensions(
        mItemHandle, &d.width, &d.height));
    return {d.width, d.height};
}

Footage Item::GetMainFootageFromItem()
{
    AEGP_FootageH footageHandle = nullptr;
    QE_CHECK_AE(GetSuites().FootageSuite5()->AEGP_GetMainFootageFromItem(
        mItemHandle, &footageHandle));
    // Passing false keeps the wrapper from disposing of footage that the item still uses.
    return Footage(GetSuitesObject(), footageHandle, false);
}

} // namespace qe::AEGP
