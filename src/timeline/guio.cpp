// The scheduler walks its three lists once per frame and drops what has expired, so the lists stay
// as short as the entries alive at that moment.
#include "timeline/guio.h"

#include "platform/clock.h"
#include "base/log.h"
#include "sound/music.h"
#include "base/global.h"
#include "video/view.h"
#include "video/present.h"

#include <algorithm>
#include <cstring>

TGuioState GUIOv2;

static void GUIOv2_DefaultPresent()
{
    VIDEO_Present();
}

void (*GUIOv2_Present)() = GUIOv2_DefaultPresent;

// Seconds to milliseconds, truncated toward zero.
static std::int32_t GUIOv2_Ms(float seconds)
{
    return static_cast<std::int32_t>(seconds * 1000.0f);
}

void GUIOv2_Nothing(float progress)
{
    if (!GBL_Bits || GBL_PixelCount <= 0)
        return;
    // Progress runs past 1 when an entry outlives its span: the white part never passes the view.
    const double wanted = static_cast<double>(progress) * GBL_PixelCount;
    const std::int32_t white = wanted <= 0.0 ? 0 : wanted >= GBL_PixelCount ? GBL_PixelCount : static_cast<std::int32_t>(wanted);
    if (white > 0)
        MISC_Fill32(GBL_Bits, 0xFFFFFFFFu, white);
    if (GBL_PixelCount - white > 0)
        MISC_Fill32(GBL_Bits + white, 0u, GBL_PixelCount - white);
}

static void GUIOv2_AddFunction(const char *name, TGuioCall function)
{
    TGuioFunction entry{};
    std::strncpy(entry.Name, name, GUIOv2_NameSize - 1);
    entry.Function = function;
    LIST_Append(&GUIOv2.Functions, &entry, sizeof entry);
    LOG_Message("GUIOv2 Public Function[%s] Added", entry.Name);
}

double (*GUIOv2_ProcessorTest)() = nullptr;

void GUIOv2_Init()
{
    if (GUIOv2.Initialised)
        return;
    GUIOv2.Initialised = 1;
    GUIOv2.Time = 0;
    GUIOv2.EndTime = 0;
    GUIOv2.BaseStart = 0;
    LIST_Init(&GUIOv2.Bases);
    LIST_Init(&GUIOv2.Layers);
    LIST_Init(&GUIOv2.Actions);
    LIST_Init(&GUIOv2.Functions);
    GUIOv2_AddFunction("NOTHING", GUIOv2_Nothing);
    if (GUIOv2_ProcessorTest)
        GUIOv2_ProcessorTest();
    LOG_Message("GUIOv20 initialized!");
}

void GUIOv2_Free()
{
    if (!GUIOv2.Initialised)
        return;
    LIST_Clear(&GUIOv2.Bases);
    LIST_Clear(&GUIOv2.Layers);
    LIST_Clear(&GUIOv2.Actions);
    LIST_Clear(&GUIOv2.Functions);
    GUIOv2.Initialised = 0;
}

// Start, Span, Length, End and Delay of a base or layer beginning at `start`.
static TGuioEntry GUIOv2_Entry(TGuioCall function, std::int32_t start, float span, float length, float delay)
{
    TGuioEntry entry;
    entry.Start = start;
    entry.Span = GUIOv2_Ms(span);
    entry.Length = length != 0.0f ? GUIOv2_Ms(length) : entry.Span;
    entry.End = entry.Start + entry.Length;
    entry.Delay = GUIOv2_Ms(delay);
    entry.Function = function;
    return entry;
}

void GUIOv2_BaseAppend(TGuioCall function, float span, float length, float delay)
{
    const TGuioEntry entry = GUIOv2_Entry(function, GUIOv2.EndTime, span, length, delay);
    LIST_Append(&GUIOv2.Bases, &entry, sizeof entry);
    GUIOv2.BaseStart = entry.Start;
    GUIOv2.EndTime = entry.End;
    LOG_Message("GUIOv2 Base Append [%d][%d]", entry.Start, entry.End);
}

void GUIOv2_LayerAppend(TGuioCall function, std::uint32_t layer, float offset, float span, float length, float delay)
{
    const TGuioEntry entry = GUIOv2_Entry(function, GUIOv2.BaseStart + GUIOv2_Ms(offset), span, length, delay);
    LIST_InsertSorted(&GUIOv2.Layers, &entry, sizeof entry, layer);
    LOG_Message("GUIOv2 Layer Append [%d][%d]", entry.Start, entry.End);
}

void GUIOv2_ActionInsert(TGuioCall function, float offset)
{
    TGuioEntry entry;
    entry.Start = GUIOv2.BaseStart + GUIOv2_Ms(offset);
    entry.End = entry.Start + 10000;
    entry.Span = 10000;
    entry.Length = 10000;
    entry.Delay = 0;
    entry.Function = function;
    LIST_Append(&GUIOv2.Actions, &entry, sizeof entry);
    LOG_Message("GUIOv2 Action Inserted");
}

// Calls every active entry with its progress and removes the expired ones; the cursor lets the
// current node go while walking (no list of marks to allocate each frame).
static void GUIOv2_Step(TList *list, bool sorted)
{
    const std::int32_t time = GUIOv2.Time;
    const std::uint32_t count = list->count;  // the cursor stops at the tail: only the count ends a walk
    TListIterator it;
    LIST_First(&it, list);
    for (std::uint32_t i = 0; i < count; i++, LIST_Next(&it)) {
        TListNode *node = LIST_Current(&it);
        const TGuioEntry *entry = static_cast<const TGuioEntry *>(sorted ? LIST_SortedData(node) : LIST_Data(node));
        if (entry->Start + entry->Delay <= time && time < entry->End) {
            const float progress = static_cast<float>(static_cast<double>(time - entry->Start) / entry->Span);
            if (entry->Function)
                entry->Function(progress);
        } else if (entry->End <= time) {
            LIST_Remove(list, node);
        }
    }
}

void GUIOv2_Frame()
{
    const std::uint32_t now = CLOCK_GetTicks();
    GUIOv2.Time += static_cast<std::int32_t>(now - GUIOv2.LastTick);
    GUIOv2.LastTick = now;

    // Due actions fire once, in insertion order, before anything is drawn.
    const std::uint32_t count = GUIOv2.Actions.count;
    TListIterator it;
    LIST_First(&it, &GUIOv2.Actions);
    for (std::uint32_t i = 0; i < count; i++, LIST_Next(&it)) {
        TListNode *node = LIST_Current(&it);
        const TGuioEntry *entry = static_cast<const TGuioEntry *>(LIST_Data(node));
        if (entry->Start <= GUIOv2.Time) {
            const TGuioCall function = entry->Function;
            LIST_Remove(&GUIOv2.Actions, node);
            if (function)
                function(0.0f);
        }
    }
    GUIOv2_Step(&GUIOv2.Bases, false);   // bases first: they clear and draw the frame
    GUIOv2_Step(&GUIOv2.Layers, true);   // then layers, lowest number first
    if (GUIOv2_Present)
        GUIOv2_Present();
}

void GUIOv2_Run()
{
    GUIOv2.Time = 0;
    GUIOv2.LastTick = CLOCK_GetTicks();
    MUSIC_PlayFrom(0);  // the music starts with the timeline and is not corrected afterwards
    while (GUIOv2.Time < GUIOv2.EndTime && !GBL_Quit.load(std::memory_order_relaxed))
        GUIOv2_Frame();
}
