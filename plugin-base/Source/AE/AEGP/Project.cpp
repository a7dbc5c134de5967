/*
 * Walks the items of a host project. Each method asks the host for an item handle and wraps it in
 * an Item that shares this object's suites. A failed host call throws before an Item is made.
 */
#include "PluginBase/AE/AEGP/Project.h"

#include "PluginBase/AE/AEGP/Item.h"
#include "PluginBase/AE/CheckAE.h"

namespace qe::AEGP {

Project::Project(Suites& suites, AEGP_ProjectH handle) : ObjectBase(suites, 0), mProjectHandle(handle)
{
}

Item Project::GetFirstProjItem()
{
    AEGP_ItemH itemHandle = nullptr;
    QE_CHECK_AE(GetSuites().ItemSuite6()->AEGP_GetFirstProjItem(mProjectHandle, &itemHandle));
    return Item(GetSuitesObject(), itemHandle);
}

// Steps on from the handle inside the given item, so a walk starts with GetFirstProjItem and feeds
// each result back in here.
Item Project::GetNextProjItem(const Item& item)
{
    AEGP_ItemH itemHandle = nullptr;
    QE_CHECK_AE(GetSuites().ItemSuite6()->AEGP_GetNextProjItem(
        mProjectHandle, item.mItemHandle, &itemHandle));
    return Item(GetSuitesObject(), itemHandle);
}

Item Project::GetProjectRootFolder()
{
    AEGP_ItemH itemHandle = nullptr;
    QE_CHECK_AE(GetSuites().ProjSuite6()->AEGP_GetProjectRootFolder(mProjectHandle, &itemHandle));
    return Item(GetSuitesObject(), itemHandle);
}

} // namespace qe::AEGP
