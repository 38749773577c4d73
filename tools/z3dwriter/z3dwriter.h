// Z3D writer: builds .z3d scene files byte for byte, for the content generators, the ombrine tool's
// tests and the fuzz corpus. The engine never links it. Plain structs: fill a TZ3DWScene, then
// Z3DW_Build (bytes) or Z3DW_Save (file). Every chunk is written only when its field is set
// (std::optional engaged, or a non-empty vector where noted), in this order:
//
//   header text + NUL, version byte
//   0x1000 timing          scene.timing
//   0x5000 textures        scene.textures (written when non-empty, or when writeEmptyTextures)
//   0x2000 object blocks   scene.objects, each: name, then 0x2001 vertices, 0x2002 faces,
//                          0x2003 face normals, 0x2004 vertex normals, 0x2005 texture coordinates,
//                          0x2006 colour, 0x2007 position, 0x2008 rotation, 0x2009 scale,
//                          0x2010 matrix, 0x2011 pivot, 0x2012 keys, 0x2013 parent,
//                          0x9001 position track, 0x9010 rotation track, 0x9020 scale track,
//                          0x9040 sampled transform, then `extra` raw sub-chunks
//   0x3000 camera blocks   name, 0x9002 position, 0x9031 roll, 0x9001 position track,
//                          0x9030 roll track, `extra`, then 0x3001 target block last (name,
//                          0x9002 target position, 0x9001 target track)
//   0x4000 light blocks    name, 0x2006 colour, 0x2012 keys, 0x9002 position, 0x9001 track, `extra`
//   scene.extra            raw top-level chunks at the end
//
// All numbers little-endian, floats IEEE single. Block chunks carry a length (the bytes of the name
// and sub-chunks), which the engine's reader uses only to skip what it does not know. The scene's
// timing must come before any track in the file (it does: it is written first). Rotation keys hold
// the angle (radians) and axis relative to the previous key, as the format stores them.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TZ3DWVec {
    float x = 0, y = 0, z = 0;
};

// The five shape parameters every key carries.
struct TZ3DWShape {
    float tension = 0, continuity = 0, bias = 0, easeOut = 0, easeIn = 0;
};

struct TZ3DWVectorKey {      // 36 bytes in the file
    std::int32_t frame = 0;
    TZ3DWShape shape;
    TZ3DWVec value;
};

struct TZ3DWRealKey {        // 28 bytes
    std::int32_t frame = 0;
    TZ3DWShape shape;
    float value = 0;
};

struct TZ3DWRotationKey {    // 40 bytes; rotation relative to the previous key
    std::int32_t frame = 0;
    TZ3DWShape shape;
    float angle = 0;         // radians
    TZ3DWVec axis{0, 0, 1};
};

// One sample of the sampled transform (sample i is at frame i * frame sampling).
struct TZ3DWSample {
    TZ3DWVec position;
    float rotation[4] = {1, 0, 0, 0};   // w, x, y, z
    TZ3DWVec scale{1, 1, 1};
};

struct TZ3DWFace {
    std::uint16_t a = 0, b = 0, c = 0;
    std::uint16_t texture = 0xFFFF;     // index into scene.textures, 0xFFFF = none
};

// A raw chunk: id and content bytes (the header with the length is added).
struct TZ3DWChunk {
    std::uint16_t id = 0;
    std::vector<std::uint8_t> bytes;
};

struct TZ3DWTiming {
    std::int32_t start = 0, end = 99;           // frames = end + 1
    std::int32_t ticksPerFrame = 160, framesPerSecond = 30;
    std::int32_t frameSampling = 1;
};

struct TZ3DWParent {
    std::string name;
    std::uint16_t kind = 1;                     // 1 object, 2 camera, 4 light
};

using TZ3DWMatrix = std::array<float, 12>;      // row-major 3 x 4, m0..m11

