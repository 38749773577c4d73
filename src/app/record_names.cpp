// The recorder's names and output files: the kind of a -render name, the WAV and frame names that
// go with it, and files written under NAME.part and renamed once complete.
#include "app/record_local.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/log.h"
#include "platform/os.h"

// ---- Names -------------------------------------------------------------------------------------

bool RECORD_EndsWith(const std::string &text, const char *tail)
{
    const std::size_t n = std::strlen(tail);
    // The length test comes first so the pointer cannot start before the text. Both strings then
    // end at the same terminator, so "clip.Y4M" matches ".y4m".
    return text.size() >= n && !OS_CompareNoCase(text.c_str() + text.size() - n, tail);
}

// Position and length of the one number of a pattern; false when there is none, more than one or
// any other conversion.
static bool RECORD_FindNumber(const std::string &pattern, std::size_t *at, std::size_t *length, int *width)
{
    bool found = false;
    for (std::size_t i = 0; i < pattern.size(); i++) {
        if (pattern[i] != '%')
            continue;
        // An escaped percent sign is literal text; both characters are passed so the second cannot
        // start a conversion.
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            i++;
            continue;
        }
        std::size_t j = i + 1;
        int w = 0;
        // A zero must be followed by one digit from 1 to 9: "%06d" gives width 6 and length 4, and
        // plain "%d" gives width 0 and length 2. "%6d", "%00d" and "%012d" are refused.
        if (j < pattern.size() && pattern[j] == '0') {
            j++;
            if (j < pattern.size() && pattern[j] >= '1' && pattern[j] <= '9')
                w = pattern[j++] - '0';
            else
                return false;
        }
        if (j >= pattern.size() || pattern[j] != 'd' || found)
            return false;
        // The results are stored before the rest of the pattern is checked, so they count only
        // when the function returns true.
        found = true;
        *at = i;
        *length = j + 1 - i;
        *width = w;
        // Continues from the 'd'; the loop's own step then moves past it.
        i = j;
    }
    return found;
}

// The literal text of a pattern piece ("%%" is one percent sign).
static std::string RECORD_Literal(const std::string &piece)
{
    std::string out;
    for (std::size_t i = 0; i < piece.size(); i++) {
        out += piece[i];
        if (piece[i] == '%' && i + 1 < piece.size() && piece[i + 1] == '%')
            i++;
    }
    return out;
}

static bool RECORD_HasPercent(const char *name)
{
    return std::strchr(name, '%') != nullptr;
}

// The order of the tests decides: a percent sign makes the name a frame pattern or invalid
// whatever its extension, so "a%03d.mp4" means PNG frames. The video extensions come before the
// directory test, so they win even over an existing directory of that name.
TRecordKind RECORD_KindOf(const char *name)
{
    if (!name || !name[0])
        return RECORD_Invalid;
    const std::string text(name);
    if (text == "-")
        return RECORD_Y4m;  // standard output
    std::size_t at, length;
    int width;
    if (RECORD_HasPercent(name))
        return RECORD_FindNumber(text, &at, &length, &width) ? RECORD_Png : RECORD_Invalid;
    if (RECORD_EndsWith(text, ".y4m"))
        return RECORD_Y4m;
    if (RECORD_EndsWith(text, ".mp4") || RECORD_EndsWith(text, ".mkv"))
        return RECORD_Ffmpeg;
    std::error_code error;
    // The error_code overload does not throw; a path that cannot be examined counts as no
    // directory.
    if (text.back() == '/' || std::filesystem::is_directory(text, error))
        return RECORD_Png;
    return RECORD_Invalid;
}

