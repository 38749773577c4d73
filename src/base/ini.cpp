// INI reading and writing. The file is read whole, looked up line by line and, for a write, written
// back whole with only the touched lines changed or added; every other byte stays as it was.
#include "base/ini.h"

#include "base/log.h"
#include "base/savefile.h"
#include "platform/os.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// One line of the text: [begin, end) without its line break; `next` is where the following line starts.
struct TIniLine {
    std::size_t begin, end, next;
};

static bool INI_IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

static char INI_Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when text[begin, end) equals `name` without regard to ASCII letter case.
static bool INI_SameName(const std::string &text, std::size_t begin, std::size_t end, const char *name)
{
    std::size_t length = std::strlen(name);
    if (end - begin != length)
        return false;
    for (std::size_t i = 0; i < length; i++)
        if (INI_Lower(text[begin + i]) != INI_Lower(name[i]))
            return false;
    return true;
}

// The line starting at `at` (a lone '\n' ends it; a '\r' before it is dropped).
static TIniLine INI_Line(const std::string &text, std::size_t at)
{
    std::size_t lf = text.find('\n', at);
    TIniLine line;
    line.begin = at;
    line.end = lf == std::string::npos ? text.size() : lf;
    line.next = lf == std::string::npos ? text.size() : lf + 1;
    if (line.end > line.begin && text[line.end - 1] == '\r')
        line.end--;
    return line;
}

static void INI_Trim(const std::string &text, std::size_t &begin, std::size_t &end)
{
    while (begin < end && INI_IsBlank(text[begin]))
        begin++;
    while (end > begin && INI_IsBlank(text[end - 1]))
        end--;
}

// A section header "[name]": true with the trimmed name's bounds.
static bool INI_IsSection(const std::string &text, const TIniLine &line, std::size_t &nameBegin,
                          std::size_t &nameEnd)
{
    std::size_t b = line.begin, e = line.end;
    INI_Trim(text, b, e);
    if (b >= e || text[b] != '[')
        return false;
    std::size_t close = text.find(']', b + 1);
    if (close == std::string::npos || close >= e)
        return false;
    nameBegin = b + 1;
    nameEnd = close;
    INI_Trim(text, nameBegin, nameEnd);
    return true;
}

// A key line "key = value": true with the trimmed key and value bounds. Lines without '=' are no keys.
static bool INI_IsKey(const std::string &text, const TIniLine &line, std::size_t &keyBegin,
                      std::size_t &keyEnd, std::size_t &valueBegin, std::size_t &valueEnd)
{
    std::size_t equals = text.find('=', line.begin);
    if (equals == std::string::npos || equals >= line.end)
        return false;
    keyBegin = line.begin;
    keyEnd = equals;
    INI_Trim(text, keyBegin, keyEnd);
    valueBegin = equals + 1;
    valueEnd = line.end;
    INI_Trim(text, valueBegin, valueEnd);
    return true;
}

// Where a section's lines lie: the header line, the end of its last non-empty line and the start of
// the next section's header (or the end of the text).
struct TIniSection {
    std::size_t header, lastContentEnd, end;
};

// The first section named `section` at or after `from`; false when there is none.
static bool INI_FindSection(const std::string &text, const char *section, std::size_t from,
                            TIniSection &found)
{
    std::size_t at = from;
    bool inside = false;
    while (at < text.size()) {
        TIniLine line = INI_Line(text, at);
        std::size_t nb, ne;
        if (INI_IsSection(text, line, nb, ne)) {
            if (inside) {
                found.end = line.begin;
                return true;
            }
            if (INI_SameName(text, nb, ne, section)) {
                inside = true;
                found.header = line.begin;
                found.lastContentEnd = line.end;
            }
        } else if (inside) {
            std::size_t b = line.begin, e = line.end;
            INI_Trim(text, b, e);
            if (b < e)
                found.lastContentEnd = line.end;
        }
        at = line.next;
    }
    if (inside)
        found.end = text.size();
    return inside;
}

// The first line holding `key` in the section.
static bool INI_FindKeyIn(const std::string &text, const TIniSection &section, const char *key,
                          TIniLine &keyLine, std::size_t &valueBegin, std::size_t &valueEnd)
{
    std::size_t at = INI_Line(text, section.header).next;
    while (at < section.end) {
        TIniLine line = INI_Line(text, at);
        std::size_t kb, ke;
        if (INI_IsKey(text, line, kb, ke, valueBegin, valueEnd) && INI_SameName(text, kb, ke, key)) {
            keyLine = line;
            return true;
        }
        at = line.next;
    }
    return false;
}

// The first line holding `key` in any section of that name (a section may be repeated).
static bool INI_FindKey(const std::string &text, const char *section, const char *key,
                        TIniLine &keyLine, std::size_t &valueBegin, std::size_t &valueEnd)
{
    TIniSection found;
    for (std::size_t from = 0; INI_FindSection(text, section, from, found); from = found.end)
        if (INI_FindKeyIn(text, found, key, keyLine, valueBegin, valueEnd))
            return true;
    return false;
}

