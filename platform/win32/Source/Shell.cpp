// The known folders. Each is reached from the root under the rule for links (made when missing) and
// given to the caller as a path that no link can redirect: "/proc/self/fd/N" of a descriptor that
// holds it. The plug-in goes on from there by path (its settings' folders and files, the fonts). The
// fonts' folder, which holds links the stand-in makes, is one that no other user may write
// (win32::HoldFontsFolder), or none.
#include "InstalledFonts.h"
#include "StandInRoot.h"

#include <shlobj.h>

#include "WideText.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// The descriptor through which the caller reaches one known folder: one of the process's, kept for
// its whole life, so that a path given out stays valid however long it is used. Each call points it
// at the folder its walk found, on the same number (dup3), so that a path given earlier leads to what
// the last call found.
class KnownFolder {
public:
    // "/proc/self/fd/N", leading to `found`; empty, errno set, where no descriptor can be had (ulimit -n).
    std::filesystem::path Hold(const standin::HeldFolder& found)
    {
        const std::lock_guard lock(mMutex);
        if (!mKept) // never a standard stream's number, which a process may have closed
            mKept = standin::HeldFolder(::fcntl(found.Descriptor(), F_DUPFD_CLOEXEC, 3));
        else if (::dup3(found.Descriptor(), mKept.Descriptor(), O_CLOEXEC) < 0)
            return {};
        return mKept ? mKept.ProcPath() : std::filesystem::path();
    }

private:
    std::mutex mMutex;
    standin::HeldFolder mKept;
};

KnownFolder& Known(int folder)
{
    // Never destroyed: a path given out leads to its folder to the process's end, at exit too.
    static auto* const appData = new KnownFolder;
    static auto* const fonts = new KnownFolder;
    return folder == CSIDL_APPDATA ? *appData : *fonts;
}

// Windows gives no reason; the stand-in says on standard error which folder it cannot give, once.
void ReportNotGiven(const std::string& text)
{
    win32::ReportStandInOnce("SHGetFolderPathW: " + text + "; " + win32::StandInRootOrigin());
}

// Says why the known folder `named` cannot be given where a folder on the way to it (`reached`) is
// not held.
void ReportNotReached(const standin::StoreFolder& reached, const std::filesystem::path& named)
{
    ReportNotGiven((reached.Refused() ? "cannot use the folder " : "cannot make the folder ") + named.string() + ": " +
                   reached.Reason());
}

// The known folder `relative` under the root, reached as a store's folder is (made where missing);
// none, said once, where it cannot be.
std::optional<standin::StoreFolder> ReachKnown(const std::filesystem::path& relative)
{
    std::optional<standin::StoreFolder> known = win32::ReachUnderRoot(relative, standin::MissingFolders::Make);
    if (known && !*known) {
        ReportNotReached(*known, known->Path());
        return std::nullopt;
    }
    return known;
}

// The fonts' folder: in the Windows folder under the root, one in which this process may make links
// (win32::HoldFontsFolder); none, said once, where there is none.
std::optional<standin::StoreFolder> ReachFonts()
{
    const std::optional<standin::StoreFolder> windows =
        win32::ReachUnderRoot("Windows", standin::MissingFolders::Make);
    if (!windows)
        return std::nullopt;
    if (!*windows) {
        ReportNotReached(*windows, windows->Path() / "Fonts");
        return std::nullopt;
    }
    std::filesystem::path path;
    std::string why;
    standin::HeldFolder fonts = win32::HoldFontsFolder(*windows, path, why);
    if (!fonts) {
        ReportNotGiven("no folder to present the fonts in: " + why);
        return std::nullopt;
    }
    return standin::StoreFolder::Hold(std::move(fonts), std::move(path));
}

} // namespace

extern "C" HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path)
{
    if ((folder != CSIDL_APPDATA && folder != CSIDL_FONTS) || path == nullptr)
        return E_INVALIDARG;
    const std::optional<standin::StoreFolder> known =
        folder == CSIDL_APPDATA ? ReachKnown(std::filesystem::path("AppData") / "Roaming") : ReachFonts();
    if (!known)
        return E_FAIL;
    // The folder as Windows names it is what must fit.
    if (win32::WideFromUtf8(known->Path().string()).size() >= MAX_PATH) {
        ReportNotGiven("the folder " + known->Path().string() + " is longer than MAX_PATH (" +
                       std::to_string(MAX_PATH - 1) + " characters)");
        return E_FAIL;
    }
    if (folder == CSIDL_FONTS)
        win32::PresentInstalledFonts(known->Held());
    const std::filesystem::path held = Known(folder).Hold(known->Held());
    if (held.empty()) {
        ReportNotGiven("cannot hold the folder " + known->Path().string() + ": " + std::strerror(errno));
        return E_FAIL;
    }
    const std::wstring wide = win32::WideFromUtf8(held.string());
    std::copy(wide.begin(), wide.end(), path);
    path[wide.size()] = L'\0';
    return S_OK;
}
