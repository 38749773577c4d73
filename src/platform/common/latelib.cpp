// Libraries opened when first needed, their calls taken by name (see latelib.h).
#include "platform/latelib.h"

#include <cstdio>

// The start of a library's line: its label and " cannot be loaded: ", or nothing without a label.
static std::string LATELIB_Prefix(const TLateLibrary &library)
{
    return library.label ? std::string(library.label) + " cannot be loaded: " : std::string();
}

void *LATELIB_Open(TLateLibrary &library)
{
    if (library.state != 0)
        return nullptr;
    void *handle = OS_LoadSystemLibrary(library.file.c_str());
    if (!handle) {
        library.state = -1;
        library.line = LATELIB_Prefix(library) + OS_LibraryError();
    }
    return handle;
}

bool TLateCalls::Settle(TLateLibrary &library) const
{
    library.state = missing_.empty() ? 1 : -1;
    if (!missing_.empty())
        library.line = LATELIB_Prefix(library) + library.file + " lacks " + missing_;
    return library.state > 0;
}

bool LATELIB_Answer(const TLateLibrary &library, char *why, std::size_t whySize)
{
    if (library.state < 0 && why && whySize > 0)
        std::snprintf(why, whySize, "%s", library.line.c_str());
    return library.state > 0;
}