bool INI_FindValue(const std::string &text, const char *section, const char *key, std::string &value)
{
    if (!section || !key)
        return false;
    TIniLine line;
    std::size_t vb, ve;
    if (!INI_FindKey(text, section, key, line, vb, ve))
        return false;
    if (ve - vb >= 2 && text[vb] == '"' && text[ve - 1] == '"') {
        vb++;
        ve--;
    }
    value.assign(text, vb, ve - vb);
    return true;
}

// The line break the text already uses (CRLF for a new or single-line text).
static const char *INI_LineBreak(const std::string &text)
{
    std::size_t lf = text.find('\n');
    if (lf != std::string::npos && (lf == 0 || text[lf - 1] != '\r'))
        return "\n";
    return "\r\n";
}

void INI_SetValue(std::string &text, const char *section, const char *key, const char *value)
{
    if (!section || !key)
        return;
    const char *v = value ? value : "";
    std::size_t valueLength = std::strcspn(v, "\r\n");  // a value never adds lines of its own
    const char *lineBreak = INI_LineBreak(text);
    TIniLine line;
    std::size_t vb, ve;
    if (INI_FindKey(text, section, key, line, vb, ve)) {
        // The key keeps its spelling; the line becomes "key=value".
        std::size_t kb = line.begin, ke = text.find('=', line.begin);
        INI_Trim(text, kb, ke);
        std::string replaced = text.substr(kb, ke - kb);
        replaced.append("=").append(v, valueLength);
        text.replace(line.begin, line.end - line.begin, replaced);
        return;
    }
    TIniSection found;
    if (!INI_FindSection(text, section, 0, found)) {
        std::string add;
        if (!text.empty() && text.back() != '\n')
            add += lineBreak;
        if (!text.empty())
            add += lineBreak;  // an empty line before the new section, as the profile functions do
        add.append("[").append(section).append("]").append(lineBreak);
        add.append(key).append("=").append(v, valueLength).append(lineBreak);
        text += add;
        return;
    }
    // A new key goes right after the last non-empty line of the (first) section.
    std::string add;
    add.append(lineBreak).append(key).append("=").append(v, valueLength);
    std::size_t at = found.lastContentEnd;
    if (at == text.size())
        add += lineBreak;
    text.insert(at, add);
}

std::int32_t INI_ParseInt(const char *text)
{
    if (!text)
        return 0;
    while (*text == ' ' || *text == '\t')
        text++;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    std::uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++)
        value = value * 10u + static_cast<std::uint32_t>(*text - '0');
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

// Reads the whole file into `text`. A missing file is an empty text; false, with the reason in `why`,
// when the file exists but is no regular file, is too large or cannot be read, so that a write never
// replaces a file it could not read first and a reader never waits on a pipe or reads without end.
static bool INI_ReadFile(const char *fileName, std::string &text, std::string &why)
{
    text.clear();
    if (!fileName || !fileName[0]) {
        why = "no file name";
        return false;
    }
    const TOsPathKind kind = OS_PathKind(fileName);
    if (kind == TOsPathKind::None) {
        if (!OS_FileError()[0])
            return true;  // missing
        why = OS_FileError();
        return false;
    }
    if (kind != TOsPathKind::File) {
        why = kind == TOsPathKind::Folder ? "it is a folder" : "it is not a regular file";
        return false;
    }
    std::FILE *file = std::fopen(fileName, "rb");
    if (!file) {
        why = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    std::size_t n;
    while (text.size() <= INI_MaxFileSize && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        why = "read error";
    else if (text.size() > INI_MaxFileSize)
        why = "larger than a settings file can be (1 MiB)";
    else
        return true;
    text.clear();
    return false;
}

static std::string INI_ReadFile(const char *fileName)
{
    std::string text, why;
    if (!INI_ReadFile(fileName, text, why))
        text.clear();
    return text;
}

bool INI_ReadText(const char *fileName, std::string &text)
{
    std::string why;
    if (INI_ReadFile(fileName, text, why))
        return true;
    LOG_Error("Could not read %s: %s", fileName ? fileName : "", why.c_str());
    return false;
}

bool INI_SaveText(const char *fileName, const std::string &text)
{
    return SAVEFILE_Save(fileName, text.data(), text.size());
}

int INI_GetString(const char *section, const char *key, const char *defaultValue, char *out,
                  std::size_t outSize, const char *fileName)
{
    if (!out || outSize == 0)
        return 0;
    std::string value;
    const char *source = defaultValue ? defaultValue : "";
    std::size_t length = std::strlen(source);
    if (INI_FindValue(INI_ReadFile(fileName), section, key, value)) {
        source = value.c_str();
        length = std::strlen(source);  // a value holding a zero byte ends there
    }
    if (length > outSize - 1)
        length = outSize - 1;
    std::memcpy(out, source, length);
    out[length] = 0;
    return static_cast<int>(length);
}

std::int32_t INI_GetInt(const char *section, const char *key, std::int32_t defaultValue,
                        const char *fileName)
{
    std::string value;
    if (!INI_FindValue(INI_ReadFile(fileName), section, key, value) || value.empty())
        return defaultValue;
    return INI_ParseInt(value.c_str());
}

bool INI_WriteString(const char *section, const char *key, const char *value, const char *fileName)
{
    if (!fileName || !section || !key)
        return false;
    std::string text;
    if (!INI_ReadText(fileName, text))
        return false;
    INI_SetValue(text, section, key, value);
    return INI_SaveText(fileName, text);
}
