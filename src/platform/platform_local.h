// What the parts of the platform floor offer each other and nothing above it: the box a backend
// shows when no window handler is installed.
#pragma once

// Shows a blocking box with an OK button without the window's handler (before the window exists or
// after it is gone); false when no window system can show it.
bool OS_SystemBox(void *owner, const char *caption, const char *text);
