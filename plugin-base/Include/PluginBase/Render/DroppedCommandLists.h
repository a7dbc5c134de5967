#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace qe::render {

// The lists that a queue took over from their owner because the GPU could not be waited for yet
// (on Metal a list made before them is not committed; on Direct3D 12 no signal after them has been
// queued). The queue finishes them, in the order of dropping, on its own thread.
template <class List>
class DroppedCommandLists {
public:
    void Keep(std::unique_ptr<List> list) { mLists.push_back(std::move(list)); }
    bool IsEmpty() const { return mLists.empty(); }

    // Destroys the lists that `canFinish` accepts. Destroying a list runs its callbacks, which may
    // drop more lists: the scan starts again after each.
    template <class CanFinish>
    void Finish(const CanFinish& canFinish)
    {
        for (size_t i = 0; i < mLists.size();) {
            if (!canFinish(static_cast<const List&>(*mLists[i]))) {
                ++i;
                continue;
            }
            std::unique_ptr<List> list = std::move(mLists[i]);
            mLists.erase(mLists.begin() + static_cast<std::ptrdiff_t>(i));
            list.reset();
            i = 0;
        }
    }

    // For the queue's destructor: destroys every list.
    void FinishAll()
    {
        Finish([](const List&) { return true; });
    }

private:
    std::vector<std::unique_ptr<List>> mLists;
};

} // namespace qe::render
