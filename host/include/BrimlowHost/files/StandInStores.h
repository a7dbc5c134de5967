#pragma once

#include "BrimlowHost/TerminationSignals.h"

#include <StandInFiles/HeldFolder.h>

#include <cstddef>
#include <cstdint>

#include <filesystem>
#include <vector>

// The files in which the operating-system stand-ins linked into the plug-ins keep what macOS and
// Windows keep per user (docs/platform.md): preferences, settings and the clipboard. The stand-ins
// export nothing, so the host cannot ask them: it finds their files from the environment as they
// do (BRIMLOW_FOUNDATION_ROOT, BRIMLOW_WIN32_ROOT, BRIMLOW_STANDIN_ROOT, HOME). The host is one for
// both flavours and names both stand-ins' files.
namespace brimlow::host {

// Watches (WatchedPartialFiles) for the files the stand-ins write beside their stores: the macOS
// preferences and pasteboards, the Windows clipboard, and every folder of the Windows
// application-data folder (the plug-ins' settings) that exists now, as FolderTree finds them. Made
// by the thread that calls the effect's global setup and setdown and its buttons, which is where the
// stand-ins write.
std::vector<WatchedPartialFiles> WatchStandInStores();

// How deep below the application-data folder, and how many in all, the folders watched are: far
// more than the plug-ins' settings take (vantorel/Plugins/BrimlowAE, three levels down), and few
// enough that a tree another user made in a shared root takes no more descriptors than the levels
// (one open folder a level) and little memory. Folders past either bound are not watched.
constexpr int kDeepestStandInFolder = 8;
constexpr size_t kMostStandInFolders = 1024;

// The folder `top`, walked to under the rule for links as the stand-ins walk to it and held, and the
// folders below it, each opened from the descriptor of the folder that holds it and never through a
// link: a link, or a folder swapped for one while the tree is listed, here or above, leads the
// listing nowhere else. Down to kDeepestStandInFolder levels below `top`, and no more than
// kMostStandInFolders folders in all, `top` among them, in the order the system lists them; nothing
// below a folder closed to this user. None where `top` cannot be reached.
std::vector<std::filesystem::path> FolderTree(const std::filesystem::path& top);

// Whether this process stores a clipboard file while the watch lives. Made before a copy, it follows
// the file's folder (made when missing, as the stand-in makes it), reached under the rule for links
// as the stand-in reaches it and held, so that it never watches a folder a link planted since leads
// to: the copy was stored when one of this process's partial files (StandInFiles/PartialFiles.h) was
// moved over the file. A store of another process, the other flavour's included, is not this copy's,
// whenever it comes.
class ClipboardStoreWatch {
public:
    // Throws Error when the folder cannot be watched ("the clipboard file FILE cannot be watched:
    // REASON"), before the copy changes anything.
    explicit ClipboardStoreWatch(std::filesystem::path file);
    ~ClipboardStoreWatch();

    ClipboardStoreWatch(const ClipboardStoreWatch&) = delete;
    ClipboardStoreWatch& operator=(const ClipboardStoreWatch&) = delete;

    // Whether this process has stored the file since the watch began. Throws Error when the system
    // dropped some of the folder's changes, so that it cannot tell.
    bool StoredHere();

private:
    std::filesystem::path mFile;
    standin::HeldFolder mFolder;        // the file's folder; none where it cannot be reached
    int mNotify = -1;                   // the inotify instance; -1 where the folder is not held
    std::vector<uint32_t> mOwnMoves;    // the cookies of this process's partial files moved away
    bool mStored = false;
};

} // namespace brimlow::host
