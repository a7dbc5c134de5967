#include "InstalledFonts.h"

#include "WideText.h"

#include <utf8.h>

#include <fontconfig/fontconfig.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <climits>
#include <memory>
#include <optional>
#include <set>

namespace win32 {

namespace {

using Pattern = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;

// The text of the link `name` of the held folder; empty where it cannot be read.
std::string LinkText(int folder, const char* name)
{
    char text[PATH_MAX];
    // readlinkat cuts a long text short without an error and adds no terminator, so a completely
    // filled buffer is treated as unreadable.
    const ssize_t length = ::readlinkat(folder, name, text, sizeof(text));
    return length > 0 && static_cast<size_t>(length) < sizeof(text) ? std::string(text, static_cast<size_t>(length))
                                                                      : std::string();
}

std::string GetString(const FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    // The string belongs to the pattern; returning a std::string copies it, so that it outlives
    // the pattern.
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value)
        return {};
    return reinterpret_cast<const char*>(value);
}

// The file of the face fontconfig chooses for a generic family ("monospace"), when it is scalable.
std::optional<std::filesystem::path> GenericFace(const char* family)
{
    Pattern pattern(FcNameParse(reinterpret_cast<const FcChar8*>(family)), &FcPatternDestroy);
    // Both substitutions must come before FcFontMatch: this one applies the user's and system's
    // font rules, the next fills in what is still unset.
    if (!pattern || !FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern))
        return std::nullopt;
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const Pattern match(FcFontMatch(nullptr, pattern.get(), &result), &FcPatternDestroy);
    FcBool scalable = FcFalse;
    // The match is only the closest font there is, so it may still be a bitmap font.
    if (!match || FcPatternGetBool(match.get(), FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable)
        return std::nullopt;
    const std::string file = GetString(match.get(), FC_FILE);
    return file.empty() ? std::nullopt : std::optional<std::filesystem::path>(file);
}

// A face "Foo Sans" of format "CFF" becomes "Foo Sans (OpenType)"; any other format gives "Foo
// Sans (TrueType)".
std::wstring ValueName(const std::string& face, const std::string& format)
{
    return WideFromUtf8(face + (format == "CFF" ? " (OpenType)" : " (TrueType)"));
}

// Every scalable TrueType or OpenType face of the system that is the first face of its file,
// ordered by file.
std::vector<InstalledFont> SystemFaces()
{
    const Pattern all(FcPatternCreate(), &FcPatternDestroy);
    FcPatternAddBool(all.get(), FC_SCALABLE, FcTrue);
    // Only the properties named here are present in the listed patterns, so one read in the loop
    // below must be added here too.
    const std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_FILE, FC_FULLNAME, FC_INDEX, FC_FONTFORMAT, nullptr), &FcObjectSetDestroy);
    const std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        FcFontList(nullptr, all.get(), objects.get()), &FcFontSetDestroy);
    std::vector<InstalledFont> faces;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        const FcPattern* font = fonts->fonts[i];
        int index = -1;
        const std::string format = GetString(font, FC_FONTFORMAT);
        const std::string file = GetString(font, FC_FILE);
        const std::string fullName = GetString(font, FC_FULLNAME);
        if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch || index != 0 || file.empty() ||
            fullName.empty() || (format != "TrueType" && format != "CFF"))
            continue;
        const std::filesystem::path source(file);
        // Names that are not UTF-8 cannot be names or data of the registry.
        if (utf8::is_valid(fullName.begin(), fullName.end()) && utf8::is_valid(file.begin(), file.end()))
            faces.push_back({ValueName(fullName, format), source.filename().string(), source});
    }
    // The order decides which of two faces with the same name is kept, so it must not depend on
    // the order fontconfig lists them in.
    std::sort(faces.begin(), faces.end(), [](const auto& a, const auto& b) { return a.mSource < b.mSource; });
    return faces;
}

