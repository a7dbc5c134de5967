#pragma once

#include "PluginBase/AE/AEGP/Suites.h"

namespace qe::AEGP {

class Item;

// A project (borrowed).
class Project : public ObjectBase {
public:
    Project(Suites& suites, AEGP_ProjectH handle);

    Item GetFirstProjItem();
    // Empty after the last item.
    Item GetNextProjItem(const Item& item);
    Item GetProjectRootFolder();

    AEGP_ProjectH GetHandle() const { return mProjectHandle; }

private:
    AEGP_ProjectH mProjectHandle;
};

} // namespace qe::AEGP
