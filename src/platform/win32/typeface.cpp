// Font files through the registry's font list (HKLM, then the user's own fonts in HKCU): values named
// "FAMILY (TrueType)", "FAMILY STYLE (TrueType)" or "A & B (TrueType)" for a collection, whose data is a
// file name in the Windows Fonts folder or a full path. Only the family and the style of a pattern
// are read ("DejaVu Sans:style=Bold"); generic families take Windows' own faces.
#include "platform/typeface.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static bool TYPEFACE_Same(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && _strnicmp(a.c_str(), b.c_str(), a.size()) == 0;
}

static std::string TYPEFACE_Trim(const std::string &s)
{
    const std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The file a registry value names, as a full path; empty when the value is no font file.
static std::string TYPEFACE_FullPath(const char *data)
{
    std::string file = data;
    if (file.empty() || file.find(':') != std::string::npos || file[0] == '\\')
        return file;
    char windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return std::string();
    return std::string(windows) + "\\Fonts\\" + file;
}

// Looks for a value whose names (before " (", split at " & ") hold `face` in one key; the file in `path`.
static bool TYPEFACE_Search(HKEY root, const std::string &face, std::string &path)
{
    HKEY key;
    if (RegOpenKeyExA(root, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    bool found = false;
    for (DWORD i = 0; !found; i++) {
        char name[512], data[MAX_PATH];
        DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type = 0;
        const LONG r = RegEnumValueA(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE *>(data), &dataSize);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
            continue;
        data[dataSize] = 0;
        std::string names = name;
        const std::size_t paren = names.find(" (");
        if (paren != std::string::npos)
            names.resize(paren);
        for (std::size_t at = 0; at <= names.size();) {
            std::size_t amp = names.find(" & ", at);
            if (amp == std::string::npos)
                amp = names.size();
            if (TYPEFACE_Same(TYPEFACE_Trim(names.substr(at, amp - at)), face)) {
                path = TYPEFACE_FullPath(data);
                found = !path.empty() && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
                break;
            }
            at = amp + 3;
        }
    }
    RegCloseKey(key);
    return found;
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
    // "family[,family...][:name=value...]": the first family and the style.
    const std::string text = pattern;
    std::string family = TYPEFACE_Trim(text.substr(0, text.find_first_of(",:")));
    std::string style;
    const std::size_t at = text.find(":style=");
    if (at != std::string::npos)
        style = TYPEFACE_Trim(text.substr(at + 7, text.find(':', at + 7) - (at + 7)));
    static const char *const generic[][2] = {{"sans-serif", "Arial"}, {"sans", "Arial"}, {"serif", "Times New Roman"},
                                             {"monospace", "Courier New"}, {"mono", "Courier New"}};
    for (const auto &g : generic)
        if (family.empty() || TYPEFACE_Same(family, g[0]))
            family = family.empty() ? "Arial" : g[1];
    std::vector<std::string> faces;
    if (!style.empty() && !TYPEFACE_Same(style, "Regular") && !TYPEFACE_Same(style, "Book") && !TYPEFACE_Same(style, "Normal"))
        faces.push_back(family + " " + style);
    faces.push_back(family);
    std::string file;
    for (const std::string &face : faces)
        if (TYPEFACE_Search(HKEY_LOCAL_MACHINE, face, file) || TYPEFACE_Search(HKEY_CURRENT_USER, face, file)) {
            if (file.size() >= static_cast<std::size_t>(pathSize)) {
                std::snprintf(error, errorBytes, "the font file of \"%s\" has a path longer than %i bytes", pattern,
                              pathSize - 1);
                return false;
            }
            std::snprintf(path, static_cast<std::size_t>(pathSize), "%s", file.c_str());
            return true;
        }
    std::snprintf(error, errorBytes, "no font \"%s\" is installed (the registry's font list has no %s)", pattern,
                  family.c_str());
    return false;
}
