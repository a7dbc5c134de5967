/*
 * Looks up installed fonts through fontconfig, by name or by PostScript name, and gives a face's
 * PostScript name and file. FindFontByName first lets fontconfig match the name as a family and
 * accepts the result when it bears the name or a strong alias led to it. Failing that, it searches
 * the installed faces for the full name, then for the PostScript name.
 * FindFontFileByPostScriptName uses that last search alone, without substitution.
 */
#include "FontLookup.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <strings.h>

namespace foundation {

namespace {

using Pattern = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;

Pattern MakePattern(const char* object, const std::string& value)
{
    Pattern pattern(FcPatternCreate(), &FcPatternDestroy);
    FcPatternAddString(pattern.get(), object, reinterpret_cast<const FcChar8*>(value.c_str()));
    return pattern;
}

std::string GetString(const FcPattern* pattern, const char* object, int index = 0)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, index, &value) != FcResultMatch || !value)
        return {};
    // The text belongs to the pattern, so it is copied out before the pattern can go.
    return reinterpret_cast<const char*>(value);
}

bool HasName(const FcPattern* pattern, const char* object, const std::string& name)
{
    FcChar8* value = nullptr;
    // A font may carry several values for one object, such as family names in different languages;
    // the loop ends at the first index without one. Case is ignored.
    for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i)
        if (strcasecmp(reinterpret_cast<const char*>(value), name.c_str()) == 0)
            return true;
    return false;
}

// True when the configuration's substitution bound another family strongly to the name.
bool HasStrongAlias(const FcPattern* substituted, const std::string& name)
{
    FcValue value;
    FcValueBinding binding;
    // The name asked for is itself in the list with a strong binding, so it is left out by
    // comparison. For "Arial", a strongly bound "Liberation Sans" gives true, a weakly bound one
    // does not.
    for (int i = 0; FcPatternGetWithBinding(substituted, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i)
        if (binding != FcValueBindingWeak && value.type == FcTypeString &&
            strcasecmp(reinterpret_cast<const char*>(value.u.s), name.c_str()) != 0)
            return true;
    return false;
}

// The first installed face (in fontconfig's order) that bears the name as `object`.
std::optional<FontFace> FindFaceNamed(const char* object, const std::string& name)
{
    // An empty pattern matches all installed fonts.
    const Pattern all(FcPatternCreate(), &FcPatternDestroy);
    // The listed fonts carry just these properties, so `object` must be one of them or HasName
    // finds nothing.
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FULLNAME, FC_FILE, nullptr), &FcObjectSetDestroy);
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        FcFontList(nullptr, all.get(), objects.get()), &FcFontSetDestroy);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        const FcPattern* font = fonts->fonts[i];
        FontFace face{GetString(font, FC_POSTSCRIPT_NAME), GetString(font, FC_FILE)};
        // A face lacking a PostScript name or a file is passed over, and the search goes on.
        if (HasName(font, object, name) && !face.mPostScriptName.empty() && !face.mFile.empty())
            return face;
    }
    return std::nullopt;
}

} // namespace

std::optional<FontFace> FindFontByName(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    Pattern pattern = MakePattern(FC_FAMILY, name);
    if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern))
        return std::nullopt;
    // Read after FcConfigSubstitute, which is what adds the aliases to the pattern.
    const bool alias = HasStrongAlias(pattern.get(), name);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const Pattern match(FcFontMatch(nullptr, pattern.get(), &result), &FcPatternDestroy);
    if (match) {
        // FcFontMatch gives the nearest font even for a name nobody has installed, so its result
        // alone proves nothing.
        const bool named = HasName(match.get(), FC_FAMILY, name) || HasName(match.get(), FC_FULLNAME, name) ||
                           HasName(match.get(), FC_POSTSCRIPT_NAME, name);
        FontFace face{GetString(match.get(), FC_POSTSCRIPT_NAME), GetString(match.get(), FC_FILE)};
        if ((named || alias) && !face.mPostScriptName.empty() && !face.mFile.empty())
            return face;
    }
    // Not a family: a style of one ("DejaVu Sans Bold"), named by its full or PostScript name.
    if (std::optional<FontFace> face = FindFaceNamed(FC_FULLNAME, name))
        return face;
    return FindFaceNamed(FC_POSTSCRIPT_NAME, name);
}

std::optional<std::string> FindFontFileByPostScriptName(const std::string& postScriptName)
{
    const std::optional<FontFace> face = FindFaceNamed(FC_POSTSCRIPT_NAME, postScriptName);
    return face ? std::optional(face->mFile) : std::nullopt;
}

} // namespace foundation
