// Font files through fontconfig: the pattern is parsed, completed by the system's configuration and
// matched; the match counts only when it carries the family the pattern asked for, since fontconfig
// always answers with some font (its fallback for a family that is not installed). fontconfig is
// loaded at the first lookup (platform/sdl/fontlib.h).
#include "platform/typeface.h"

#include "platform/sdl/fontlib.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

// Families that stand for the configuration's choice rather than for one font.
static bool TYPEFACE_IsGeneric(const TFontCatalogue &fc, const FcChar8 *family)
{
    static const char *const generic[] = {"sans-serif", "sans", "serif", "monospace", "mono",
                                          "cursive",    "fantasy", "system-ui", "emoji", "math"};
    for (const char *g : generic)
        if (fc.StrCmpIgnoreCase(family, reinterpret_cast<const FcChar8 *>(g)) == 0)
            return true;
    return false;
}

// Family names compare as fontconfig compares them: without blanks, case ignored (ASCII).
static bool TYPEFACE_SameFamily(const FcChar8 *a, const FcChar8 *b)
{
    for (;;) {
        while (*a == ' ')
            a++;
        while (*b == ' ')
            b++;
        const int ca = (*a >= 'A' && *a <= 'Z') ? *a + 32 : *a;
        const int cb = (*b >= 'A' && *b <= 'Z') ? *b + 32 : *b;
        if (ca != cb)
            return false;
        if (!ca)
            return true;
        a++;
        b++;
    }
}

// True when the match is the font the pattern names: one of its families is one the pattern lists,
// or the pattern lists no family or only generic ones.
static bool TYPEFACE_FamilyMatches(const TFontCatalogue &fc, FcPattern *wanted, FcPattern *match)
{
    FcChar8 *family = nullptr;
    bool named = false;
    for (int i = 0; fc.PatternGetString(wanted, FC_FAMILY, i, &family) == FcResultMatch; i++)
        if (!TYPEFACE_IsGeneric(fc, family))
            named = true;
    if (!named)
        return true;
    FcChar8 *offered = nullptr;
    for (int i = 0; fc.PatternGetString(wanted, FC_FAMILY, i, &family) == FcResultMatch; i++)
        for (int j = 0; fc.PatternGetString(match, FC_FAMILY, j, &offered) == FcResultMatch; j++)
            if (TYPEFACE_SameFamily(family, offered))
                return true;
    return false;
}

// "Family, file" of a match, for the line that says what was offered instead.
static std::string TYPEFACE_Describe(const TFontCatalogue &fc, FcPattern *match)
{
    FcChar8 *family = nullptr, *file = nullptr;
    std::string text = fc.PatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch
                           ? reinterpret_cast<const char *>(family) : "an unnamed font";
    if (fc.PatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        text += std::string(", ") + reinterpret_cast<const char *>(file);
    return text;
}

bool TYPEFACE_FindFile(const char *pattern, char *path, int pathSize, char *error, int errorSize)
{
    const std::size_t errorBytes = errorSize > 0 ? static_cast<std::size_t>(errorSize) : 0;
    if (path && pathSize > 0)
        path[0] = 0;
    if (error && errorSize > 0)
        error[0] = 0;
    if (!pattern || !pattern[0] || !path || pathSize <= 0) {
        std::snprintf(error, errorBytes, "no font named (an empty font pattern)");
        return false;
    }
    char why[600] = "";
    const TFontCatalogue *catalogue = FONTLIB_Catalogue(why, sizeof why);
    if (!catalogue) {
        std::snprintf(error, errorBytes, "no font \"%s\": no font catalogue (%s)", pattern, why);
        return false;
    }
    const TFontCatalogue &fc = *catalogue;
    if (!fc.Init()) {
        std::snprintf(error, errorBytes, "no font \"%s\": fontconfig could not load its configuration", pattern);
        return false;
    }
    FcPattern *wanted = fc.NameParse(reinterpret_cast<const FcChar8 *>(pattern));
    if (!wanted) {
        std::snprintf(error, errorBytes, "\"%s\" is not a font pattern (family[:style=STYLE])", pattern);
        return false;
    }
    FcPattern *query = fc.PatternDuplicate(wanted);
    fc.ConfigSubstitute(nullptr, query, FcMatchPattern);
    fc.DefaultSubstitute(query);
    FcResult result = FcResultNoMatch;
    FcPattern *match = fc.FontMatch(nullptr, query, &result);
    fc.PatternDestroy(query);
    bool ok = false;
    FcChar8 *file = nullptr;
    struct stat st{};
    if (!match) {
        std::snprintf(error, errorBytes, "no font \"%s\": fontconfig knows no fonts at all", pattern);
    } else if (!TYPEFACE_FamilyMatches(fc, wanted, match)) {
        std::snprintf(error, errorBytes, "no font \"%s\" is installed (fontconfig's nearest is %s)", pattern,
                      TYPEFACE_Describe(fc, match).c_str());
    } else if (fc.PatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || !file[0]) {
        std::snprintf(error, errorBytes, "no font file for \"%s\" (fontconfig names no file)", pattern);
    } else if (stat(reinterpret_cast<const char *>(file), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::snprintf(error, errorBytes, "no font file for \"%s\": fontconfig names %s, which is not there "
                      "(fc-cache -f renews its list)", pattern, reinterpret_cast<const char *>(file));
    } else if (std::strlen(reinterpret_cast<const char *>(file)) >= static_cast<std::size_t>(pathSize)) {
        std::snprintf(error, errorBytes, "the font file of \"%s\" has a path longer than %i bytes", pattern,
                      pathSize - 1);
    } else {
        std::snprintf(path, static_cast<std::size_t>(pathSize), "%s", reinterpret_cast<const char *>(file));
        ok = true;
    }
    if (match)
        fc.PatternDestroy(match);
    fc.PatternDestroy(wanted);
    return ok;
}
