// Safe saves on the platform's file calls: temporary file beside the target, write, fsync, close,
// rename; on any failure the temporary file goes and the old file stays.
#include "base/savefile.h"

#include "base/log.h"
#include "platform/os.h"

#include <new>
#include <string>

struct TSaveFile {
    std::string path;     // the file to replace (a link already followed)
    std::string temp;     // the new file's name; empty when writing in place
    TOsFile *os;
    bool failed;          // a write failed and was reported
    bool replaces;        // an old file exists and is kept on failure
};

// Reports a failed save once, with the system's reason and what became of the old file.
static void SAVEFILE_Report(const TSaveFile *file, const char *reason)
{
    LOG_Error("Could not write %s: %s%s", file->path.c_str(), reason,
              file->replaces ? "; the old file is kept" : "");
}

// Removes the temporary file (if any) and frees the record.
static void SAVEFILE_Drop(TSaveFile *file)
{
    if (file->os)
        OS_CloseFile(file->os);
    if (!file->temp.empty())
        OS_RemoveFile(file->temp.c_str());
    delete file;
}

TSaveFile *SAVEFILE_Open(const char *path)
{
    char real[4096];
    if (!path || !path[0]) {
        LOG_Error("Could not write a file without a name");
        return nullptr;
    }
    if (!OS_ResolveLink(path, real, sizeof real)) {
        LOG_Error("Could not write %s: %s", path, OS_FileError());
        return nullptr;
    }
    TSaveFile *file = new (std::nothrow) TSaveFile{real, "", nullptr, false, false};
    if (!file) {
        LOG_Error("Could not write %s: out of memory", path);
        return nullptr;
    }
    const TOsPathKind kind = OS_PathKind(real);
    if (kind == TOsPathKind::Folder) {
        SAVEFILE_Report(file, "it is a folder");
        delete file;
        return nullptr;
    }
    file->replaces = kind == TOsPathKind::File;
    if (kind == TOsPathKind::Other) {
        // A device or a pipe has no old contents to keep and cannot be renamed over.
        file->os = OS_OpenInPlace(real);
    } else {
        char temp[4352];
        file->os = OS_CreateTempBeside(real, temp, sizeof temp);
        if (file->os)
            file->temp = temp;
    }
    if (!file->os) {
        SAVEFILE_Report(file, OS_FileError());
        delete file;
        return nullptr;
    }
    return file;
}

bool SAVEFILE_Write(TSaveFile *file, const void *data, std::size_t size)
{
    if (!file || file->failed)
        return false;
    if (size && !OS_WriteFile(file->os, data, size)) {
        SAVEFILE_Report(file, OS_FileError());
        file->failed = true;
        return false;
    }
    return true;
}

bool SAVEFILE_Commit(TSaveFile *file)
{
    if (!file)
        return false;
    if (file->failed) {
        SAVEFILE_Drop(file);
        return false;
    }
    // Only a regular file is synced: a terminal or a pipe refuses fsync and needs none.
    bool ok = file->temp.empty() || OS_SyncFile(file->os);
    const bool closed = OS_CloseFile(file->os);
    file->os = nullptr;
    ok = ok && closed;
    ok = ok && (file->temp.empty() || OS_ReplaceFile(file->temp.c_str(), file->path.c_str()));
    if (!ok) {
        SAVEFILE_Report(file, OS_FileError());
        SAVEFILE_Drop(file);
        return false;
    }
    delete file;
    return true;
}

void SAVEFILE_Abandon(TSaveFile *file)
{
    if (file)
        SAVEFILE_Drop(file);
}

bool SAVEFILE_Save(const char *path, const void *data, std::size_t size)
{
    TSaveFile *file = SAVEFILE_Open(path);
    if (!file)
        return false;
    if (!SAVEFILE_Write(file, data, size)) {
        SAVEFILE_Abandon(file);
        return false;
    }
    return SAVEFILE_Commit(file);
}