struct TZ3DWObject {
    std::string name;
    std::optional<std::vector<TZ3DWVec>> vertices;
    std::optional<std::vector<TZ3DWFace>> faces;
    // Face normals (one per face). Set computeFaceNormals to write normals computed from the
    // vertices instead (the reader discards them, but real files carry them).
    std::optional<std::vector<TZ3DWVec>> faceNormals;
    bool computeFaceNormals = false;
    // Vertex normals: three per face (corners a, b, c).
    std::optional<std::vector<std::array<TZ3DWVec, 3>>> vertexNormals;
    // Texture coordinates: s0, t0, s1, t1, s2, t2 per face (corners a, b, c).
    std::optional<std::vector<std::array<float, 6>>> texCoords;
    std::optional<std::uint32_t> colour;        // 0x00RRGGBB
    std::optional<TZ3DWVec> position;
    std::optional<std::array<float, 4>> rotation;  // w, x, y, z
    std::optional<TZ3DWVec> scale;
    std::optional<TZ3DWMatrix> matrix;
    std::optional<TZ3DWMatrix> pivot;
    std::optional<std::vector<std::string>> keys;  // "key=value" entries
    std::optional<TZ3DWParent> parent;
    std::optional<std::vector<TZ3DWVectorKey>> positionTrack;
    std::optional<std::vector<TZ3DWRotationKey>> rotationTrack;
    std::optional<std::vector<TZ3DWVectorKey>> scaleTrack;
    std::optional<std::vector<TZ3DWSample>> sampled;
    std::vector<TZ3DWChunk> extra;              // raw sub-chunks written last
};

struct TZ3DWTarget {
    std::string name;
    std::optional<TZ3DWVec> position;
    std::optional<std::vector<TZ3DWVectorKey>> track;
};

struct TZ3DWCamera {
    std::string name;
    std::optional<TZ3DWVec> position;
    std::optional<float> roll;                  // radians
    std::optional<std::vector<TZ3DWVectorKey>> positionTrack;
    std::optional<std::vector<TZ3DWRealKey>> rollTrack;
    std::vector<TZ3DWChunk> extra;              // raw sub-chunks before the target
    std::optional<TZ3DWTarget> target;          // always the last sub-chunk
};

struct TZ3DWLight {
    std::string name;
    std::optional<std::uint32_t> colour;
    std::optional<std::vector<std::string>> keys;
    std::optional<TZ3DWVec> position;
    std::optional<std::vector<TZ3DWVectorKey>> positionTrack;
    std::vector<TZ3DWChunk> extra;
};

struct TZ3DWScene {
    std::string header = "Zelvaron 3D file format by Vemko/Zelvaron";
    std::uint8_t version = 2;
    std::optional<TZ3DWTiming> timing = TZ3DWTiming{};
    std::vector<std::string> textures;          // file names, relative to the texture directory
    bool writeEmptyTextures = false;            // write a 0x5000 chunk with count 0
    std::vector<TZ3DWObject> objects;
    std::vector<TZ3DWCamera> cameras;
    std::vector<TZ3DWLight> lights;
    std::vector<TZ3DWChunk> extra;              // raw top-level chunks written last
};

// The file's bytes.
std::vector<std::uint8_t> Z3DW_Build(const TZ3DWScene &scene);
// Writes the file; false with a message on stderr when it cannot be written.
bool Z3DW_Save(const TZ3DWScene &scene, const std::string &path);

// Helpers for building content and damaged files.
// An object with the static transform every real object needs set: identity matrix and pivot,
// position 0, rotation (1, 0, 0, 0), scale 1. (The reader zero-fills what a file leaves out, so an
// object without matrix or scale chunks collapses to a point.)
TZ3DWObject Z3DW_Object(const std::string &name);
// Rotation key turning by `degrees` about a unit axis (the relative form the file stores).
TZ3DWRotationKey Z3DW_RotationKey(std::int32_t frame, float degrees, TZ3DWVec axis);
// A vector key with zero shape parameters.
TZ3DWVectorKey Z3DW_VectorKey(std::int32_t frame, float x, float y, float z);
// Identity matrix.
TZ3DWMatrix Z3DW_Identity();
// Appends little-endian values to a raw chunk's bytes.
void Z3DW_PutU16(std::vector<std::uint8_t> &out, std::uint16_t v);
void Z3DW_PutU32(std::vector<std::uint8_t> &out, std::uint32_t v);
void Z3DW_PutFloat(std::vector<std::uint8_t> &out, float v);
void Z3DW_PutString(std::vector<std::uint8_t> &out, const std::string &s);  // with its NUL
