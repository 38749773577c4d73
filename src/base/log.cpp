// The log system. Every call formats into the shared 512-character message buffer, builds its line in
// a 256-character line buffer (cut to 255 characters, always ending in a line feed so a cut line never
// runs into the next one), then writes it to the file and the debugger output (stderr when verbose).
#include "base/log.h"

#include "platform/os.h"
#include "base/global.h"
#include "base/errorname.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

std::int32_t GBL_LastResult = 0;

static constexpr int LOG_MessageSize = 512;
static constexpr int LOG_LineSize = 256;
static constexpr const char *LOG_BoxCaption = "ZelvaronSysWin32";

static std::recursive_mutex LOG_Lock;
static bool LOG_ToFile = false;
static std::FILE *LOG_File = nullptr;
static std::int32_t LOG_Counter = 0;
static std::int32_t LOG_Level = 0;
static bool LOG_ErrorSeen = false;
static char LOG_Buffer[LOG_MessageSize];
static char LOG_Line[LOG_LineSize];

// Formats into the shared message buffer, cutting what does not fit.
static void LOG_Format(const char *format, va_list args)
{
    std::vsnprintf(LOG_Buffer, sizeof LOG_Buffer, format ? format : "", args);
}

// Builds the output line from a printf pattern; a line that does not fit keeps its line feed.
static void LOG_BuildLine(const char *pattern, ...) OS_PRINTF(1, 2);
static void LOG_BuildLine(const char *pattern, ...)
{
    va_list args;
    va_start(args, pattern);
    int n = std::vsnprintf(LOG_Line, sizeof LOG_Line, pattern, args);
    va_end(args);
    if (n >= LOG_LineSize) {
        LOG_Line[LOG_LineSize - 2] = '\n';
        LOG_Line[LOG_LineSize - 1] = 0;
    }
}

// Two blanks per section level; deep nesting is cut to what a line can hold.
static const char *LOG_Indent()
{
    static char indent[LOG_LineSize];
    int blanks = LOG_Level * 2;
    if (blanks > LOG_LineSize - 1)
        blanks = LOG_LineSize - 1;
    std::memset(indent, ' ', blanks);
    indent[blanks] = 0;
    return indent;
}

// Writes the finished line verbatim to the file (when on) and the debugger output.
static void LOG_Emit(bool countError)
{
    if (LOG_ToFile && LOG_File) {
        std::fputs(LOG_Line, LOG_File);
        std::fflush(LOG_File);
        if (countError) {
            // The failing operation leaves its section open; give that indentation back once.
            if (!LOG_ErrorSeen && LOG_Level > 0)
                LOG_Level--;
            LOG_ErrorSeen = true;
        }
    }
    OS_DebugOutput(LOG_Line);
}

bool LOG_Init(bool enabled, const char *fileName)
{
    {
        std::lock_guard<std::recursive_mutex> guard(LOG_Lock);
        if (enabled) {
            LOG_File = std::fopen(fileName ? fileName : "", "w");
            if (!LOG_File)
                return false;
            LOG_ToFile = true;
        }
        LOG_Counter = 0;
        LOG_Level = 0;
        LOG_ErrorSeen = false;
    }
    LOG_Message("Starting Log-System");
    return true;
}

bool LOG_InitDefault(bool enabled)
{
    static constexpr const char *name = "log.txt";
    char path[4096];
    const bool placed = OS_UserFile(name, TOsUserFolder::State, path, sizeof path);
    if (!enabled || (placed && std::strcmp(path, name) == 0))
        return LOG_Init(enabled, name);
    std::string why = placed ? "" : OS_FileError();
    if (placed && !OS_MakeFoldersFor(path))
        why = OS_FileError();
    if (why.empty() && LOG_Init(true, path))
        return true;
    if (why.empty())
        why = std::strerror(errno);
    LOG_Init(false, nullptr);
    LOG_Error("Could not write %s: %s; the log goes on without its file", placed ? path : name, why.c_str());
    return true;
}

