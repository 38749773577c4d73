// The transformation buffer.
#include "engine/transform.h"

#include "base/log.h"
#include "base/mem.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Manages a buffer of two 64-byte aligned arrays: float values per entry, and done flags sized at
// one bit per entry plus a spare byte, so 16 entries take 3 bytes. TRANSFORM_Init must succeed
// first; TRANSFORM_Reset then clears flags and leaves the values as they are.
static std::int32_t DoneBytes(std::int32_t entries)
{
    return entries / 8 + 1;
}

bool TRANSFORM_Init(ZW3D_TransformationBuffer *buffer, std::int32_t entries, std::int32_t valuesPerEntry)
{
    LOG_Begin("Initializing ZW3D_TransformationBuffer");
    LOG_Message("Entries: %i (%i)", static_cast<int>(entries), static_cast<int>(valuesPerEntry));
    // Overwrites the old pointers, so a buffer still holding arrays must go through TRANSFORM_Free
    // first.
    std::memset(buffer, 0, sizeof(*buffer));
    // Dividing the limit avoids overflow in entries * valuesPerEntry; with 16 values, up to
    // 1048576 entries pass.
    if (entries <= 0 || valuesPerEntry < 4 || valuesPerEntry > 64 || entries > 0x1000000 / valuesPerEntry) {
        LOG_Error("Bad transformation buffer size: %i entries of %i values", static_cast<int>(entries),
                  static_cast<int>(valuesPerEntry));
        return false;
    }
    // Kept until the process ends: plain heap, out of the memory report, 64-byte aligned.
    const std::size_t doneBytes = (static_cast<std::size_t>(DoneBytes(entries)) + 63) & ~std::size_t(63);
    // Rounds up to a multiple of 64: 10 entries of 4 values need 160 bytes and get 192.
    const std::size_t valueBytes = (static_cast<std::size_t>(entries) * valuesPerEntry * 4 + 63) & ~std::size_t(63);
    buffer->done = static_cast<std::uint8_t *>(::operator new(doneBytes, std::align_val_t(64), std::nothrow));
    buffer->entries = static_cast<float *>(::operator new(valueBytes, std::align_val_t(64), std::nothrow));
    if (!buffer->done || !buffer->entries) {
        TRANSFORM_Free(buffer);
        LOG_Error("Getting mem for the transformation buffer (%i entries)", static_cast<int>(entries));
        return false;
    }
    std::memset(buffer->done, 0, DoneBytes(entries));
    buffer->valuesPerEntry = valuesPerEntry;
    buffer->entryCount = entries;
    LOG_End();
    return true;
}

void TRANSFORM_Free(ZW3D_TransformationBuffer *buffer)
{
    ::operator delete(buffer->done, std::align_val_t(64));
    ::operator delete(buffer->entries, std::align_val_t(64));
    // Null pointers make a repeated free harmless and TRANSFORM_Reset a no-op.
    std::memset(buffer, 0, sizeof(*buffer));
}

void TRANSFORM_Reset(ZW3D_TransformationBuffer *buffer, std::int32_t vertexCount)
{
    if (!buffer->done || vertexCount < 0)
        return;
    std::int32_t bytes = DoneBytes(vertexCount);
    // Clamped so that a vertex count above the capacity cannot clear past the flags.
    if (bytes > DoneBytes(buffer->entryCount))
        bytes = DoneBytes(buffer->entryCount);
    std::memset(buffer->done, 0, bytes);
}