static std::string RECORD_DropSlashes(std::string text)
{
    // One character is left, so the root "/" stays a path.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// The text without its extension (the part after the last '.' of the last path element).
static std::string RECORD_DropExtension(const std::string &text)
{
    const std::size_t slash = text.rfind('/');
    const std::size_t dot = text.rfind('.');
    // A dot in a directory name ("a.b/c") is no extension, nor is one right after the slash
    // ("out/.take").
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        return text.substr(0, dot);
    return text;
}

std::string RECORD_WavName(const char *name)
{
    const TRecordKind kind = RECORD_KindOf(name);
    std::string text(name ? name : "");
    if (text == "-")
        return std::string();  // nothing is beside standard output
    // The WAV goes beside the frame directory, not into it: "out/" gives "out.wav".
    if (kind == RECORD_Png && !RECORD_HasPercent(name))
        return RECORD_DropSlashes(text) + ".wav";
    if (kind == RECORD_Png) {
        std::size_t at, length;
        int width;
        // The result needs no check: RECORD_KindOf returned PNG for a name with a percent sign
        // only because this same search succeeded.
        RECORD_FindNumber(text, &at, &length, &width);
        std::string base = RECORD_Literal(text.substr(0, at)) +
                           RECORD_DropExtension(RECORD_Literal(text.substr(at + length)));
        // Separators that led up to the number are dropped: "out/shot_%04d.png" leaves "out/shot_"
        // and becomes "out/shot.wav". With "out/%04d.png" only "out/" is left, so the name becomes
        // "out/audio.wav".
        while (!base.empty() && std::strchr("_-. ", base.back()))
            base.pop_back();
        if (base.empty() || base.back() == '/')
            base += "audio";
        return base + ".wav";
    }
    return RECORD_DropExtension(text) + ".wav";
}

std::string RECORD_FrameName(const char *name, std::int64_t index)
{
    std::string text(name ? name : "");
    if (!RECORD_HasPercent(name ? name : "")) {
        if (text.empty())
            return std::string();
        // A directory becomes a pattern too and takes the same path below: "out/" with index 7
        // gives "out/frame000007.png".
        text = RECORD_DropSlashes(text) + "/frame%06d.png";
    }
    std::size_t at, length;
    int width;
    if (!RECORD_FindNumber(text, &at, &length, &width))
        return std::string();
    char number[32];
    // The width is only a minimum, so a longer index is written in full. With a width of at most
    // 9, any 64-bit number fits the buffer.
    std::snprintf(number, sizeof number, "%0*lld", width, static_cast<long long>(index));
    // Only the number goes through a format; the user's text is joined as plain text.
    return RECORD_Literal(text.substr(0, at)) + number + RECORD_Literal(text.substr(at + length));
}

// ---- Output files ------------------------------------------------------------------------------

// The file as error lines name it.
static std::string RECORD_Shown(const TOutFile &f)
{
    return f.stream ? std::string("standard output") : "\"" + f.part + "\"";
}

bool RECORD_Open(TOutFile &f, const std::string &path)
{
    f.bad = false;
    f.stream = path == "-";
    if (f.stream) {
        f.path = "-";
        // An empty part name tells RECORD_Abandon that there is nothing to remove.
        f.part.clear();
        f.file = stdout;
        return true;
    }
    f.path = path;
    f.part = path + ".part";
    // Binary mode keeps Windows from changing newline bytes; an older part of the same name is
    // emptied.
    f.file = std::fopen(f.part.c_str(), "wb");
    if (!f.file) {
        LOG_Error("Cannot write \"%s\": %s", f.part.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

bool RECORD_Write(TOutFile &f, const void *data, std::size_t size)
{
    // After a failure nothing more is written, so the error is reported once.
    if (f.bad || !f.file)
        return false;
    if (size && std::fwrite(data, 1, size, f.file) != size) {
        f.bad = true;
        LOG_Error("Writing %s failed: %s", RECORD_Shown(f).c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

bool RECORD_Commit(TOutFile &f)
{
    if (!f.file)
        return false;
    // Buffered bytes may fail only now, so the flush belongs to the test of success.
    bool ok = !f.bad && std::fflush(f.file) == 0 && !std::ferror(f.file);
    // Kept at once, since closing the file may change errno.
    const int error = errno;
    if (f.stream) {
        f.file = nullptr;  // standard output stays open for the process
        if (!ok && !f.bad)
            LOG_Error("Writing standard output failed: %s", std::strerror(error ? error : EIO));
        return ok;
    }
    // The close stands before "&& ok" so that it runs even after a failure; its own failure also
    // counts.
    ok = std::fclose(f.file) == 0 && ok;
    f.file = nullptr;
    if (!ok) {
        // RECORD_Write has already reported a file marked bad.
        if (!f.bad)
            LOG_Error("Writing \"%s\" failed: %s", f.part.c_str(), std::strerror(error ? error : EIO));
        std::remove(f.part.c_str());
        return false;
    }
    // Over an older recording of the same name, in one step (a plain rename refuses that on Windows).
    if (!OS_ReplaceFile(f.part.c_str(), f.path.c_str())) {
        LOG_Error("Cannot rename \"%s\" to \"%s\": %s", f.part.c_str(), f.path.c_str(), OS_FileError());
        std::remove(f.part.c_str());
        return false;
    }
    return true;
}

void RECORD_Abandon(TOutFile &f)
{
    if (f.stream) {
        f.file = nullptr;
        return;
    }
    // Closed before the removal, since Windows does not normally delete a file that is still open.
    if (f.file) {
        std::fclose(f.file);
        f.file = nullptr;
    }
    if (!f.part.empty())
        std::remove(f.part.c_str());
}
