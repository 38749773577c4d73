// Views and the current-view globals; the 32-bit fill and copy runs with their wide and plain paths.
#include "video/view.h"

#include <emmintrin.h>

#include "base/log.h"
#include "base/mem.h"
#include "base/global.h"
#include "video/simd.h"

std::uint32_t GBL_Width = 0;
std::uint32_t GBL_Height = 0;
std::int32_t GBL_Pitch = 0;
std::int32_t GBL_PitchBytes = 0;
std::uint32_t *GBL_Bits = nullptr;
std::int32_t GBL_PixelCount = 0;

TView *VIEW_Create(std::int32_t width, std::int32_t height, std::int32_t centreX, std::int32_t centreY,
                   std::int32_t pitch, std::uint32_t *sharedBits)
{
    LOG_Begin("Initializing a View!");
    // A negative size or a pitch below the width would make every drawing routine write outside the
    // block; the product must also fit the allocator's 32-bit size.
    const std::int64_t bytes = std::int64_t(width) * height * 4;
    if (width <= 0 || height <= 0 || pitch < width || bytes > 0x7FFFFFFF
        || std::int64_t(pitch) * height * 4 > 0x7FFFFFFF) {
        LOG_Error("Bad view size %i x %i (pitch %i)", width, height, pitch);
        return nullptr;
    }
    auto *view = static_cast<TView *>(MEM_GetMem(sizeof(TView)));
    if (!view) {
        LOG_Error("Not enough memory to make a view");
        return nullptr;
    }
    if (sharedBits) {
        view->bits = sharedBits;
        view->flags = VIEW_Shared;
        LOG_Message("Shared Mem");
    } else {
        if (pitch != width) {
            // Own memory holds exactly width * height words, so rows must be packed.
            LOG_Error("A view with its own memory needs pitch = width (%i, %i)", pitch, width);
            MEM_FreeMem(view);
            return nullptr;
        }
        view->bits = static_cast<std::uint32_t *>(MEM_GetMem(static_cast<std::uint32_t>(bytes)));
        if (!view->bits) {
            LOG_Error("Not enough memory to get a buffer bits");
            LOG_Message("Freeing View bits buffer");
            MEM_FreeMem(view);
            return nullptr;
        }
        view->flags = VIEW_Owned;
        LOG_Message("First GetMem");
    }
    view->pitch = pitch;
    view->width = static_cast<std::uint32_t>(width);
    view->height = static_cast<std::uint32_t>(height);
    view->centreX = static_cast<std::uint32_t>(centreX);
    view->centreY = static_cast<std::uint32_t>(centreY);
    LOG_Message("Width: %i Height: %i Pointer: %p", width, height, static_cast<void *>(view->bits));
    LOG_End();
    return view;
}

void VIEW_Free(TView *view)
{
    LOG_Message("Freeing View bits buffer");
    if (!view) {
        LOG_Error("FreeMem of a NULL view?");
        return;
    }
    if (!(view->flags & VIEW_Shared))
        MEM_FreeMem(view->bits);
    MEM_FreeMem(view);
}

void VIEW_Set(TView *view)
{
    if (!view) {
        LOG_Error("Setting a NULL view?");
        return;
    }
    GBL_PixelCount = static_cast<std::int32_t>(view->height) * view->pitch;
    GBL_Width = view->width;
    GBL_Height = view->height;
    GBL_Pitch = view->pitch;
    GBL_PitchBytes = view->pitch * 4;
    GBL_Bits = view->bits;
}

void MISC_Fill32(std::uint32_t *destination, std::uint32_t value, std::int32_t count)
{
    if (count <= 0)
        return;
#if defined(__x86_64__) || defined(__i386__)
    // Long runs (a whole view, a depth buffer): the string store, which processors with fast strings
    // run at full line width, about twice the 16-byte loop below.
    const bool stringStore = !SIMD_Fast() || count >= 512;
#else
    const bool stringStore = !SIMD_Fast();
#endif
    if (!stringStore) {
        // Short runs: one leading word when the count is odd, then 64-bit pairs; the bulk goes four
        // words per 128-bit store, the tail pair with one 64-bit store, so nothing past the run is written.
        if (count & 1) {
            *destination++ = value;
            --count;
        }
        const __m128i wide = _mm_set1_epi32(static_cast<int>(value));
        std::int32_t i = 0;
        for (; i + 4 <= count; i += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(destination + i), wide);
        if (i < count)
            _mm_storel_epi64(reinterpret_cast<__m128i *>(destination + i), wide);
        return;
    }
    // Plain path and long runs: count single 32-bit stores with the string instruction.
#if defined(__x86_64__) || defined(__i386__)
    std::size_t n = static_cast<std::size_t>(count);
    asm volatile("rep stosl" : "+D"(destination), "+c"(n) : "a"(value) : "memory");
#else
    for (std::int32_t i = 0; i < count; ++i)
        destination[i] = value;
#endif
}

void MISC_Copy32(std::uint32_t *destination, const std::uint32_t *source, std::int32_t count)
{
    if (count <= 0)
        return;
    if (SIMD_Fast()) {
        if (count & 1) {
            *destination++ = *source++;
            --count;
        }
        std::int32_t i = 0;
        for (; i + 4 <= count; i += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(destination + i),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + i)));
        if (i < count)
            _mm_storel_epi64(reinterpret_cast<__m128i *>(destination + i),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i *>(source + i)));
        return;
    }
    // Plain path: count single 32-bit moves with the string instruction, front to back.
#if defined(__x86_64__) || defined(__i386__)
    std::size_t n = static_cast<std::size_t>(count);
    asm volatile("cld\n\trep movsl" : "+D"(destination), "+S"(source), "+c"(n) : : "memory");
#else
    for (std::int32_t i = 0; i < count; ++i)
        destination[i] = source[i];
#endif
}
