// setenv and unsetenv for the Linux test sources built as Windows programs (the Windows C runtime has
// _putenv_s instead), and mkfifo, which fails there (Windows has no named pipes in its file system;
// the tests that need one are left out of the Windows runs). Included before every source of the
// Windows test programs.
#pragma once
#include <cerrno>
#include <cstdlib>

inline int setenv(const char *name, const char *value, int overwrite)
{
    if (!overwrite && std::getenv(name))
        return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char *name)
{
    return _putenv_s(name, "") == 0 ? 0 : -1;
}

inline int mkfifo(const char *, int)
{
    errno = ENOSYS;
    return -1;
}
