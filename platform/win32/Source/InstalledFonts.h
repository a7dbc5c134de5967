#pragma once

#include <StandInFiles/HeldFolder.h>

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

// Presents the installed fonts in the held folder (links to the system's files), made, read and
// removed relative to it; a file of that name that is not a link is left as it is, and a link that
// leads elsewhere, or is another user's (which the plug-in would follow), is made anew where it may
// be removed.
void PresentInstalledFonts(const standin::HeldFolder& folder);

} // namespace win32
