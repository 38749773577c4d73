// The environment every test program starts in, whoever starts it (ctest or a person): no message
// boxes, the debugger lines on stderr (the tests read them), SDL's headless drivers. A variable that
// is already set (a test that asks for a real window, say) is left as it is.
#include <cstdlib>

namespace {
const bool TestEnvironmentSet = [] {
    setenv("OMBRINE_NOBOXES", "1", 0);
    setenv("OMBRINE_DEBUG", "1", 0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();
}  // namespace
