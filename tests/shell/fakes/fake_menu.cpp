// A stand-in for the start-menu library. FAKE_CONFIRM confirms with fixed choices, FAKE_DECLINE
// declines, FAKE_PARTIAL lacks GetNiebla, FAKE_LONG hands out texts longer than the intro's fields.
// FakeCalls tells the test what was called and with which music.
#include <cstring>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

static char FakeReceived[300];
static int FakeFreed = 0;

FAKE_EXPORT const char *FakeMusicReceived()
{
    return FakeReceived;
}

FAKE_EXPORT int FakeFreeCalls()
{
    return FakeFreed;
}

FAKE_EXPORT unsigned char ShowMenu(char *music)
{
    std::strncpy(FakeReceived, music ? music : "(null)", sizeof FakeReceived - 1);
#ifdef FAKE_DECLINE
    return 0;
#else
    return 1;
#endif
}

FAKE_EXPORT void FreeMenu()
{
    FakeFreed++;
}

#ifdef FAKE_LONG
static char FakeLong[301];
static const char *FakeLongText(char c)
{
    std::memset(FakeLong, c, 300);
    FakeLong[300] = 0;
    return FakeLong;
}
FAKE_EXPORT const char *GetIdioma()
{
    static char language[301];
    std::memcpy(language, FakeLongText('L'), sizeof language);
    return language;
}
FAKE_EXPORT const char *GetMusic()
{
    return FakeLongText('M');
}
#else
FAKE_EXPORT const char *GetIdioma()
{
    return "catala.txt";
}
FAKE_EXPORT const char *GetMusic()
{
    return "other.xm";
}
#endif

#ifndef FAKE_PARTIAL
FAKE_EXPORT unsigned char GetNiebla()
{
    return 7;
}
#endif
