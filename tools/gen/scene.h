// Mesh and track building for the scene generators: faces wound so that they show toward a wanted
// side (the engine draws a face whose normal (b - a) x (c - a) points at the eye), boxes, grids,
// cylinders, cones and spheres, rotation keys from absolute orientations, looping tracks.
#pragma once

#include "z3dwriter.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace gen {

struct TV {
    double x = 0, y = 0, z = 0;
    TV() = default;
    TV(double x, double y, double z) : x(x), y(y), z(z) {}
    TV operator+(const TV& o) const { return {x + o.x, y + o.y, z + o.z}; }
    TV operator-(const TV& o) const { return {x - o.x, y - o.y, z - o.z}; }
    TV operator*(double k) const { return {x * k, y * k, z * k}; }
    double Dot(const TV& o) const { return x * o.x + y * o.y + z * o.z; }
    TV Cross(const TV& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double Length() const { return std::sqrt(Dot(*this)); }
    TV Unit() const { double l = Length(); return l > 0 ? *this * (1 / l) : *this; }
};

struct TMesh {
    std::vector<TV> vertices;
    std::vector<TZ3DWFace> faces;
    std::vector<std::array<float, 6>> uv;     // per face, only for textured meshes

    int Vertex(const TV& p);
    // One triangle showing toward `toward` (a direction); returns the face index.
    int Tri(const TV& a, const TV& b, const TV& c, const TV& toward, std::uint16_t texture = 0xFFFF);
    // Two triangles (a face pair) for the quad p0 p1 p2 p3 (in order round its edge).
    void Quad(const TV& p0, const TV& p1, const TV& p2, const TV& p3, const TV& toward);
    // Quad with texture coordinates (s, t) per corner, t = 0 at the bottom edge.
    void TexQuad(const TV& p0, const TV& p1, const TV& p2, const TV& p3, const TV& toward,
                 std::uint16_t texture, const std::array<float, 8>& st);
    // nu x nv quads over origin + i/nu * u + j/nv * v. With relief, each grid point moves up to that
    // far along `toward` (the same point always by the same amount, so the grid stays closed): the
    // static lighting gives a face the colour of the face before it when their normals are equal,
    // so a flat grid would take one colour.
    void Grid(const TV& origin, const TV& u, const TV& v, int nu, int nv, const TV& toward, double relief = 0);
    // Axis-aligned box, faces outward (or inward), optionally without its bottom.
    void Box(const TV& lo, const TV& hi, bool bottom = true, bool inward = false);
    // Upright cylinder from base centre, optional top cap.
    void Cylinder(const TV& base, double radius, double height, int segments, bool top, bool inward = false);
    // Cone with its apex at the origin opening along -y, open at the bottom.
    void Cone(double length, double radius, int segments);
    void Sphere(const TV& centre, double radius, int segments, int rings);
    void Append(const TMesh& other);
};

// A static object: vertices already in world space, identity matrix.
TZ3DWObject StaticObject(const std::string& name, const TMesh& mesh, std::uint32_t colour,
                         const std::vector<std::string>& keys);
// An animated object: mesh in its own space, placed by tracks (the static values give the pose at
// frame 0 and below).
TZ3DWObject AnimatedObject(const std::string& name, const TMesh& mesh, std::uint32_t colour,
                           const std::vector<std::string>& keys, const TV& position);

// A unit quaternion w, x, y, z from an angle in degrees about an axis.
std::array<double, 4> Quat(double degrees, const TV& axis);
std::array<double, 4> QuatMul(const std::array<double, 4>& a, const std::array<double, 4>& b);
// Rotation track through absolute orientations at the given frames: each key stores its rotation
// relative to the previous key, as the format keeps them.
std::vector<TZ3DWRotationKey> RotationTrack(const std::vector<std::pair<int, std::array<double, 4>>>& keys);
std::vector<TZ3DWVectorKey> VectorTrack(const std::vector<std::pair<int, TV>>& keys);
TZ3DWVec W(const TV& v);

} // namespace gen
