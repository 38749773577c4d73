// The Z3D loader, release and lookups. The reader keeps its own position and the file size, so no
// read runs past the file; counts are checked against their chunk and the file before anything is
// allocated, and indices against their tables. A refused file leaves the scene empty.
#include "engine/z3d.h"
#include "platform/os.h"

#include "engine/texture.h"
#include "engine/view3d.h"
#include "files/concat.h"
#include "files/file.h"
#include "base/log.h"
#include "base/mem.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Frees a block of MEM_GetMem; null is no block.
static void Z3D_FreeBlock(void *block)
{
    if (block)
        MEM_FreeMem(block);
}

static constexpr int Z3D_HeaderMax = 112;        // header text bytes with the NUL
static constexpr int Z3D_KeyMax = 256;           // key list entry with the NUL
static constexpr int Z3D_TextureNameMax = 256;   // texture file name with the NUL

struct TZ3DReader {
    TFileHandle file;
    std::int64_t size;
    std::int64_t pos;
    bool damaged;
    const char *path;
    TZ3DScene *scene;
};

// Reports the first fault of a damaged file; the load is then refused.
static bool Z3D_Damaged(TZ3DReader *rd, const char *format, ...) OS_PRINTF(2, 3);
static bool Z3D_Damaged(TZ3DReader *rd, const char *format, ...)
{
    if (!rd->damaged) {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        LOG_Error("Z3D file %s is damaged: %s", rd->path, text);
        rd->damaged = true;
    }
    return false;
}

static std::int64_t Z3D_Left(const TZ3DReader *rd) { return rd->size - rd->pos; }

static bool Z3D_Read(TZ3DReader *rd, void *buffer, std::int64_t n)
{
    if (rd->damaged)
        return false;
    if (n < 0 || n > Z3D_Left(rd))
        return Z3D_Damaged(rd, "data ends inside a chunk at byte %lld", static_cast<long long>(rd->pos));
    if (n > 0)
        FILE_Read(buffer, 1, static_cast<std::int32_t>(n), rd->file);
    rd->pos += n;
    return true;
}

static bool Z3D_Skip(TZ3DReader *rd, std::int64_t n)
{
    if (rd->damaged)
        return false;
    if (n < 0 || n > Z3D_Left(rd))
        return Z3D_Damaged(rd, "a chunk of %lld bytes at byte %lld runs past the end", static_cast<long long>(n),
                           static_cast<long long>(rd->pos));
    FILE_Seek(rd->file, static_cast<std::int32_t>(n), 1);
    rd->pos += n;
    return true;
}

static void Z3D_Back(TZ3DReader *rd, std::int32_t n)
{
    FILE_Seek(rd->file, -n, 1);
    rd->pos -= n;
}

static bool Z3D_U16(TZ3DReader *rd, std::uint16_t *v)
{
    std::uint8_t b[2] = {};
    if (!Z3D_Read(rd, b, 2))
        return false;
    *v = static_cast<std::uint16_t>(b[0] | b[1] << 8);
    return true;
}

static bool Z3D_U32(TZ3DReader *rd, std::uint32_t *v)
{
    std::uint8_t b[4] = {};
    if (!Z3D_Read(rd, b, 4))
        return false;
    *v = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return true;
}

static bool Z3D_I32(TZ3DReader *rd, std::int32_t *v)
{
    std::uint32_t u;
    if (!Z3D_U32(rd, &u))
        return false;
    *v = static_cast<std::int32_t>(u);
    return true;
}

// n little-endian float32 values in one read (the host is little-endian too).
static bool Z3D_Floats(TZ3DReader *rd, float *out, std::int64_t n)
{
    static_assert(std::endian::native == std::endian::little);
    return Z3D_Read(rd, out, n * 4);
}

// A NUL-terminated string into a field of `capacity` bytes; a longer one is cut with a log line.
static bool Z3D_String(TZ3DReader *rd, char *out, int capacity, const char *what)
{
    int length = 0;
    bool cut = false;
    for (;;) {
        if (rd->damaged)
            return false;
        if (Z3D_Left(rd) <= 0)
            return Z3D_Damaged(rd, "the file ends inside a %s", what);
        std::int32_t c = FILE_ReadChar(rd->file);
        rd->pos++;
        if (c <= 0) {
            if (c < 0)
                return Z3D_Damaged(rd, "the file ends inside a %s", what);
            break;
        }
        if (length < capacity - 1)
            out[length++] = static_cast<char>(c);
        else
            cut = true;
    }
    out[length] = 0;
    if (cut)
        LOG_Message("The %s was longer than %d characters and was cut to: %s", what, capacity - 1, out);
    return true;
}

// Checks that count elements of size bytes fit in the chunk and in the rest of the file.
static bool Z3D_Fits(TZ3DReader *rd, std::uint64_t count, std::uint64_t size, std::uint32_t chunkLength,
                     std::uint64_t prefix, const char *what)
{
    std::uint64_t bytes = count * size;
    if (count > 0x7FFFFFFFu || bytes + prefix > chunkLength || static_cast<std::int64_t>(bytes) > Z3D_Left(rd))
        return Z3D_Damaged(rd, "%llu %s do not fit in their chunk of %u bytes", static_cast<unsigned long long>(count),
                           what, chunkLength);
    return true;
}

static void *Z3D_Alloc(std::uint64_t bytes)
{
    if (bytes > 0xFFFF0000u)  // beyond what one memory block can hold
        return nullptr;
    void *p = MEM_GetMem(static_cast<std::uint32_t>(bytes ? bytes : 1));
    if (p)
        std::memset(p, 0, bytes ? bytes : 1);
    return p;
}

static bool Z3D_ReadHeader(TZ3DReader *rd, std::uint16_t *id, std::uint32_t *length)
{
    return Z3D_U16(rd, id) && Z3D_U32(rd, length);
}

static void Z3D_FreeTrack(TSpline *&track)
{
    if (track) {
        SPLINE_Free(track);
        Z3D_FreeBlock(track);
        track = nullptr;
    }
}

