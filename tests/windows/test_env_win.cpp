// The environment of the Windows test programs, as tests/test_env.cpp sets it for the Linux ones: no
// message boxes and the debugger lines on stderr, unless the environment says otherwise.
#include <cstdlib>

namespace {
void SetDefault(const char *name, const char *value)
{
    if (!std::getenv(name))
        _putenv_s(name, value);
}

const bool TestEnvironmentSet = [] {
    SetDefault("OMBRINE_NOBOXES", "1");
    SetDefault("OMBRINE_DEBUG", "1");
    return true;
}();
}  // namespace
