// The transformation buffer: for the object being drawn, the projected position of each vertex
// (sx, sy, 1/z, z) and one "done" bit per vertex, so that a vertex shared by several faces is
// transformed and projected once. Created once at engine start-up. Demo thread.
#pragma once
#include <cstdint>

struct ZW3D_TransformationBuffer {
    std::uint8_t *done;            // bit i & 7 of byte i / 8 (bit i & 31 of word i / 32): entry i valid
    float *entries;                // entryCount * valuesPerEntry floats
    std::int32_t valuesPerEntry;   // 4: sx, sy, 1/z, z
    std::int32_t entryCount;       // vertices it can hold
};

// LOG_Begin("Initializing ZW3D_TransformationBuffer"); allocates zeroed done bits and the entries.
// False after an error line.
bool TRANSFORM_Init(ZW3D_TransformationBuffer *buffer, std::int32_t entries, std::int32_t valuesPerEntry);
void TRANSFORM_Free(ZW3D_TransformationBuffer *buffer);
// Clears the done bits of vertices 0 .. vertexCount (vertexCount / 8 + 1 bytes, cut to the buffer).
void TRANSFORM_Reset(ZW3D_TransformationBuffer *buffer, std::int32_t vertexCount);

inline bool TRANSFORM_IsDone(const ZW3D_TransformationBuffer *buffer, std::uint32_t i)
{
    return buffer->done[i >> 3] >> (i & 7) & 1;
}
inline void TRANSFORM_SetDone(ZW3D_TransformationBuffer *buffer, std::uint32_t i)
{
    buffer->done[i >> 3] |= static_cast<std::uint8_t>(1u << (i & 7));
}
inline float *TRANSFORM_Entry(ZW3D_TransformationBuffer *buffer, std::uint32_t i)
{
    return buffer->entries + static_cast<std::size_t>(i) * buffer->valuesPerEntry;
}
