#pragma once

#include <StandInFiles/StoreFolder.h>

#include <filesystem>
#include <string>
#include <vector>

namespace win32 {

// A font installed in the stand-in's Windows: the name of its value in the registry's fonts key
// ("Courier New (TrueType)"), its file name in the fonts folder ("cour.ttf") and the system's
// file that the fonts folder presents under that name.
struct InstalledFont {
    std::wstring mValueName;
    std::string mFileName;
    std::filesystem::path mSource;
};

// The fonts of the stand-in's Windows, found with fontconfig once per process: Windows' core faces
// Arial, Courier New and Times New Roman (arial.ttf, cour.ttf, times.ttf) as the system's
// sans-serif, monospaced and serif faces, then every other scalable TrueType or OpenType face of
// the system under its full name and its own file name. Empty on a system without fonts.
const std::vector<InstalledFont>& InstalledFonts();

// The folder that presents the installed fonts to this process, in the stand-in's `Windows` folder
// (held as `windows`): "Fonts" where it is trusted (standin::IsTrustedFolder: the running user's or
// root's, and no other user may write it), else "Fonts.UID" of the running user's where that is,
// each made where missing with mode 0755, which no umask widens, and reached under the rule for
// links. A link made in a folder that another user may write could be moved by them to a name where
// this user writes, and the kernel follows the user's own link there: to the font's file, which the
// write would replace. Held, its path (as the root names it) in `path`; not held where neither can
// be had, `why` then saying why for each.
standin::HeldFolder HoldFontsFolder(const standin::StoreFolder& windows, std::filesystem::path& path,
                                    std::string& why);

// Presents the installed fonts in the held folder (links to the system's files), made, read and
// removed relative to it; a file of that name that is not a link is left as it is, and a link that
// leads elsewhere, or that the rule for links refuses (which the plug-in would not follow), is made
// anew where it may be removed.
void PresentInstalledFonts(const standin::HeldFolder& folder);

} // namespace win32
