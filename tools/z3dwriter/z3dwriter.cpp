// Z3D writer: serialises a TZ3DWScene chunk by chunk. Chunk ids are spelt out here on their own (not
// taken from the engine) so that the engine's reader is checked against an independent writer.
#include "z3dwriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using Bytes = std::vector<std::uint8_t>;

// Turns a scene into bytes from the inside out: the content of each chunk is gathered in a buffer
// of its own, and PutChunk then appends it to the enclosing buffer behind its id and length.
// Z3DW_Save calls Z3DW_Build, which calls the block functions for objects, cameras and lights, and
// these use the track and list helpers, down to the Put functions that append single values.
// Working this way means a length is known before it is written, so nothing has to be patched
// afterwards. The functions at the end only prefill structs for callers.
void Z3DW_PutU16(Bytes &out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Z3DW_PutU32(Bytes &out, std::uint32_t v)
{
    // Shifting, rather than copying memory, gives the same order on every host: 0x003080C0 becomes
    // C0 80 30 00.
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Z3DW_PutFloat(Bytes &out, float v)
{
    std::uint32_t u;
    // Copies the bit pattern, since a cast would convert the value instead: 1.0f is 0x3F800000 and
    // is written as 00 00 80 3F.
    std::memcpy(&u, &v, 4);
    Z3DW_PutU32(out, u);
}

void Z3DW_PutString(Bytes &out, const std::string &s)
{
    // An empty string still takes one byte. A NUL inside s is copied too and would end the string
    // early for a reader that stops at the first one.
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}

static void PutI32(Bytes &out, std::int32_t v) { Z3DW_PutU32(out, static_cast<std::uint32_t>(v)); }

static void PutVec(Bytes &out, const TZ3DWVec &v)
{
    Z3DW_PutFloat(out, v.x);
    Z3DW_PutFloat(out, v.y);
    Z3DW_PutFloat(out, v.z);
}

// Appends a chunk: id, length of content, content.
static void PutChunk(Bytes &out, std::uint16_t id, const Bytes &content)
{
    Z3DW_PutU16(out, id);
    // The length leaves out the 6 bytes of id and length: a single vector has length 12 and takes
    // 18 bytes.
    Z3DW_PutU32(out, static_cast<std::uint32_t>(content.size()));
    out.insert(out.end(), content.begin(), content.end());
}

// The 24 bytes that open every kind of key; the caller must append the value straight after them.
static void PutShape(Bytes &out, std::int32_t frame, const TZ3DWShape &s)
{
    PutI32(out, frame);
    Z3DW_PutFloat(out, s.tension);
    Z3DW_PutFloat(out, s.continuity);
    Z3DW_PutFloat(out, s.bias);
    Z3DW_PutFloat(out, s.easeOut);
    Z3DW_PutFloat(out, s.easeIn);
}

// A 4-byte count, then the keys in the order given, with no sorting by frame. Two keys make 4 + 2
// * 36 = 76 bytes, and an empty list still writes its count of 0.
static Bytes VectorTrack(const std::vector<TZ3DWVectorKey> &keys)
{
    Bytes b;
    Z3DW_PutU32(b, static_cast<std::uint32_t>(keys.size()));
    for (const auto &k : keys) {
        PutShape(b, k.frame, k.shape);
        PutVec(b, k.value);
    }
    return b;
}

static Bytes RealTrack(const std::vector<TZ3DWRealKey> &keys)
{
    Bytes b;
    Z3DW_PutU32(b, static_cast<std::uint32_t>(keys.size()));
    for (const auto &k : keys) {
        PutShape(b, k.frame, k.shape);
        Z3DW_PutFloat(b, k.value);
    }
    return b;
}

// The angle goes before the axis. Since a key turns on from the one before it, dropping or
// reordering keys changes the orientation at all later ones.
static Bytes RotationTrack(const std::vector<TZ3DWRotationKey> &keys)
{
    Bytes b;
    Z3DW_PutU32(b, static_cast<std::uint32_t>(keys.size()));
    for (const auto &k : keys) {
        PutShape(b, k.frame, k.shape);
        Z3DW_PutFloat(b, k.angle);
        PutVec(b, k.axis);
    }
    return b;
}

static Bytes KeyList(const std::vector<std::string> &keys)
{
    Bytes b;
    for (const auto &k : keys)
        Z3DW_PutString(b, k);
    // An empty string closes the list, as no count is written, so an empty entry would look like
    // the end. "mode=gouraud" and "cull=1" take 13 + 7 + 1 = 21 bytes.
    b.push_back(0);
    return b;
}

static Bytes Matrix(const TZ3DWMatrix &m)
{
    Bytes b;
    for (float f : m)
        Z3DW_PutFloat(b, f);
    return b;
}

// Ids are not checked against those written from named fields, so a known id here adds a second
// chunk of that kind.
static void PutExtra(Bytes &out, const std::vector<TZ3DWChunk> &extra)
{
    for (const auto &c : extra)
        PutChunk(out, c.id, c.bytes);
}

// Cross product of the edges a to b and a to c, which points outward for counter-clockwise faces.
// Corners (-10,-10,-10), (-10,10,-10), (10,10,-10) give edges (0,20,0) and (20,20,0), product
// (0,0,-400) and normal (0,0,-1).
static TZ3DWVec FaceNormal(const std::vector<TZ3DWVec> &v, const TZ3DWFace &f)
{
    // A face that points past the vertices gets a zero normal, so such a file can still be built
    // with one normal per face.
    if (f.a >= v.size() || f.b >= v.size() || f.c >= v.size())
        return {};
    TZ3DWVec u{v[f.b].x - v[f.a].x, v[f.b].y - v[f.a].y, v[f.b].z - v[f.a].z};
    TZ3DWVec w{v[f.c].x - v[f.a].x, v[f.c].y - v[f.a].y, v[f.c].z - v[f.a].z};
    TZ3DWVec n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
    float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A triangle with no area has a zero product; skipping the division keeps the zeros instead of
    // writing NaN.
    if (l > 0)
        n = {n.x / l, n.y / l, n.z / l};
    return n;
}

// The name comes first, without a chunk header. Each test below asks whether a field is set, not
// what it holds: a set but empty vertex list writes a chunk with count 0, an unset one writes
// nothing.
static Bytes ObjectBlock(const TZ3DWObject &o)
{
    Bytes b;
    Z3DW_PutString(b, o.name);
    if (o.vertices) {
        Bytes c;
        Z3DW_PutU32(c, static_cast<std::uint32_t>(o.vertices->size()));
        for (const auto &v : *o.vertices)
            PutVec(c, v);
        PutChunk(b, 0x2001, c);
    }
    if (o.faces) {
        Bytes c;
        Z3DW_PutU32(c, static_cast<std::uint32_t>(o.faces->size()));
        for (const auto &f : *o.faces) {
            Z3DW_PutU16(c, f.a);
            Z3DW_PutU16(c, f.b);
            Z3DW_PutU16(c, f.c);
            Z3DW_PutU16(c, f.texture);
        }
        PutChunk(b, 0x2002, c);
    }
    // Normals given by the caller win over computed ones. This chunk and the next two carry no
    // count, so their entries must match the faces in number and order.
    if (o.faceNormals || (o.computeFaceNormals && o.faces)) {
        Bytes c;
        if (o.faceNormals) {
            for (const auto &n : *o.faceNormals)
                PutVec(c, n);
        } else {
            // Stands in when faces exist without vertices: every index is then out of range and
            // each normal becomes zero.
            static const std::vector<TZ3DWVec> none;
            const auto &v = o.vertices ? *o.vertices : none;
            for (const auto &f : *o.faces)
                PutVec(c, FaceNormal(v, f));
        }
        PutChunk(b, 0x2003, c);
    }
    if (o.vertexNormals) {
        Bytes c;
        for (const auto &corners : *o.vertexNormals)
            for (const auto &n : corners)
                PutVec(c, n);
        PutChunk(b, 0x2004, c);
    }
    if (o.texCoords) {
        Bytes c;
        for (const auto &st : *o.texCoords)
            for (float f : st)
                Z3DW_PutFloat(c, f);
        PutChunk(b, 0x2005, c);
    }
    if (o.colour) {
        Bytes c;
        Z3DW_PutU32(c, *o.colour);
        PutChunk(b, 0x2006, c);
    }
    if (o.position) {
        Bytes c;
        PutVec(c, *o.position);
        PutChunk(b, 0x2007, c);
    }
    if (o.rotation) {
        Bytes c;
        for (float f : *o.rotation)
            Z3DW_PutFloat(c, f);
        PutChunk(b, 0x2008, c);
    }
    if (o.scale) {
        Bytes c;
        PutVec(c, *o.scale);
        PutChunk(b, 0x2009, c);
    }
    if (o.matrix)
        PutChunk(b, 0x2010, Matrix(*o.matrix));
    if (o.pivot)
        PutChunk(b, 0x2011, Matrix(*o.pivot));
    if (o.keys)
        PutChunk(b, 0x2012, KeyList(*o.keys));
    if (o.parent) {
        Bytes c;
        Z3DW_PutString(c, o.parent->name);
        Z3DW_PutU16(c, o.parent->kind);
        PutChunk(b, 0x2013, c);
    }
    if (o.positionTrack)
        PutChunk(b, 0x9001, VectorTrack(*o.positionTrack));
    if (o.rotationTrack)
        PutChunk(b, 0x9010, RotationTrack(*o.rotationTrack));
    if (o.scaleTrack)
        PutChunk(b, 0x9020, VectorTrack(*o.scaleTrack));
    if (o.sampled) {
        Bytes c;
        Z3DW_PutU32(c, static_cast<std::uint32_t>(o.sampled->size()));
        // 40 bytes per sample and no frame number, so a sample's place in the list alone decides
        // its frame.
        for (const auto &s : *o.sampled) {
            PutVec(c, s.position);
            for (float f : s.rotation)
                Z3DW_PutFloat(c, f);
            PutVec(c, s.scale);
        }
        PutChunk(b, 0x9040, c);
    }
    PutExtra(b, o.extra);
    return b;
}

static Bytes PointChunk(const TZ3DWVec &v)
{
    Bytes c;
    PutVec(c, v);
    return c;
}

static Bytes CameraBlock(const TZ3DWCamera &cam)
{
    Bytes b;
    Z3DW_PutString(b, cam.name);
    if (cam.position)
        PutChunk(b, 0x9002, PointChunk(*cam.position));
    // Tests that a roll is set, so a roll of 0 is still written.
    if (cam.roll) {
        Bytes c;
        Z3DW_PutFloat(c, *cam.roll);
        PutChunk(b, 0x9031, c);
    }
    if (cam.positionTrack)
        PutChunk(b, 0x9001, VectorTrack(*cam.positionTrack));
    if (cam.rollTrack)
        PutChunk(b, 0x9030, RealTrack(*cam.rollTrack));
    PutExtra(b, cam.extra);
    // The target reuses ids 0x9002 and 0x9001 for its own position and track. Only nesting them
    // inside 0x3001 keeps them apart from the camera's.
    if (cam.target) {
        Bytes t;
        Z3DW_PutString(t, cam.target->name);
        if (cam.target->position)
            PutChunk(t, 0x9002, PointChunk(*cam.target->position));
        if (cam.target->track)
            PutChunk(t, 0x9001, VectorTrack(*cam.target->track));
        PutChunk(b, 0x3001, t);
    }
    return b;
}

static Bytes LightBlock(const TZ3DWLight &l)
{
    Bytes b;
    Z3DW_PutString(b, l.name);
    if (l.colour) {
        Bytes c;
        Z3DW_PutU32(c, *l.colour);
        PutChunk(b, 0x2006, c);
    }
    if (l.keys)
        PutChunk(b, 0x2012, KeyList(*l.keys));
    if (l.position)
        PutChunk(b, 0x9002, PointChunk(*l.position));
    if (l.positionTrack)
        PutChunk(b, 0x9001, VectorTrack(*l.positionTrack));
    PutExtra(b, l.extra);
    return b;
}

std::vector<std::uint8_t> Z3DW_Build(const TZ3DWScene &scene)
{
    Bytes out;
    Z3DW_PutString(out, scene.header);
    out.push_back(scene.version);
    // Set by default, so a caller has to reset it to leave the chunk out.
    if (scene.timing) {
        Bytes c;
        PutI32(c, scene.timing->start);
        PutI32(c, scene.timing->end);
        PutI32(c, scene.timing->ticksPerFrame);
        PutI32(c, scene.timing->framesPerSecond);
        PutI32(c, scene.timing->frameSampling);
        PutChunk(out, 0x1000, c);
    }
    if (!scene.textures.empty() || scene.writeEmptyTextures) {
        Bytes c;
        // This count has 16 bits, unlike the 32-bit counts elsewhere. Faces refer to textures by
        // their position in this list.
        Z3DW_PutU16(c, static_cast<std::uint16_t>(scene.textures.size()));
        for (const auto &name : scene.textures)
            Z3DW_PutString(c, name);
        PutChunk(out, 0x5000, c);
    }
    for (const auto &o : scene.objects)
        PutChunk(out, 0x2000, ObjectBlock(o));
    for (const auto &c : scene.cameras)
        PutChunk(out, 0x3000, CameraBlock(c));
    for (const auto &l : scene.lights)
        PutChunk(out, 0x4000, LightBlock(l));
    PutExtra(out, scene.extra);
    return out;
}

bool Z3DW_Save(const TZ3DWScene &scene, const std::string &path)
{
    Bytes bytes = Z3DW_Build(scene);
    // Binary mode keeps Windows from expanding 0x0A bytes into two. The directory must already
    // exist.
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "z3dwriter: cannot create %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. It
    // also flushes, so its result can reveal an error that fwrite did not.
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "z3dwriter: cannot write %s\n", path.c_str());
    return ok;
}

TZ3DWRotationKey Z3DW_RotationKey(std::int32_t frame, float degrees, TZ3DWVec axis)
{
    TZ3DWRotationKey k;
    k.frame = frame;
    // The angle isn't wrapped, so turns beyond 360 degrees survive; 180 gives about 3.14159.
    k.angle = static_cast<float>(degrees * 3.14159265358979323846 / 180.0);
    k.axis = axis;
    return k;
}

TZ3DWVectorKey Z3DW_VectorKey(std::int32_t frame, float x, float y, float z)
{
    TZ3DWVectorKey k;
    k.frame = frame;
    k.value = {x, y, z};
    return k;
}

TZ3DWMatrix Z3DW_Identity()
{
    // Three rows of four, with the ones at indices 0, 5 and 10 and the fourth column zero.
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
}

// Vertices, faces and tracks stay unset, so an object left as returned writes its name and five
// transform chunks.
TZ3DWObject Z3DW_Object(const std::string &name)
{
    TZ3DWObject o;
    o.name = name;
    o.matrix = Z3DW_Identity();
    o.pivot = Z3DW_Identity();
    o.position = TZ3DWVec{0, 0, 0};
    o.rotation = std::array<float, 4>{1, 0, 0, 0};
    o.scale = TZ3DWVec{1, 1, 1};
    return o;
}