// kind: 0 vector, 1 real, 2 rotation.
static TSpline *Z3D_ReadTrack(TZ3DReader *rd, std::uint32_t length, int kind)
{
    static constexpr std::uint32_t keySize[3] = {36, 28, 40};
    std::uint32_t count;
    if (!Z3D_U32(rd, &count) || !Z3D_Fits(rd, count, keySize[kind], length, 4, "track keys"))
        return nullptr;
    auto *track = static_cast<TSpline *>(Z3D_Alloc(sizeof(TSpline)));
    if (!track) {
        Z3D_Damaged(rd, "out of memory");
        return nullptr;
    }
    float runningAngle = 0.0f;
    TQuaternion running;
    QUAT_Identity(&running);
    for (std::uint32_t i = 0; i < count; i++) {
        TSplineKey key;
        std::memset(&key, 0, sizeof key);
        float shape[5];
        if (!Z3D_I32(rd, &key.frame) || !Z3D_Floats(rd, shape, 5))
            break;
        key.tension = shape[0];
        key.continuity = shape[1];
        key.bias = shape[2];
        key.ease_out = shape[3];
        key.ease_in = shape[4];
        if (kind == 0) {
            if (!Z3D_Floats(rd, &key.value.x, 3))
                break;
        } else if (kind == 1) {
            if (!Z3D_Floats(rd, &key.value.x, 1))
                break;
        } else {
            float v[4];
            if (!Z3D_Floats(rd, v, 4))
                break;
            runningAngle += v[0];
            key.angle = runningAngle;
            key.axis = TVector{v[1], v[2], v[3]};
            TQuaternion relative;
            QUAT_FromAngleAxis(&relative, v[0], v[1], v[2], v[3]);
            QUAT_Product(&running, &relative, &running);
            key.orientation = running;
        }
        if (!SPLINE_AddKey(track, &key)) {
            Z3D_Damaged(rd, "out of memory");
            break;
        }
    }
    if (rd->damaged) {
        Z3D_FreeTrack(track);
        return nullptr;
    }
    if (track->head) {
        track->firstFrame = track->head->frame;
        track->lastFrame = track->tail->frame;
    }
    track->loopLength = track->lastFrame == 0x7FFFFFFF ? 0x7FFFFFFF : track->lastFrame + 1;
    track->sceneFrames = rd->scene->frames;
    if (kind == 2)
        SPLINE_InitRotation(track);
    else
        SPLINE_Init(track);
    return track;
}

// Reads the key list sub-chunk: strings up to an empty one.
static bool Z3D_ReadKeys(TZ3DReader *rd, TList *keys)
{
    for (;;) {
        std::uint8_t first;
        if (!Z3D_Read(rd, &first, 1))
            return false;
        if (first == 0)
            return true;
        Z3D_Back(rd, 1);
        char entry[Z3D_KeyMax];
        if (!Z3D_String(rd, entry, sizeof entry, "key list entry"))
            return false;
        if (!LIST_Append(keys, entry, static_cast<std::uint32_t>(std::strlen(entry) + 1)))
            return Z3D_Damaged(rd, "out of memory");
    }
}

static void Z3D_FreeSampled(TZ3DSampledTrack *&s)
{
    if (s) {
        Z3D_FreeBlock(s->positions);
        Z3D_FreeBlock(s->rotations);
        Z3D_FreeBlock(s->scales);
        Z3D_FreeBlock(s);
        s = nullptr;
    }
}

static bool Z3D_ReadSampled(TZ3DReader *rd, TZ3DObject *o, std::uint32_t length)
{
    std::uint32_t n;
    if (!Z3D_U32(rd, &n) || !Z3D_Fits(rd, n, 40, length, 4, "samples"))
        return false;
    Z3D_FreeSampled(o->sampled);
    std::int32_t sampling = rd->scene->frameSampling;
    bool usable = n >= 2 && sampling > 0;
    if (!usable) {
        // Fewer than two samples cannot be interpolated; without a sampling step all times coincide.
        LOG_Message("Sampled track ignored: %u samples, frame sampling %d", n, sampling);
        return Z3D_Skip(rd, static_cast<std::int64_t>(n) * 40);
    }
    auto *s = static_cast<TZ3DSampledTrack *>(Z3D_Alloc(sizeof(TZ3DSampledTrack)));
    if (!s)
        return Z3D_Damaged(rd, "out of memory");
    o->sampled = s;
    s->positions = static_cast<float *>(Z3D_Alloc(std::uint64_t(n) * 16));
    s->rotations = static_cast<float *>(Z3D_Alloc(std::uint64_t(n) * 20));
    s->scales = static_cast<float *>(Z3D_Alloc(std::uint64_t(n) * 16));
    if (!s->positions || !s->rotations || !s->scales)
        return Z3D_Damaged(rd, "out of memory");
    s->count = static_cast<std::int32_t>(n);
    s->sceneFrames = rd->scene->frames;
    for (std::uint32_t i = 0; i < n; i++) {
        float v[10];
        if (!Z3D_Floats(rd, v, 10))
            return false;
        float time = static_cast<float>(static_cast<double>(i) * sampling);
        float *p = s->positions + i * 4, *r = s->rotations + i * 5, *c = s->scales + i * 4;
        p[0] = v[0], p[1] = v[1], p[2] = v[2], p[3] = time;
        r[0] = v[3], r[1] = v[4], r[2] = v[5], r[3] = v[6], r[4] = time;
        c[0] = v[7], c[1] = v[8], c[2] = v[9], c[3] = time;
    }
    return true;
}

// True when every face index lies inside the vertex table.
static bool Z3D_FacesValid(TZ3DReader *rd, const TZ3DObject *o)
{
    for (std::uint32_t i = 0; i < o->faceCount; i++) {
        const TZ3DFace &f = o->faces[i];
        std::int32_t n = o->vertexCount;
        if (f.a >= n || f.b >= n || f.c >= n)
            return Z3D_Damaged(rd, "face %u of object %s uses vertex %d of %d", i, o->name,
                               f.a >= n ? f.a : f.b >= n ? f.b : f.c, n);
    }
    return true;
}