void LOG_Close()
{
    LOG_Message("Finishing Log-System");
    std::lock_guard<std::recursive_mutex> guard(LOG_Lock);
    if (LOG_ToFile && LOG_File) {
        std::fclose(LOG_File);
        LOG_File = nullptr;
    }
    LOG_ToFile = false;
}

void LOG_Message(const char *format, ...)
{
    std::lock_guard<std::recursive_mutex> guard(LOG_Lock);
    va_list args;
    va_start(args, format);
    LOG_Format(format, args);
    va_end(args);
    LOG_Counter++;
    LOG_BuildLine("%s(%3i) - %s\n", LOG_Indent(), LOG_Counter, LOG_Buffer);
    LOG_Emit(false);
}

void LOG_Begin(const char *format, ...)
{
    std::lock_guard<std::recursive_mutex> guard(LOG_Lock);
    va_list args;
    va_start(args, format);
    LOG_Format(format, args);
    va_end(args);
    LOG_BuildLine("%s[- %s -]\n", LOG_Indent(), LOG_Buffer);
    LOG_Emit(false);
    LOG_Level++;
}

void LOG_End()
{
    std::lock_guard<std::recursive_mutex> guard(LOG_Lock);
    if (LOG_Level > 0)
        LOG_Level--;
}

static std::atomic<std::int32_t> LOG_Errors{0};

// An error reaches the person once: on stderr as "PROGRAM: text" (unless the debugger lines, which
// hold it already, go there), then in a box when boxes are on. The box is shown after the lock is
// released: it blocks, and the window thread may log meanwhile.
static int LOG_ShowBox(const char *text, const char *plain)
{
    LOG_Errors.fetch_add(1, std::memory_order_relaxed);
    if (!OS_Verbose())
        OS_ErrorOutput(plain);
    if (!OS_BoxesEnabled())
        return 1;
    return OS_MessageBox(GBL_hWnd, LOG_BoxCaption, text);
}

std::int32_t LOG_ErrorTotal()
{
    return LOG_Errors.load(std::memory_order_relaxed);
}

int LOG_Error(const char *format, ...)
{
    char text[LOG_LineSize];
    char plain[LOG_MessageSize];
    {
        std::lock_guard<std::recursive_mutex> guard(LOG_Lock);
        va_list args;
        va_start(args, format);
        LOG_Format(format, args);
        va_end(args);
        LOG_BuildLine("ERROR - %s \n", LOG_Buffer);
        LOG_Emit(true);
        std::memcpy(text, LOG_Line, sizeof text);
        std::memcpy(plain, LOG_Buffer, sizeof plain);
    }
    return LOG_ShowBox(text, plain);
}

bool LOG_ErrorCode(const char *format, ...)
{
    char text[LOG_LineSize];
    char plain[LOG_MessageSize + 64];
    {
        std::lock_guard<std::recursive_mutex> guard(LOG_Lock);
        if (GBL_LastResult == 0)
            return false;
        va_list args;
        va_start(args, format);
        LOG_Format(format, args);
        va_end(args);
        LOG_BuildLine("ERROR - %s | %s\n", VIDEO_ErrorName(GBL_LastResult), LOG_Buffer);
        LOG_Emit(true);
        std::memcpy(text, LOG_Line, sizeof text);
        std::snprintf(plain, sizeof plain, "%s (%s)", LOG_Buffer, VIDEO_ErrorName(GBL_LastResult));
    }
    LOG_ShowBox(text, plain);
    return true;
}

std::int32_t LOG_LineCount()
{
    std::lock_guard<std::recursive_mutex> guard(LOG_Lock);
    return LOG_Counter;
}

std::int32_t LOG_Depth()
{
    std::lock_guard<std::recursive_mutex> guard(LOG_Lock);
    return LOG_Level;
}

bool LOG_FileOutput()
{
    std::lock_guard<std::recursive_mutex> guard(LOG_Lock);
    return LOG_ToFile;
}
