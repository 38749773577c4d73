// Z3D scenes: the in-memory records of a scene (objects with meshes, cameras with targets, lights,
// textures and their tracks), the loader of the binary .z3d file, its release, the lookups the
// effects use (objects, lights, colours, per-object ini keys) and the animation queries (object,
// light and camera values at a frame, through the parent hierarchy with a per-object cache).
// Demo thread; the cache makes the queries unsafe from two threads on one scene.
#pragma once
#include "base/math3d.h"
#include "engine/spline.h"
#include "base/list.h"

#include <cstdint>

struct TTexture;

constexpr int Z3D_NameSize = 32;        // name fields hold 31 characters and the NUL
constexpr int Z3D_DirSize = 128;
constexpr const char *Z3D_Header = "Zelvaron 3D file format by Vemko/Zelvaron";
constexpr int Z3D_Version = 2;

// Chunk ids of the file.
enum : std::uint16_t {
    Z3D_ChunkTiming = 0x1000,
    Z3D_ChunkObject = 0x2000,
    Z3D_ChunkVertices = 0x2001,
    Z3D_ChunkFaces = 0x2002,
    Z3D_ChunkFaceNormals = 0x2003,
    Z3D_ChunkVertexNormals = 0x2004,
    Z3D_ChunkTexCoords = 0x2005,
    Z3D_ChunkColour = 0x2006,
    Z3D_ChunkPosition = 0x2007,
    Z3D_ChunkRotation = 0x2008,
    Z3D_ChunkScale = 0x2009,
    Z3D_ChunkMatrix = 0x2010,
    Z3D_ChunkPivot = 0x2011,
    Z3D_ChunkKeys = 0x2012,
    Z3D_ChunkParent = 0x2013,
    Z3D_ChunkCamera = 0x3000,
    Z3D_ChunkTarget = 0x3001,
    Z3D_ChunkLight = 0x4000,
    Z3D_ChunkTextures = 0x5000,
    Z3D_ChunkPositionTrack = 0x9001,    // objects, cameras, targets, lights
    Z3D_ChunkPoint = 0x9002,            // camera, target and light position
    Z3D_ChunkRotationTrack = 0x9010,
    Z3D_ChunkScaleTrack = 0x9020,
    Z3D_ChunkRollTrack = 0x9030,
    Z3D_ChunkRoll = 0x9031,
    Z3D_ChunkSampled = 0x9040,
};

constexpr std::uint16_t Z3D_NoTexture = 0xFFFF;

// Parent kinds.
enum : std::uint16_t { Z3D_ParentNone = 0, Z3D_ParentObject = 1, Z3D_ParentCamera = 2, Z3D_ParentLight = 4 };

// Object flags.
constexpr std::uint32_t Z3D_Animated = 1u << 0;
constexpr std::uint32_t Z3D_Sampled = 1u << 1;
constexpr std::uint32_t Z3D_Textured = 1u << 2;
constexpr std::uint32_t Z3D_HasChildren = 1u << 5;

struct TZ3DFace {
    std::uint16_t a, b, c;   // vertex indices
    // The texture for textured modes (the loader stores it, or null), or a 0x00RRGGBB colour that
    // the application writes for the flat modes (write the whole word through `colour`).
    union {
        TTexture *texture;
        std::uintptr_t colour;
    };
};

// Samples of the sampled transform; sample i lies at time i * frame sampling.
struct TZ3DSampledTrack {
    float *positions;    // x, y, z, time
    float *rotations;    // w, x, y, z, time
    float *scales;       // x, y, z, time
    std::int32_t count;
    std::int32_t sceneFrames;
};

// A run of Z3D_FaceBlockSize faces of an object (the last run may be shorter): the box of the
// corners its faces use (object space; NaN in lo[0] when a corner is not finite) and the range of
// vertices they use. The face loop leaves out a run that lies wholly beyond a clip plane.
constexpr std::uint32_t Z3D_FaceBlockSize = 32;
struct TZ3DFaceBlock {
    float lo[3], hi[3];
    std::uint32_t firstVertex, endVertex;   // endVertex <= firstVertex: no face with valid corners
};

struct TZ3DObject {
    char name[Z3D_NameSize];
    char parentName[Z3D_NameSize];
    std::uint16_t parentKind;
    std::int16_t parent;             // resolved index, -1 for none
    TList children;                  // uint16 indices of the objects whose parent is this one
    std::uint32_t flags;             // Z3D_Animated, Z3D_Sampled, Z3D_Textured, Z3D_HasChildren
    std::uint32_t colour;            // 0x00RRGGBB
    std::int32_t vertexCount;
    std::uint32_t faceCount;
    std::int32_t cornerCount;        // faceCount * 3 once texture coordinates were read
    TVector *vertices;
    TZ3DFace *faces;
    TPlane *facePlanes;              // one per face (from the vertices when the file has no face normals)
    TVector *vertexNormals;          // one per vertex; null when the file has none
    float *texCoords;                // 6 per face: row0, col0, row1, col1, row2, col2 in texels when
                                     // textured, as read otherwise; null when the file has none
    TList keys;                      // "key=value" strings with their NUL
    TSpline *positionTrack, *rotationTrack, *scaleTrack;
    TMatrix matrix;                  // static object matrix
    TMatrix pivot;                   // applied after the animated transform
    float cachedFrame;               // frame of worldMatrix
    TMatrix worldMatrix;
    TVector position;                // static position, rotation, scale
    TQuaternion rotation;
    TVector scale;
    TZ3DSampledTrack *sampled;
    TSphere sphere;
    std::uint32_t *cornerColours;    // 3 per face for smooth shading; filled by the application
    // Made by Z3D_ComputeFaceBlocks from the vertices and faces; made again whenever either changes
    // (null, as in an object built by hand, draws every face through its own tests).
    TZ3DFaceBlock *faceBlocks;
    std::uint32_t faceBlockCount;
};

