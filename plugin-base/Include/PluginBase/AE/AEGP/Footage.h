#pragma once

#include "PluginBase/AE/AEGP/Suites.h"

namespace qe::AEGP {

// Footage: owned when made by NewFootage (disposed when destroyed unless added to the project),
// borrowed when taken from an item.
class Footage : public ObjectBase {
public:
    Footage(Suites& suites, AEGP_FootageH handle, bool owned);
    Footage(Footage&& other) noexcept;
    Footage& operator=(Footage&&) = delete;
    ~Footage();

    // The file of a frame; "" when the footage has none.
    std::string GetFootagePath(A_long frameNum, A_long fileIndex);

    AEGP_FootageH GetHandle() const { return mFootageHandle; }

private:
    friend class Item;
    AEGP_FootageH mFootageHandle;
};

} // namespace qe::AEGP
