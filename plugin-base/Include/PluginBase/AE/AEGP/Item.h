#pragma once

#include "PluginBase/AE/AEGP/Suites.h"

#include <utility>

namespace qe::AEGP {

class Footage;

// A project item (borrowed): footage, folder, composition or solid.
class Item : public ObjectBase {
public:
    Item(Suites& suites, AEGP_ItemH handle);

    bool IsEmpty() const { return mItemHandle == nullptr; }
    std::string GetItemName();
    AEGP_ItemType GetItemType();
    Item GetItemParentFolder();
    // A new folder inside this folder.
    Item CreateNewFolder(const std::string& name);
    // Takes the footage over: on success the project owns it and the wrapper no longer disposes it.
    Item AddFootageToProject(Footage& footage);
    std::pair<A_long, A_long> GetItemDimensions();
    Footage GetMainFootageFromItem();

    AEGP_ItemH GetHandle() const { return mItemHandle; }

private:
    friend class Comp;
    friend class Project;
    AEGP_ItemH mItemHandle;
};

} // namespace qe::AEGP
