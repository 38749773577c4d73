// Process-wide state that every subsystem reads: the quit flag, the key table, the MMX
// switches, the window and the argument array. Bytes shared between the window (main) thread and the
// demo thread are relaxed atomics: one writer per event, readers tolerate a frame's delay.
#pragma once
#include <atomic>
#include <cstdint>

using TSharedByte = std::atomic<std::uint8_t>;

extern TSharedByte GBL_MMXPresent;   // processor reports MMX (we use SSE2 for the wide paths)
extern TSharedByte GBL_UseMMX;       // wide code paths enabled; toggled by F11
extern TSharedByte GBL_Quit;         // quit requested (ESC, window closed, demo ended)
extern TSharedByte GBL_Close;        // end the show at once, skipping the ending (window closed, Ctrl-C)
extern TSharedByte GBL_MainDone;     // DEMO_Main has returned (thread mode)
extern TSharedByte GBL_DemoFailed;   // the show could not start (its reason logged): exit status 1
extern TSharedByte GBL_Keys[256];    // key state by virtual-key code: 1 while held
extern TSharedByte GBL_KeyTaps[256]; // 1 from a key's press until a reader took it (GBL_KeyActive)

// True while the key is held, and once for a press that came and went before anybody looked (a quick
// tap between two frames still counts). Each true result takes the press, so it counts once.
bool GBL_KeyActive(int key);

constexpr int GBL_MaxArgs = 50;
extern char **GBL_Args;              // argument array, entry 0 the program path
extern std::int32_t GBL_ArgCount;    // used entries of GBL_Args
extern void *GBL_hWnd;               // the intro window (the platform's handle), null before it exists

using THook = void (*)();
extern THook GBL_FrameHook;          // optional per-frame function of single-thread mode
extern THook GBL_FreeHook;           // optional finalisation function of single-thread mode

// Virtual-key codes of the keys the system reacts to (the index into GBL_Keys).
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_0 = 0x30;
constexpr int VK_F1 = 0x70;
constexpr int VK_F8 = 0x77;
constexpr int VK_F9 = 0x78;
constexpr int VK_F11 = 0x7A;
constexpr int VK_F12 = 0x7B;

// The start menu's choices (filled by the application's start-up, read by the intro).
constexpr int GBL_LanguageSize = 260;
extern char GBL_Language[GBL_LanguageSize];  // text-page file of the chosen language
extern std::uint8_t GBL_Fog;                 // fog on in the disco
