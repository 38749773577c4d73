// INI files with private-profile behaviour: sections and keys compared without regard to letter case,
// values trimmed, integers read as leading blanks, sign and digits, keys updated in place, a new key at
// the end of its section and a new section at the end of the file. Of repeated keys the first wins; a
// repeated section is searched after the first one, so each of its keys can still be read. CRLF and
// LF line ends are both read. Files are saved whole and put in place in one step, so a failed save
// never leaves a cut file. Used by the settings module on the main thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Copies the value of `key` in `section` (or `defaultValue` when the file, the section or the key is
// missing) into `out`, cut to outSize - 1 characters; returns the number of characters copied.
int INI_GetString(const char *section, const char *key, const char *defaultValue, char *out,
                  std::size_t outSize, const char *fileName);
// The integer value of `key`, or `defaultValue` when the key is missing or its value empty.
std::int32_t INI_GetInt(const char *section, const char *key, std::int32_t defaultValue,
                        const char *fileName);
// Sets `key` in `section` to `value`, creating the key, the section or the file as needed. A value
// ends at its first line break, so it can never add lines of its own. The file is saved whole
// through INI_SaveText. False, with the file left as it was and an error line, when an existing file
// cannot be read or the new one cannot be written.
bool INI_WriteString(const char *section, const char *key, const char *value, const char *fileName);

// The whole file, for a caller that changes many keys and saves once. A missing file is an empty text.
// Only a regular file of at most INI_MaxFileSize bytes is read: a folder, a device, a pipe or a larger
// file is refused (false, with an error line naming the file), as is a file that cannot be read.
constexpr std::size_t INI_MaxFileSize = 1u << 20;
bool INI_ReadText(const char *fileName, std::string &text);
// Saves the text as the whole file: written under a temporary name in the same folder, flushed,
// checked and renamed over the old file (base/savefile.h). False after an error line naming the file;
// the old file is then kept as it was.
bool INI_SaveText(const char *fileName, const std::string &text);

// The same on a text held in memory (the file functions read the file and use these).
// Finds the value; true and `value` set (trimmed, a pair of enclosing quotes removed) when present.
bool INI_FindValue(const std::string &text, const char *section, const char *key, std::string &value);
// Sets the key in the text, as INI_WriteString does in the file.
void INI_SetValue(std::string &text, const char *section, const char *key, const char *value);

// Decimal value: leading blanks, an optional sign, then digits up to the first other character; no
// digits gives 0. Digits beyond the 32-bit range wrap around as in 32-bit arithmetic.
std::int32_t INI_ParseInt(const char *text);
