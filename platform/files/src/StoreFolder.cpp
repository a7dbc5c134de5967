/*
 * Builds a store's folder from a walk or from a folder already held, keeping its path for messages
 * and, after a failed walk, the reason.
 */
#include "StandInFiles/StoreFolder.h"

#include <utility>

namespace standin {

StoreFolder StoreFolder::Reach(std::filesystem::path path, MissingFolders missing)
{
    StoreFolder folder;
    WalkStop stop;
    // The walk reads `path`, so it must come before the move below.
    folder.mHeld = HeldFolder::Walk(path, missing, stop);
    folder.mPath = std::move(path);
    if (!folder.mHeld) {
        folder.mRefused = stop.Refused();
        folder.mError = stop.error;
        folder.mReason = StopReason(stop);
    }
    return folder;
}

StoreFolder StoreFolder::Hold(HeldFolder held, std::filesystem::path path)
{
    StoreFolder folder;
    folder.mHeld = std::move(held);
    folder.mPath = std::move(path);
    return folder;
}

std::string StoreFolder::UnusedLine() const
{
    return "the folder " + mPath.string() + " cannot be used: " + mReason;
}

} // namespace standin
