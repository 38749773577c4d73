// The transformation buffer.
#include "engine/transform.h"

#include "shell/log.h"
#include "shell/mem.h"

#include <cstring>

static std::int32_t DoneBytes(std::int32_t entries)
{
    return entries / 8 + 1;
}

bool TRANSFORM_Init(ZW3D_TransformationBuffer *buffer, std::int32_t entries, std::int32_t valuesPerEntry)
{
    LOG_Begin("Initializing ZW3D_TransformationBuffer");
    LOG_Message("Entries: %i (%i)", static_cast<int>(entries), static_cast<int>(valuesPerEntry));
    std::memset(buffer, 0, sizeof(*buffer));
    if (entries <= 0 || valuesPerEntry < 4 || valuesPerEntry > 64 || entries > 0x1000000 / valuesPerEntry) {
        LOG_Error("Bad transformation buffer size: %i entries of %i values", static_cast<int>(entries),
                  static_cast<int>(valuesPerEntry));
        return false;
    }
    buffer->done = static_cast<std::uint8_t *>(MEM_GetMem(DoneBytes(entries)));
    buffer->entries = static_cast<float *>(MEM_GetMem(entries * valuesPerEntry * 4));
    if (!buffer->done || !buffer->entries) {
        TRANSFORM_Free(buffer);
        return false;   // MEM_GetMem reported it
    }
    std::memset(buffer->done, 0, DoneBytes(entries));
    buffer->valuesPerEntry = valuesPerEntry;
    buffer->entryCount = entries;
    LOG_End();
    return true;
}

void TRANSFORM_Free(ZW3D_TransformationBuffer *buffer)
{
    if (buffer->done)
        MEM_FreeMem(buffer->done);
    if (buffer->entries)
        MEM_FreeMem(buffer->entries);
    std::memset(buffer, 0, sizeof(*buffer));
}

void TRANSFORM_Reset(ZW3D_TransformationBuffer *buffer, std::int32_t vertexCount)
{
    if (!buffer->done || vertexCount < 0)
        return;
    std::int32_t bytes = DoneBytes(vertexCount);
    if (bytes > DoneBytes(buffer->entryCount))
        bytes = DoneBytes(buffer->entryCount);
    std::memset(buffer->done, 0, bytes);
}
