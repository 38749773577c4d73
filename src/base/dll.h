// Run-time libraries bound by name: the menu library of the start-up and the setup library of the
// video start-up. Main thread, during start-up.
#pragma once
#include <cstdint>

// Loads a library beside the executable: "extra.dll" means libextra.so, "ombrine" libombrine.so.
// Null (after an error line) on failure.
void *DLL_Open(const char *name);
// Releases a library; false (after an error line) for a null handle.
bool DLL_Close(void *handle);
// Looks up an exported function and stores its address in *where; false (after an error line) when
// an argument is missing or the library has no such export.
bool DLL_GetFunction(void *handle, void **where, const char *name);
