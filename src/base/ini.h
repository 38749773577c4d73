// INI files with private-profile behaviour: sections and keys compared without regard to letter case,
// values trimmed, integers read as leading blanks, sign and digits, keys updated in place, a new key at
// the end of its section and a new section at the end of the file. Of repeated keys the first wins; a
// repeated section is searched after the first one, so each of its keys can still be read. CRLF and LF line ends are both read. Used by the settings module on the main thread.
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
// ends at its first line break, so it can never add lines of its own. False, with the file left as it
// was, when an existing file cannot be read, and false when it cannot be written.
bool INI_WriteString(const char *section, const char *key, const char *value, const char *fileName);

// The same on a text held in memory (the file functions read the file and use these).
// Finds the value; true and `value` set (trimmed, a pair of enclosing quotes removed) when present.
bool INI_FindValue(const std::string &text, const char *section, const char *key, std::string &value);
// Sets the key in the text, as INI_WriteString does in the file.
void INI_SetValue(std::string &text, const char *section, const char *key, const char *value);

// Decimal value: leading blanks, an optional sign, then digits up to the first other character; no
// digits gives 0. Digits beyond the 32-bit range wrap around as in 32-bit arithmetic.
std::int32_t INI_ParseInt(const char *text);
