#pragma once

#include "BrimlowHost/TerminationSignals.h"

#include <sys/types.h>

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
// application-data folder (the plug-ins' settings) that exists now. Made by the thread that calls
// the effect's global setup and setdown and its buttons, which is where the stand-ins write.
std::vector<WatchedPartialFiles> WatchStandInStores();

// Whether a copy reached the clipboard. Made before the copy, it holds the stand-ins' clipboard
// files as they are, so that no new file can take one's place on the disk unseen; a copy that is
// stored replaces one of them with a new file, one that is not leaves it as it was or removes it.
class ClipboardReplacement {
public:
    ClipboardReplacement();
    ~ClipboardReplacement();

    ClipboardReplacement(const ClipboardReplacement&) = delete;
    ClipboardReplacement& operator=(const ClipboardReplacement&) = delete;

    // Whether a clipboard file is now a file other than the one there when this was made.
    bool Replaced() const;

private:
    struct Noted {
        std::filesystem::path file;
        int held = -1; // the file that was there, kept open; -1 when there was none
        dev_t device = 0;
        ino_t inode = 0;
    };
    std::vector<Noted> mNoted;
};

} // namespace brimlow::host