struct TZ3DLight {
    char name[Z3D_NameSize];
    std::uint32_t flags;             // bit 0 animated
    std::uint32_t colour;
    TVector position;
    TSpline *positionTrack;
    TList keys;
};

struct TZ3DCamera {
    char name[Z3D_NameSize];
    TVector position;
    float roll;                      // radians
    TSpline *positionTrack;
    TSpline *rollTrack;
    char targetName[Z3D_NameSize];
    TVector targetPosition;
    TSpline *targetTrack;
    std::uint32_t cameraFlags;       // bit 0: position or roll track present
    std::uint32_t targetFlags;       // bit 0: target track present
};

struct TZ3DScene {
    TZ3DObject *objects;
    TZ3DCamera *cameras;
    TZ3DLight *lights;
    TTexture **textures;             // null entry for a texture that failed to load
    char **textureNames;             // the names as the file gives them (textureCount entries)
    std::uint16_t objectCount, cameraCount, lightCount, textureCount;
    char textureDir[Z3D_DirSize];
    std::int32_t frameSampling;
    std::int32_t start, end;
    std::int32_t frames;             // end + 1
    std::int32_t ticksPerFrame, framesPerSecond;
    void *file;                      // open only while loading
};

// ---- Loading and release ----
// The scene must be zero or freed. False (after an error line) leaves the scene empty.
bool Z3D_Load(TZ3DScene *scene, const char *path, const char *textureDir);
void Z3D_Free(TZ3DScene *scene);

// ---- Lookups ----
TZ3DObject *Z3D_GetObject(TZ3DScene *scene, std::uint16_t index);
// Moves the object's vertices into the space of its static matrix, with planes and sphere.
TZ3DObject *Z3D_BakeObject(TZ3DScene *scene, std::uint16_t index);
// (Re)makes the object's face blocks from its vertices and faces; false (no blocks) without memory.
bool Z3D_ComputeFaceBlocks(TZ3DObject *object);
std::uint32_t Z3D_GetObjectColor(const TZ3DScene *scene, std::uint16_t index);
// The value of key (ignoring case) in a static 128-byte buffer, def when absent, null for a bad index.
const char *Z3D_GetObjectIniValue(const TZ3DScene *scene, std::uint16_t index, const char *key, const char *def);
bool Z3D_GetObjectIniFlag(const TZ3DScene *scene, std::uint16_t index, const char *key, std::uint8_t def);
const char *Z3D_GetLightIniValue(const TZ3DScene *scene, std::uint16_t index, const char *key, const char *def);
bool Z3D_GetLightIniFlag(const TZ3DScene *scene, std::uint16_t index, const char *key, std::uint8_t def);
std::uint32_t Z3D_GetLightColor(const TZ3DScene *scene, std::uint16_t index);
// Index of the first record named name (ignoring case), or -1.
std::int32_t Z3D_FindObject(const TZ3DScene *scene, const char *name);
std::int32_t Z3D_FindCamera(const TZ3DScene *scene, const char *name);
std::int32_t Z3D_FindLight(const TZ3DScene *scene, const char *name);
std::int32_t Z3D_GetObjectCount(const TZ3DScene *scene);
std::int32_t Z3D_GetCameraCount(const TZ3DScene *scene);
std::int32_t Z3D_GetLightCount(const TZ3DScene *scene);
std::int32_t Z3D_GetFrameCount(const TZ3DScene *scene);

// ---- Animation (frame <= 0: the static pose; flags: the SPLINE_Wrap bits) ----
void Z3D_GetObjectMatrix(TZ3DScene *scene, TMatrix *out, std::uint16_t index, float frame, std::uint32_t flags);
void Z3D_GetWorldMatrix(TZ3DScene *scene, TMatrix *out, std::uint16_t index, float frame, std::uint32_t flags);
void Z3D_GetSampledMatrix(TZ3DScene *scene, TMatrix *out, std::uint16_t index, float frame);
void Z3D_GetLightPosition(TZ3DScene *scene, TVector *out, std::uint16_t index, float frame, std::uint32_t flags);
void Z3D_GetCameraMatrix(TZ3DScene *scene, TMatrix *out, std::uint16_t index, float frame, std::uint32_t flags);