std::vector<InstalledFont> FindInstalledFonts()
{
    if (!FcInit())
        return {};
    std::vector<InstalledFont> fonts;
    // Each row gives the Windows face, the file name it is presented under and the generic family
    // whose match supplies the real file. A family without a scalable match leaves its row out.
    const struct {
        const char* face;
        const char* file;
        const char* family;
    } coreFaces[] = {
        {"Arial", "arial.ttf", "sans-serif"},
        {"Courier New", "cour.ttf", "monospace"},
        {"Times New Roman", "times.ttf", "serif"},
    };
    for (const auto& core : coreFaces)
        if (const std::optional<std::filesystem::path> source = GenericFace(core.family))
            fonts.push_back({ValueName(core.face, "TrueType"), core.file, *source});
    // Later fonts never take a value or file name that an earlier one has.
    std::set<std::wstring> values;
    std::set<std::string> files;
    for (const InstalledFont& font : fonts) {
        values.insert(font.mValueName);
        files.insert(font.mFileName);
    }
    // Two files called Sans.ttf in different folders cannot both be presented, as one folder holds
    // a single link of that name; the one whose path sorts first has the first claim.
    for (InstalledFont& face : SystemFaces())
        if (values.insert(face.mValueName).second && files.insert(face.mFileName).second)
            fonts.push_back(std::move(face));
    return fonts;
}

// The folder `name` of the held `windows` (at `path`), made where missing with a mode no umask
// widens and reached under the rule for links, where it is trusted; not held where not, `refusal`
// then saying why.
standin::HeldFolder HoldTrustedFolder(const standin::HeldFolder& windows, const std::string& name,
                                      const std::filesystem::path& path, std::string& refusal)
{
    // A folder that is already there is no failure; whether it can be used is decided below, the
    // same way as for one just made.
    if (::mkdirat(windows.Descriptor(), name.c_str(), 0755) != 0 && errno != EEXIST) {
        refusal = "cannot make the folder " + path.string() + ": " + std::strerror(errno);
        return {};
    }
    standin::WalkStop stop;
    standin::HeldFolder folder = standin::HeldFolder::Walk(windows, name, standin::MissingFolders::Fail, stop);
    struct stat status {};
    if (!folder) {
        refusal = "cannot use the folder " + path.string() + ": " + standin::StopReason(stop);
    } else if (::fstat(folder.Descriptor(), &status) != 0) {
        // The checks use the held descriptor, so they judge the very folder that is handed out,
        // even if its name is given to another one meanwhile.
        refusal = "cannot use the folder " + path.string() + ": " + std::strerror(errno);
    } else {
        refusal = standin::UntrustedFolderRefusal(path, status);
    }
    // An empty refusal is the sole sign of success, so every failing branch above has to set one.
    return refusal.empty() ? std::move(folder) : standin::HeldFolder();
}

} // namespace

const std::vector<InstalledFont>& InstalledFonts()
{
    // Made on the first call and kept: fonts installed later are not seen by this process.
    static const std::vector<InstalledFont> fonts = FindInstalledFonts();
    return fonts;
}

// Tries the shared folder first and then one of the user's own: for user id 1000, "Fonts" and then
// "Fonts.1000". On return `path` names the last folder tried, which is the held one on success.
// `why` collects the refusals, so it is not empty when only the second folder could be used.
standin::HeldFolder HoldFontsFolder(const standin::StoreFolder& windows, std::filesystem::path& path,
                                    std::string& why)
{
    why.clear();
    for (const std::string& name : {std::string("Fonts"), "Fonts." + std::to_string(::geteuid())}) {
        path = windows.Path() / name;
        std::string refusal;
        standin::HeldFolder folder = HoldTrustedFolder(windows.Held(), name, path, refusal);
        if (folder)
            return folder;
        why += (why.empty() ? "" : "; ") + refusal;
    }
    return {};
}

void PresentInstalledFonts(const standin::HeldFolder& folder)
{
    const int held = folder.Descriptor();
    for (const InstalledFont& font : InstalledFonts()) {
        const char* name = font.mFileName.c_str();
        struct stat status {};
        // Looks at the link itself: followed, a link whose font is gone would seem missing, and
        // the new link could not be made over it.
        if (::fstatat(held, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
            // A real file or folder of that name is left as it is, and the font gets no link.
            if (!S_ISLNK(status.st_mode))
                continue;
            // A link is kept only when it passes the rule and already points to this font's file;
            // any other link is removed and made anew.
            if (standin::RuleFor(held, status) == standin::EntryRule::Trusted &&
                LinkText(held, name) == font.mSource.native())
                continue;
            ::unlinkat(held, name, 0);
        }
        ::symlinkat(font.mSource.c_str(), held, name);
    }
}

} // namespace win32
