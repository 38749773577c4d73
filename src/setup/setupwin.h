// The setup window (template 3009) and its About box (template 3008), run by SETUP_Init through
// SETUP_RunWindow (setup_local.h). Control ids are those of the templates.
#pragma once

struct TDialog;

// The dialog templates, for platforms that make dialogs from templates compiled into the library.
constexpr int SETUP_TemplateWindow = 3009;
constexpr int SETUP_TemplateAbout = 3008;

constexpr int SETUP_IdHelp = 3000;
constexpr int SETUP_IdClose = 3001;       // "X"
constexpr int SETUP_IdFullScreen = 3002;
constexpr int SETUP_IdDriver = 3003;
constexpr int SETUP_IdMode = 3004;
constexpr int SETUP_IdSound = 3005;       // "Original Ratio"
constexpr int SETUP_IdLooped = 3006;      // "Bilinear Filter"
constexpr int SETUP_IdMMX = 3007;
constexpr int SETUP_Id44 = 3008;
constexpr int SETUP_Id22 = 3009;
constexpr int SETUP_Id11 = 3010;
constexpr int SETUP_IdStereo = 3016;
constexpr int SETUP_Id3D = 3017;
constexpr int SETUP_IdPriority = 3019;

// True when the window pixel (x, y) lies inside the window's region.
bool SETUP_InRegion(int x, int y);

// The setup window while SETUP_Init shows it (null otherwise).
TDialog *SETUP_OpenWindow();
