// Dialogs from templates on SDL: there are none. The libraries carry no compiled dialog templates
// here, so the toolkit draws every dialog itself (platform/dialog.h).
#include "platform/dialog.h"

#include <cstdio>

bool DLGWIN_HasTemplate(int) { return false; }

TDlgwin *DLGWIN_CreateFromTemplate(const TDlgwinTemplate &t, char *error, int errorSize)
{
    std::snprintf(error, static_cast<std::size_t>(errorSize), "no dialog template %d on this platform", t.id);
    return nullptr;
}

void DLGWIN_SetCheck(TDlgwin *, int, bool) {}
bool DLGWIN_GetCheck(TDlgwin *, int) { return false; }
void DLGWIN_EnableControl(TDlgwin *, int, bool) {}
void DLGWIN_ListClear(TDlgwin *, int) {}
void DLGWIN_ListAdd(TDlgwin *, int, const char *) {}
void DLGWIN_ListSelect(TDlgwin *, int, int) {}
int DLGWIN_ListSelection(TDlgwin *, int) { return -1; }
int DLGWIN_FocusId(TDlgwin *) { return -1; }