static bool Z3D_ComputePlanes(TZ3DObject *o)
{
    Z3D_FreeBlock(o->facePlanes);
    o->facePlanes = static_cast<TPlane *>(Z3D_Alloc(std::uint64_t(o->faceCount) * sizeof(TPlane)));
    if (!o->facePlanes)
        return false;
    for (std::uint32_t i = 0; i < o->faceCount; i++) {
        const TZ3DFace &f = o->faces[i];
        PLANE_FromPoints(&o->facePlanes[i], &o->vertices[f.a], &o->vertices[f.b], &o->vertices[f.c]);
    }
    return true;
}

bool Z3D_ComputeFaceBlocks(TZ3DObject *o)
{
    if (!o)
        return false;
    Z3D_FreeBlock(o->faceBlocks);
    o->faceBlocks = nullptr;
    o->faceBlockCount = 0;
    if (!o->faces || !o->vertices || o->faceCount == 0 || o->vertexCount <= 0)
        return true;
    const std::uint32_t count = (o->faceCount + Z3D_FaceBlockSize - 1) / Z3D_FaceBlockSize;
    o->faceBlocks = static_cast<TZ3DFaceBlock *>(Z3D_Alloc(std::uint64_t(count) * sizeof(TZ3DFaceBlock)));
    if (!o->faceBlocks)
        return false;
    const std::uint32_t n = static_cast<std::uint32_t>(o->vertexCount);
    for (std::uint32_t b = 0; b < count; b++) {
        TZ3DFaceBlock &block = o->faceBlocks[b];
        bool finite = true;
        std::uint32_t first = n, end = 0;
        float lo[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF}, hi[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
        const std::uint32_t last = std::min(o->faceCount, (b + 1) * Z3D_FaceBlockSize);
        for (std::uint32_t i = b * Z3D_FaceBlockSize; i < last; i++) {
            const TZ3DFace &f = o->faces[i];
            if (f.a >= n || f.b >= n || f.c >= n)
                continue;   // the face loop skips such a face
            for (std::uint32_t v : {std::uint32_t(f.a), std::uint32_t(f.b), std::uint32_t(f.c)}) {
                first = std::min(first, v);
                end = std::max(end, v + 1);
                const float *p = &o->vertices[v].x;
                for (int k = 0; k < 3; k++) {
                    if (!std::isfinite(p[k]))
                        finite = false;
                    lo[k] = std::fmin(lo[k], p[k]);
                    hi[k] = std::fmax(hi[k], p[k]);
                }
            }
        }
        for (int k = 0; k < 3; k++) {
            block.lo[k] = lo[k];
            block.hi[k] = hi[k];
        }
        if (!finite)
            block.lo[0] = NAN;
        block.firstVertex = first;
        block.endVertex = end;
    }
    o->faceBlockCount = count;
    return true;
}

static bool Z3D_ObjectChunk(TZ3DReader *rd, TZ3DObject *o, std::uint16_t id, std::uint32_t length)
{
    TZ3DScene *scene = rd->scene;
    switch (id) {
    case Z3D_ChunkVertices: {
        std::uint32_t n;
        if (!Z3D_U32(rd, &n) || !Z3D_Fits(rd, n, 12, length, 4, "vertices"))
            return false;
        Z3D_FreeBlock(o->vertices);
        Z3D_FreeBlock(o->vertexNormals);  // normals belong to the vertex table they were read for
        o->vertexNormals = nullptr;
        o->vertexCount = 0;
        o->vertices = static_cast<TVector *>(Z3D_Alloc(std::uint64_t(n) * sizeof(TVector)));
        if (!o->vertices)
            return Z3D_Damaged(rd, "out of memory");
        if (!Z3D_Floats(rd, &o->vertices[0].x, std::int64_t(n) * 3))
            return false;
        o->vertexCount = static_cast<std::int32_t>(n);
        LOG_Message("Vertices: %d", o->vertexCount);
        SPHERE_FromVertices(&o->sphere, o->vertices, o->vertexCount);
        return true;
    }
    case Z3D_ChunkFaces: {
        std::uint32_t n;
        if (!Z3D_U32(rd, &n) || !Z3D_Fits(rd, n, 8, length, 4, "faces"))
            return false;
        Z3D_FreeBlock(o->faces);
        Z3D_FreeBlock(o->facePlanes);  // planes and coordinates belong to the faces they were read for
        Z3D_FreeBlock(o->texCoords);
        o->facePlanes = nullptr;
        o->texCoords = nullptr;
        o->faceCount = 0;
        o->cornerCount = 0;
        o->faces = static_cast<TZ3DFace *>(Z3D_Alloc(std::uint64_t(n) * sizeof(TZ3DFace)));
        if (!o->faces)
            return Z3D_Damaged(rd, "out of memory");
        for (std::uint32_t i = 0; i < n; i++) {
            std::uint16_t v[4];
            for (auto &x : v)
                if (!Z3D_U16(rd, &x))
                    return false;
            TZ3DFace &f = o->faces[i];
            f.a = v[0], f.b = v[1], f.c = v[2];
            f.texture = nullptr;
            if (v[3] != Z3D_NoTexture && scene->textureCount) {
                if (v[3] < scene->textureCount)
                    f.texture = scene->textures[v[3]];
                else
                    LOG_Message("Face %u: texture %u of %u does not exist (no texture)", i, v[3], scene->textureCount);
                if (f.texture)
                    o->flags |= Z3D_Textured;
            }
        }
        o->faceCount = n;
        LOG_Message("Faces: %d", static_cast<int>(n));
        return true;
    }
    case Z3D_ChunkFaceNormals:
        if (!Z3D_Fits(rd, o->faceCount, 12, length, 0, "face normals") || !Z3D_Skip(rd, std::int64_t(o->faceCount) * 12))
            return false;
        if (!Z3D_FacesValid(rd, o))
            return false;
        return Z3D_ComputePlanes(o) || Z3D_Damaged(rd, "out of memory");
    case Z3D_ChunkVertexNormals: {
        if (!Z3D_Fits(rd, o->faceCount, 36, length, 0, "vertex normals") || !Z3D_FacesValid(rd, o))
            return false;
        if (!o->vertexNormals) {
            o->vertexNormals = static_cast<TVector *>(Z3D_Alloc(std::uint64_t(o->vertexCount) * sizeof(TVector)));
            if (!o->vertexNormals)
                return Z3D_Damaged(rd, "out of memory");
        }
        for (std::uint32_t i = 0; i < o->faceCount; i++) {
            const TZ3DFace &f = o->faces[i];
            if (!Z3D_Floats(rd, &o->vertexNormals[f.a].x, 3) || !Z3D_Floats(rd, &o->vertexNormals[f.b].x, 3) ||
                !Z3D_Floats(rd, &o->vertexNormals[f.c].x, 3))
                return false;
        }
        return true;
    }
    case Z3D_ChunkTexCoords: {
        if (!Z3D_Fits(rd, o->faceCount, 24, length, 0, "texture coordinates"))
            return false;
        Z3D_FreeBlock(o->texCoords);
        o->texCoords = static_cast<float *>(Z3D_Alloc(std::uint64_t(o->faceCount) * 24));
        if (!o->texCoords)
            return Z3D_Damaged(rd, "out of memory");
        for (std::uint32_t i = 0; i < o->faceCount; i++) {
            float *st = o->texCoords + i * 6;
            if (!Z3D_Floats(rd, st, 6))
                return false;
            const TTexture *t = o->faces[i].texture;
            if (!t)
                continue;
            // Stored as texel (row, column) pairs: row = (1 - t) height, column = s width.
            for (int k = 0; k < 3; k++) {
                float s = st[k * 2], tt = 1.0f - st[k * 2 + 1];
                st[k * 2] = tt * static_cast<float>(t->height);
                st[k * 2 + 1] = s * static_cast<float>(t->width);
            }
        }
        o->cornerCount = static_cast<std::int32_t>(o->faceCount * 3);
        return true;
    }
    case Z3D_ChunkColour:
        return Z3D_U32(rd, &o->colour);
    case Z3D_ChunkPosition:
        return Z3D_Floats(rd, &o->position.x, 3);
    case Z3D_ChunkRotation:
        return Z3D_Floats(rd, &o->rotation.w, 4);
    case Z3D_ChunkScale:
        return Z3D_Floats(rd, &o->scale.x, 3);
    case Z3D_ChunkMatrix:
        return Z3D_Floats(rd, MATRIX_Data(&o->matrix), 12);
    case Z3D_ChunkPivot:
        return Z3D_Floats(rd, MATRIX_Data(&o->pivot), 12);
    case Z3D_ChunkKeys:
        return Z3D_ReadKeys(rd, &o->keys);
    case Z3D_ChunkParent:
        if (!Z3D_String(rd, o->parentName, Z3D_NameSize, "parent name") || !Z3D_U16(rd, &o->parentKind))
            return false;
        LOG_Message("Parent: %s", o->parentName);
        return true;
    case Z3D_ChunkPositionTrack:
    case Z3D_ChunkRotationTrack:
    case Z3D_ChunkScaleTrack: {
        TSpline *&slot = id == Z3D_ChunkPositionTrack ? o->positionTrack
                         : id == Z3D_ChunkRotationTrack ? o->rotationTrack : o->scaleTrack;
        Z3D_FreeTrack(slot);
        slot = Z3D_ReadTrack(rd, length, id == Z3D_ChunkRotationTrack ? 2 : 0);
        return slot != nullptr;
    }
    case Z3D_ChunkSampled:
        return Z3D_ReadSampled(rd, o, length);
    default:
        return Z3D_Skip(rd, length);
    }
}

// Reads sub-chunks until the end of the file or a header with a low byte of 0, which is left for
// the enclosing level. handle returns false on a refused file.
template <typename Handler>
static bool Z3D_Block(TZ3DReader *rd, Handler handle)
{
    while (!rd->damaged && Z3D_Left(rd) >= 6) {
        std::uint16_t id;
        std::uint32_t length;
        if (!Z3D_ReadHeader(rd, &id, &length))
            return false;
        if ((id & 0xFF) == 0) {
            Z3D_Back(rd, 6);
            return true;
        }
        if (!handle(id, length))
            return rd->damaged ? false : Z3D_Damaged(rd, "chunk 0x%04X cannot be read", id);
    }
    return !rd->damaged;
}

// Grows a record array by one zeroed record.
template <typename T>
static T *Z3D_Grow(TZ3DReader *rd, T *&array, std::uint16_t &count, const char *what)
{
    if (count == 0xFFFF) {
        Z3D_Damaged(rd, "more than 65535 %s", what);
        return nullptr;
    }
    auto *grown = static_cast<T *>(Z3D_Alloc(std::uint64_t(count + 1) * sizeof(T)));
    if (!grown) {
        Z3D_Damaged(rd, "out of memory");
        return nullptr;
    }
    if (array) {
        std::memcpy(static_cast<void *>(grown), array, std::uint64_t(count) * sizeof(T));
        Z3D_FreeBlock(array);
    }
    array = grown;
    // Counted at once, so that a refused file releases this record too.
    return &array[count++];
}

static bool Z3D_ReadObject(TZ3DReader *rd)
{
    TZ3DScene *scene = rd->scene;
    TZ3DObject *o = Z3D_Grow(rd, scene->objects, scene->objectCount, "objects");
    if (!o)
        return false;
    LIST_Init(&o->children);
    LIST_Init(&o->keys);
    o->parent = -1;
    if (!Z3D_String(rd, o->name, Z3D_NameSize, "object name"))
        return false;
    LOG_Begin("Object: %s", o->name);
    std::uint16_t index = static_cast<std::uint16_t>(scene->objectCount - 1);
    bool ok = Z3D_Block(rd, [&](std::uint16_t id, std::uint32_t length) {
        return Z3D_ObjectChunk(rd, &scene->objects[index], id, length);
    });
    if (!ok)
        return false;
    o = &scene->objects[index];
    if (!Z3D_FacesValid(rd, o))
        return false;
    // Face planes are computed from the vertices when the file carries no face normals.
    if (!o->facePlanes && o->faceCount && !Z3D_ComputePlanes(o))
        return Z3D_Damaged(rd, "out of memory");
    if (!Z3D_ComputeFaceBlocks(o))
        return Z3D_Damaged(rd, "out of memory");
    if (o->positionTrack || o->rotationTrack || o->scaleTrack || o->sampled) {
        o->flags |= Z3D_Animated;
        LOG_Message("Animated: yes");
    } else {
        LOG_Message("Animated: no");
    }
    if (o->sampled)
        o->flags |= Z3D_Sampled;
    LOG_End();
    return true;
}

static bool Z3D_ReadTarget(TZ3DReader *rd, std::uint16_t index)
{
    TZ3DCamera *c = &rd->scene->cameras[index];
    if (!Z3D_String(rd, c->targetName, Z3D_NameSize, "target name"))
        return false;
    LOG_Begin("Target: %s", c->targetName);
    bool ok = Z3D_Block(rd, [&](std::uint16_t id, std::uint32_t length) {
        switch (id) {
        case Z3D_ChunkPositionTrack:
            Z3D_FreeTrack(c->targetTrack);
            c->targetTrack = Z3D_ReadTrack(rd, length, 0);
            return c->targetTrack != nullptr;
        case Z3D_ChunkPoint:
            return Z3D_Floats(rd, &c->targetPosition.x, 3);
        default:
            return Z3D_Skip(rd, length);
        }
    });
    if (!ok)
        return false;
    if (c->targetTrack)
        c->targetFlags |= 1;
    LOG_Message("Animated: %s", c->targetTrack ? "yes" : "no");
    LOG_End();
    return true;
}

static bool Z3D_ReadCamera(TZ3DReader *rd)
{
    TZ3DScene *scene = rd->scene;
    TZ3DCamera *c = Z3D_Grow(rd, scene->cameras, scene->cameraCount, "cameras");
    if (!c)
        return false;
    std::uint16_t index = static_cast<std::uint16_t>(scene->cameraCount - 1);
    if (!Z3D_String(rd, c->name, Z3D_NameSize, "camera name"))
        return false;
    LOG_Begin("Camera: %s", c->name);
    bool ok = Z3D_Block(rd, [&](std::uint16_t id, std::uint32_t length) {
        TZ3DCamera *cam = &scene->cameras[index];
        switch (id) {
        case Z3D_ChunkTarget:
            return Z3D_ReadTarget(rd, index);
        case Z3D_ChunkPositionTrack:
            Z3D_FreeTrack(cam->positionTrack);
            cam->positionTrack = Z3D_ReadTrack(rd, length, 0);
            return cam->positionTrack != nullptr;
        case Z3D_ChunkPoint:
            return Z3D_Floats(rd, &cam->position.x, 3);
        case Z3D_ChunkRollTrack:
            Z3D_FreeTrack(cam->rollTrack);
            cam->rollTrack = Z3D_ReadTrack(rd, length, 1);
            return cam->rollTrack != nullptr;
        case Z3D_ChunkRoll:
            return Z3D_Floats(rd, &cam->roll, 1);
        default:
            return Z3D_Skip(rd, length);
        }
    });
    if (!ok)
        return false;
    c = &scene->cameras[index];
    if (c->positionTrack || c->rollTrack)
        c->cameraFlags |= 1;
    LOG_Message("Animated: %s", c->cameraFlags & 1 ? "yes" : "no");
    LOG_End();
    return true;
}

static bool Z3D_ReadLight(TZ3DReader *rd)
{
    TZ3DScene *scene = rd->scene;
    TZ3DLight *l = Z3D_Grow(rd, scene->lights, scene->lightCount, "lights");
    if (!l)
        return false;
    LIST_Init(&l->keys);
    std::uint16_t index = static_cast<std::uint16_t>(scene->lightCount - 1);
    if (!Z3D_String(rd, l->name, Z3D_NameSize, "light name"))
        return false;
    LOG_Begin("Light: %s", l->name);
    bool ok = Z3D_Block(rd, [&](std::uint16_t id, std::uint32_t length) {
        TZ3DLight *light = &scene->lights[index];
        switch (id) {
        case Z3D_ChunkColour:
            return Z3D_U32(rd, &light->colour);
        case Z3D_ChunkKeys:
            return Z3D_ReadKeys(rd, &light->keys);
        case Z3D_ChunkPositionTrack:
            Z3D_FreeTrack(light->positionTrack);
            light->positionTrack = Z3D_ReadTrack(rd, length, 0);
            return light->positionTrack != nullptr;
        case Z3D_ChunkPoint:
            return Z3D_Floats(rd, &light->position.x, 3);
        default:
            return Z3D_Skip(rd, length);
        }
    });
    if (!ok)
        return false;
    l = &scene->lights[index];
    if (l->positionTrack)
        l->flags |= 1;
    LOG_Message("Animated: %s", l->flags & 1 ? "yes" : "no");
    LOG_End();
    return true;
}

static bool Z3D_ReadTiming(TZ3DReader *rd)
{
    TZ3DScene *s = rd->scene;
    if (!Z3D_I32(rd, &s->start) || !Z3D_I32(rd, &s->end) || !Z3D_I32(rd, &s->ticksPerFrame) ||
        !Z3D_I32(rd, &s->framesPerSecond) || !Z3D_I32(rd, &s->frameSampling))
        return false;
    s->frames = s->end == 0x7FFFFFFF ? 0x7FFFFFFF : s->end + 1;
    LOG_Message("Start: %d", s->start);
    LOG_Message("End: %d", s->end);
    LOG_Message("Frames: %d", s->frames);
    LOG_Message("Ticks per frame: %d", s->ticksPerFrame);
    LOG_Message("Frames per second: %d", s->framesPerSecond);
    // A zero divisor shows a total of 0 seconds.
    std::int64_t total = 0;
    if (s->ticksPerFrame != 0 && s->framesPerSecond != 0)
        total = std::int64_t(s->frames) / s->ticksPerFrame / s->framesPerSecond;
    LOG_Message("Total time (in seconds): %d", static_cast<int>(total));
    LOG_Message("Frame sampling (in frames): %d", s->frameSampling);
    return true;
}

static void Z3D_ReleaseTextures(TZ3DScene *scene)
{
    for (std::uint16_t i = 0; i < scene->textureCount; i++) {
        if (scene->textures && scene->textures[i])
            TEXTURE_Delete(scene->textures[i]);
        if (scene->textureNames)
            Z3D_FreeBlock(scene->textureNames[i]);
    }
    Z3D_FreeBlock(scene->textures);
    Z3D_FreeBlock(scene->textureNames);
    scene->textures = nullptr;
    scene->textureNames = nullptr;
    scene->textureCount = 0;
}

static bool Z3D_ReadTextures(TZ3DReader *rd, std::uint32_t length)
{
    TZ3DScene *scene = rd->scene;
    std::uint16_t count;
    if (!Z3D_U16(rd, &count))
        return false;
    if (count == 0)
        return true;
    // Every name takes at least its NUL.
    if (!Z3D_Fits(rd, count, 1, length, 2, "texture names"))
        return false;
    // Faces read so far point into the first table: a second one could not replace it safely.
    if (scene->textures)
        return Z3D_Damaged(rd, "a second texture table");
    scene->textures = static_cast<TTexture **>(Z3D_Alloc(std::uint64_t(count) * sizeof(TTexture *)));
    scene->textureNames = static_cast<char **>(Z3D_Alloc(std::uint64_t(count) * sizeof(char *)));
    if (!scene->textures || !scene->textureNames)
        return Z3D_Damaged(rd, "out of memory");
    scene->textureCount = count;
    const char *dir = scene->textureDir;
    std::size_t dirLength = std::strlen(dir);
    const char *separator = dirLength == 0 || dir[dirLength - 1] == '\\' ? "" : "\\";
    for (std::uint16_t i = 0; i < count; i++) {
        char name[Z3D_TextureNameMax];
        if (!Z3D_String(rd, name, sizeof name, "texture name"))
            return false;
        std::size_t nameLength = std::strlen(name) + 1;
        scene->textureNames[i] = static_cast<char *>(Z3D_Alloc(nameLength));
        if (!scene->textureNames[i])
            return Z3D_Damaged(rd, "out of memory");
        std::memcpy(scene->textureNames[i], name, nameLength);
        char path[Z3D_DirSize + 1 + Z3D_TextureNameMax];
        std::snprintf(path, sizeof path, "%s%s%s", dir, separator, name);
        // Loading the texture moves the archive's shared read position: put it back.
        std::int32_t position = CONCAT_Enabled ? FILE_Tell(rd->file) : 0;
        scene->textures[i] = TEXTURE_Add(path);
        if (CONCAT_Enabled)
            FILE_Seek(rd->file, position, 0);
    }
    return true;
}

// Deepest parent chain the hierarchy evaluation follows (it recurses once per level).
static constexpr std::int32_t Z3D_MaxDepth = 1000;

// Parent indices by name and kind; camera and light parents are recorded but not followed by the
// hierarchy (an index among cameras or lights is no object index). A link that closes a loop, or
// that makes a chain deeper than Z3D_MaxDepth, is cut with a log line.
static bool Z3D_ResolveParents(TZ3DScene *scene)
{
    const std::uint16_t n = scene->objectCount;
    for (std::uint16_t i = 0; i < n; i++) {
        TZ3DObject &o = scene->objects[i];
        o.parent = -1;
        if (o.parentKind == Z3D_ParentObject) {
            std::int32_t p = Z3D_FindObject(scene, o.parentName);
            o.parent = static_cast<std::int16_t>(p >= 0 && p < 0x8000 ? p : -1);
        } else if (o.parentKind == Z3D_ParentCamera || o.parentKind == Z3D_ParentLight) {
            std::int32_t p = o.parentKind == Z3D_ParentCamera ? Z3D_FindCamera(scene, o.parentName)
                                                              : Z3D_FindLight(scene, o.parentName);
            if (p >= 0)
                LOG_Message("Object %s: parent %s is a %s and is not followed", o.name, o.parentName,
                            o.parentKind == Z3D_ParentCamera ? "camera" : "light");
        }
    }
    if (!n)
        return true;
    // depth: -1 not known yet; visit: the object whose walk last passed here; path: that walk.
    auto *depth = static_cast<std::int32_t *>(Z3D_Alloc(std::uint64_t(n) * 4));
    auto *visit = static_cast<std::int32_t *>(Z3D_Alloc(std::uint64_t(n) * 4));
    auto *path = static_cast<std::uint16_t *>(Z3D_Alloc(std::uint64_t(n) * 2));
    bool ok = depth && visit && path;
    for (std::uint16_t i = 0; ok && i < n; i++) {
        depth[i] = -1;
        visit[i] = -1;
    }
    for (std::uint16_t i = 0; ok && i < n; i++) {
        // Walk up to a root or to an object of known depth.
        std::int32_t length = 0, p = i;
        while (p >= 0 && depth[p] < 0) {
            if (visit[p] == i) {
                // The last object of the walk points back into it: cut that link.
                TZ3DObject &last = scene->objects[path[length - 1]];
                LOG_Message("Object %s: parent chain loops, parent %s ignored", last.name, last.parentName);
                last.parent = -1;
                break;
            }
            visit[p] = i;
            path[length++] = static_cast<std::uint16_t>(p);
            p = scene->objects[p].parent;
        }
        // Depths from the top of the walk down.
        for (std::int32_t k = length - 1; k >= 0; k--) {
            TZ3DObject &o = scene->objects[path[k]];
            std::int32_t d = o.parent < 0 ? 0 : depth[o.parent] + 1;
            if (d > Z3D_MaxDepth) {
                LOG_Message("Object %s: parent chain deeper than %d, parent %s ignored", o.name, Z3D_MaxDepth,
                            o.parentName);
                o.parent = -1;
                d = 0;
            }
            depth[path[k]] = d;
        }
    }
    Z3D_FreeBlock(depth);
    Z3D_FreeBlock(visit);
    Z3D_FreeBlock(path);
    return ok;
}

// Children lists in index order; then, in index order of the parents, a parent that is animated
// (by its own tracks or by a parent of lower index) makes its children animated.
static bool Z3D_BuildChildren(TZ3DScene *scene)
{
    for (std::uint16_t j = 0; j < scene->objectCount; j++) {
        std::int16_t p = scene->objects[j].parent;
        if (p >= 0 && !LIST_Append(&scene->objects[p].children, &j, sizeof j))
            return false;
    }
    for (std::uint16_t i = 0; i < scene->objectCount; i++) {
        TZ3DObject &parent = scene->objects[i];
        for (TListNode *n = parent.children.first; n; n = n->next) {
            std::uint16_t j;
            std::memcpy(&j, LIST_Data(n), sizeof j);
            if (parent.flags & Z3D_Animated)
                scene->objects[j].flags |= Z3D_Animated;
        }
        if (parent.children.count)
            parent.flags |= Z3D_HasChildren;
    }
    return true;
}

static bool Z3D_ReadChunks(TZ3DReader *rd)
{
    while (!rd->damaged && Z3D_Left(rd) > 0) {
        if (Z3D_Left(rd) < 6) {
            LOG_Message("%d bytes after the last chunk ignored", static_cast<int>(Z3D_Left(rd)));
            return true;
        }
        std::uint16_t id;
        std::uint32_t length;
        if (!Z3D_ReadHeader(rd, &id, &length))
            return false;
        bool ok;
        switch (id) {
        case Z3D_ChunkTiming: ok = Z3D_ReadTiming(rd); break;
        case Z3D_ChunkObject: ok = Z3D_ReadObject(rd); break;
        case Z3D_ChunkCamera: ok = Z3D_ReadCamera(rd); break;
        case Z3D_ChunkLight: ok = Z3D_ReadLight(rd); break;
        case Z3D_ChunkTextures: ok = Z3D_ReadTextures(rd, length); break;
        default: ok = Z3D_Skip(rd, length); break;
        }
        if (!ok)
            return false;
    }
    return !rd->damaged;
}

bool Z3D_Load(TZ3DScene *scene, const char *path, const char *textureDir)
{
    LOG_Begin("Zelvaron 3D File System");
    if (!scene || !path) {
        LOG_Error("Could not load Z3D file: %s", path ? path : "(null)");
        return false;
    }
    std::memset(scene, 0, sizeof *scene);
    TFileHandle file = nullptr;
    if (!FILE_Open(&file, path, "rb") || !file) {
        LOG_Error("Could not load Z3D file: %s", path);
        return false;
    }
    const char *dir = textureDir ? textureDir : "";
    if (std::strlen(dir) >= Z3D_DirSize)
        LOG_Message("Texture directory longer than %d characters, cut: %s", Z3D_DirSize - 1, dir);
    std::snprintf(scene->textureDir, sizeof scene->textureDir, "%s", dir);
    scene->file = file;
    LOG_Message("Loading Z3D file %s", path);

    TZ3DReader rd{file, FILE_Size(file), 0, false, path, scene};
    FILE_Seek(file, 0, 0);
    char header[Z3D_HeaderMax];
    int length = 0;
    bool terminated = false;
    while (length < Z3D_HeaderMax && rd.pos < rd.size) {
        std::int32_t c = FILE_ReadChar(file);
        rd.pos++;
        if (c < 0)
            break;
        header[length++] = static_cast<char>(c);
        if (c == 0) {
            terminated = true;
            break;
        }
    }
    if (!terminated || std::strcmp(header, Z3D_Header) != 0) {
        LOG_Error("File %s is not an Zelvaron 3D file", path);
        FILE_Close(file);
        scene->file = nullptr;
        return false;
    }
    std::uint8_t version = 0;
    if (rd.pos >= rd.size || (FILE_Read(&version, 1, 1, file), rd.pos++, version != Z3D_Version)) {
        LOG_Error("Wrong Zelvaron 3D file version: %s", path);
        FILE_Close(file);
        scene->file = nullptr;
        return false;
    }
    bool ok = Z3D_ReadChunks(&rd);
    FILE_Close(file);
    scene->file = nullptr;
    if (!ok) {
        Z3D_Free(scene);
        std::memset(scene, 0, sizeof *scene);
        return false;
    }
    if (!Z3D_ResolveParents(scene) || !Z3D_BuildChildren(scene)) {
        LOG_Error("Z3D file %s: out of memory", path);
        Z3D_Free(scene);
        std::memset(scene, 0, sizeof *scene);
        return false;
    }
    LOG_Message("Objects: %d", scene->objectCount);
    LOG_Message("Cameras: %d", scene->cameraCount);
    LOG_Message("Lights: %d", scene->lightCount);
    LOG_Message("Z3D file %s loaded OK!", path);
    LOG_End();
    return true;
}

void Z3D_Free(TZ3DScene *scene)
{
    if (!scene)
        return;
    for (std::uint16_t i = 0; i < scene->objectCount && scene->objects; i++) {
        TZ3DObject &o = scene->objects[i];
        Z3D_FreeBlock(o.vertices);
        Z3D_FreeBlock(o.faces);
        Z3D_FreeBlock(o.facePlanes);
        Z3D_FreeBlock(o.faceBlocks);
        Z3D_FreeBlock(o.vertexNormals);
        Z3D_FreeBlock(o.texCoords);
        Z3D_FreeTrack(o.positionTrack);
        Z3D_FreeTrack(o.rotationTrack);
        Z3D_FreeTrack(o.scaleTrack);
        LIST_Clear(&o.keys);
        LIST_Clear(&o.children);
        Z3D_FreeSampled(o.sampled);
    }
    Z3D_FreeBlock(scene->objects);
    for (std::uint16_t i = 0; i < scene->cameraCount && scene->cameras; i++) {
        TZ3DCamera &c = scene->cameras[i];
        Z3D_FreeTrack(c.positionTrack);
        Z3D_FreeTrack(c.rollTrack);
        Z3D_FreeTrack(c.targetTrack);
    }
    for (std::uint16_t i = 0; i < scene->lightCount && scene->lights; i++) {
        Z3D_FreeTrack(scene->lights[i].positionTrack);
        LIST_Clear(&scene->lights[i].keys);
    }
    Z3D_FreeBlock(scene->lights);
    Z3D_FreeBlock(scene->cameras);
    Z3D_ReleaseTextures(scene);
    scene->objects = nullptr;
    scene->cameras = nullptr;
    scene->lights = nullptr;
    scene->objectCount = scene->cameraCount = scene->lightCount = scene->textureCount = 0;
    LOG_Message("Freeing Z3D scene!");
}

// ---- Lookups ----

TZ3DObject *Z3D_GetObject(TZ3DScene *scene, std::uint16_t index)
{
    if (!scene || index >= scene->objectCount) {
        LOG_Error("Could not get object %d", index);
        return nullptr;
    }
    return &scene->objects[index];
}

TZ3DObject *Z3D_BakeObject(TZ3DScene *scene, std::uint16_t index)
{
    TZ3DObject *o = Z3D_GetObject(scene, index);
    if (!o)
        return nullptr;
    for (std::int32_t i = 0; i < o->vertexCount; i++) {
        TVector v = o->vertices[i];
        VIEW3D_TransformPoint(&o->vertices[i], &v, &o->matrix);
    }
    if (o->faceCount)
        Z3D_ComputePlanes(o);
    SPHERE_FromVertices(&o->sphere, o->vertices, o->vertexCount);
    Z3D_ComputeFaceBlocks(o);   // without memory the object has none and draws every face
    return o;
}

std::uint32_t Z3D_GetObjectColor(const TZ3DScene *scene, std::uint16_t index)
{
    if (!scene || index >= scene->objectCount) {
        LOG_Error("Could not get object color. Object: %d", index);
        return 0;
    }
    return scene->objects[index].colour;
}

std::uint32_t Z3D_GetLightColor(const TZ3DScene *scene, std::uint16_t index)
{
    if (!scene || index >= scene->lightCount) {
        LOG_Error("Could not get light color. Light: %d", index);
        return 0;
    }
    return scene->lights[index].colour;
}

// The value of key in a "key=value" list (ignoring case), cut into buffer; def when absent.
// Entries without "=" are skipped.
static const char *Z3D_LookUp(const TList *keys, const char *key, const char *def, char *buffer)
{
    std::size_t keyLength = key ? std::strlen(key) : 0;
    for (TListNode *n = keys->first; n && key; n = n->next) {
        const char *entry = static_cast<const char *>(LIST_Data(n));
        const char *eq = std::strchr(entry, '=');
        if (!eq)
            continue;
        if (static_cast<std::size_t>(eq - entry) == keyLength && !OS_CompareNoCaseN(entry, key, keyLength)) {
            std::snprintf(buffer, 128, "%s", eq + 1);
            return buffer;
        }
    }
    return def;
}

static bool Z3D_Flag(const char *value, std::uint8_t def)
{
    char text[8];
    std::snprintf(text, sizeof text, "%u", def);
    return std::strtol(value ? value : text, nullptr, 10) != 0;
}

const char *Z3D_GetObjectIniValue(const TZ3DScene *scene, std::uint16_t index, const char *key, const char *def)
{
    static char buffer[128];
    if (!scene || index >= scene->objectCount) {
        LOG_Error("Could not get object ini value. Object: %d   String: %s", index, key ? key : "");
        return nullptr;
    }
    return Z3D_LookUp(&scene->objects[index].keys, key, def, buffer);
}

bool Z3D_GetObjectIniFlag(const TZ3DScene *scene, std::uint16_t index, const char *key, std::uint8_t def)
{
    char text[8];
    std::snprintf(text, sizeof text, "%u", def);
    const char *value = Z3D_GetObjectIniValue(scene, index, key, text);
    return value && Z3D_Flag(value, def);
}

const char *Z3D_GetLightIniValue(const TZ3DScene *scene, std::uint16_t index, const char *key, const char *def)
{
    static char buffer[128];
    if (!scene || index >= scene->lightCount) {
        LOG_Error("Could not get light ini value. Light: %d   String: %s", index, key ? key : "");
        return nullptr;
    }
    return Z3D_LookUp(&scene->lights[index].keys, key, def, buffer);
}

bool Z3D_GetLightIniFlag(const TZ3DScene *scene, std::uint16_t index, const char *key, std::uint8_t def)
{
    char text[8];
    std::snprintf(text, sizeof text, "%u", def);
    const char *value = Z3D_GetLightIniValue(scene, index, key, text);
    return value && Z3D_Flag(value, def);
}

std::int32_t Z3D_FindObject(const TZ3DScene *scene, const char *name)
{
    for (std::uint16_t i = 0; scene && name && i < scene->objectCount; i++)
        if (!OS_CompareNoCase(scene->objects[i].name, name))
            return i;
    return -1;
}

std::int32_t Z3D_FindCamera(const TZ3DScene *scene, const char *name)
{
    for (std::uint16_t i = 0; scene && name && i < scene->cameraCount; i++)
        if (!OS_CompareNoCase(scene->cameras[i].name, name))
            return i;
    return -1;
}

std::int32_t Z3D_FindLight(const TZ3DScene *scene, const char *name)
{
    for (std::uint16_t i = 0; scene && name && i < scene->lightCount; i++)
        if (!OS_CompareNoCase(scene->lights[i].name, name))
            return i;
    return -1;
}

std::int32_t Z3D_GetObjectCount(const TZ3DScene *scene) { return scene ? scene->objectCount : 0; }
std::int32_t Z3D_GetCameraCount(const TZ3DScene *scene) { return scene ? scene->cameraCount : 0; }
std::int32_t Z3D_GetLightCount(const TZ3DScene *scene) { return scene ? scene->lightCount : 0; }
std::int32_t Z3D_GetFrameCount(const TZ3DScene *scene) { return scene ? scene->frames : 0; }
