// Mesh and track building for the scene generators (see scene.h).
#include "scene.h"

namespace gen {

// Builds triangle meshes in doubles, wraps them as scene objects and turns lists of poses into key
// tracks. Every shape ends up in Tri, which picks the winding from a wanted direction, so the
// shape builders only supply corners and the way a side should show. A caller fills a TMesh, joins
// others to it with Append if needed, and hands it to StaticObject or AnimatedObject, where W
// narrows the points to floats. Rotations take a separate path: Quat and QuatMul make absolute
// orientations, and RotationTrack stores the steps between them.
TZ3DWVec W(const TV& v) { return TZ3DWVec{float(v.x), float(v.y), float(v.z)}; }

int TMesh::Vertex(const TV& p)
{
    vertices.push_back(p);
    return int(vertices.size()) - 1;
}

// Adds three new vertices per call and shares none with other faces. Face indices are 16 bits
// wide, which limits a mesh to 65536 vertices, or 21845 triangles.
int TMesh::Tri(const TV& a, const TV& b, const TV& c, const TV& toward, std::uint16_t texture)
{
    int ia = Vertex(a), ib = Vertex(b), ic = Vertex(c);
    TV n = (b - a).Cross(c - a);
    // A normal pointing away from toward is turned round by exchanging b and c; a stays first,
    // which TexQuad relies on.
    if (n.Dot(toward) < 0)
        std::swap(ib, ic);
    faces.push_back(TZ3DWFace{std::uint16_t(ia), std::uint16_t(ib), std::uint16_t(ic), texture});
    return int(faces.size()) - 1;
}

// Cuts along the diagonal p0 p2, so corners given out of edge order would make overlapping
// triangles.
void TMesh::Quad(const TV& p0, const TV& p1, const TV& p2, const TV& p3, const TV& toward)
{
    Tri(p0, p1, p2, toward);
    Tri(p0, p2, p3, toward);
}

void TMesh::TexQuad(const TV& p0, const TV& p1, const TV& p2, const TV& p3, const TV& toward,
                    std::uint16_t texture, const std::array<float, 8>& st)
{
    // The corner order of each stored face decides which coordinates go with a, b and c.
    const TV* p[4] = {&p0, &p1, &p2, &p3};
    const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
    // Faces added earlier without coordinates get zero entries, so that the entries pushed below
    // line up with their faces.
    if (uv.size() < faces.size())
        uv.resize(faces.size());
    for (const auto& t : tris) {
        int f = Tri(*p[t[0]], *p[t[1]], *p[t[2]], toward, texture);
        const TZ3DWFace& face = faces[std::size_t(f)];
        // Tri adds its corners in a row, so b is a + 1 unless it swapped. If the triangle {0, 2,
        // 3} is stored as vertices 9, 11, 10, corner becomes {0, 3, 2} and b takes st[6] and
        // st[7].
        bool swapped = face.b != face.a + 1;
        int corner[3] = {t[0], swapped ? t[2] : t[1], swapped ? t[1] : t[2]};
        std::array<float, 6> c{};
        for (int k = 0; k < 3; k++) {
            c[std::size_t(k * 2)] = st[std::size_t(corner[k] * 2)];
            c[std::size_t(k * 2 + 1)] = st[std::size_t(corner[k] * 2 + 1)];
        }
        uv.push_back(c);
    }
}

void TMesh::Grid(const TV& origin, const TV& u, const TV& v, int nu, int nv, const TV& toward, double relief)
{
    // Unit length makes relief a distance, however long toward is.
    TV n = toward.Unit();
    auto at = [&](int i, int j) {
        std::uint32_t h = std::uint32_t(i * 73856093) ^ std::uint32_t(j * 19349663) ^ std::uint32_t(nu * 83492791);
        h = (h ^ (h >> 13)) * 0x5bd1e995u;
        h ^= h >> 15;
        // The low 16 bits map 0 to -1 and 65535 to 1, so relief is the largest shift either way.
        double k = (h & 0xFFFF) / 32767.5 - 1.0;
        bool edge = i == 0 || j == 0 || i == nu || j == nv;   // edges stay put, so grids meet cleanly
        return origin + u * (double(i) / nu) + v * (double(j) / nv) + n * (edge ? 0.0 : relief * k);
    };
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) Quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), toward);
}

void TMesh::Box(const TV& lo, const TV& hi, bool bottom, bool inward)
{
    // An inward box only reverses the wanted directions; Tri reorders the corners to suit. The
    // directions hold only if lo is below hi on each axis.
    double s = inward ? -1 : 1;
    TV c000(lo.x, lo.y, lo.z), c100(hi.x, lo.y, lo.z), c110(hi.x, hi.y, lo.z), c010(lo.x, hi.y, lo.z);
    TV c001(lo.x, lo.y, hi.z), c101(hi.x, lo.y, hi.z), c111(hi.x, hi.y, hi.z), c011(lo.x, hi.y, hi.z);
    Quad(c010, c110, c111, c011, TV(0, s, 0));                  // top
    if (bottom) Quad(c000, c100, c101, c001, TV(0, -s, 0));
    Quad(c000, c100, c110, c010, TV(0, 0, -s));                 // front (-z)
    Quad(c001, c101, c111, c011, TV(0, 0, s));                  // back (+z)
    Quad(c000, c001, c011, c010, TV(-s, 0, 0));                 // left
    Quad(c100, c101, c111, c110, TV(s, 0, 0));                  // right
}

void TMesh::Cylinder(const TV& base, double radius, double height, int segments, bool top, bool inward)
{
    const double k = 2 * 3.14159265358979323846 / segments;
    for (int i = 0; i < segments; i++) {
        double a0 = i * k, a1 = (i + 1) * k;
        TV p0 = base + TV(std::cos(a0) * radius, 0, std::sin(a0) * radius);
        TV p1 = base + TV(std::cos(a1) * radius, 0, std::sin(a1) * radius);
        // A flat side faces the angle halfway between its edges: with 4 segments the first spans 0
        // to 90 degrees and faces 45.
        TV out = TV(std::cos((a0 + a1) / 2), 0, std::sin((a0 + a1) / 2)) * (inward ? -1 : 1);
        Quad(p0, p1, p1 + TV(0, height, 0), p0 + TV(0, height, 0), out);
        // The cap is a fan round the top centre and shows upward even when inward turns the sides.
        if (top) Tri(base + TV(0, height, 0), p0 + TV(0, height, 0), p1 + TV(0, height, 0), TV(0, 1, 0));
    }
}

void TMesh::Cone(double length, double radius, int segments)
{
    const double k = 2 * 3.14159265358979323846 / segments;
    for (int i = 0; i < segments; i++) {
        double a0 = i * k, a1 = (i + 1) * k;
        TV p0(std::cos(a0) * radius, -length, std::sin(a0) * radius);
        TV p1(std::cos(a1) * radius, -length, std::sin(a1) * radius);
        Tri(TV(0, 0, 0), p0, p1, TV(std::cos((a0 + a1) / 2), 0, std::sin((a0 + a1) / 2)));
    }
}

void TMesh::Sphere(const TV& centre, double radius, int segments, int rings)
{
    const double pi = 3.14159265358979323846;
    auto at = [&](int i, int j) {
        double lon = 2 * pi * i / segments, lat = pi * j / rings - pi / 2;
        return centre + TV(std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)) * radius;
    };
    for (int j = 0; j < rings; j++)
        for (int i = 0; i < segments; i++) {
            TV a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            TV out = ((a + c) * 0.5 - centre);
            // In the lowest ring a and b meet at the pole, in the highest c and d do, so one
            // triangle replaces the quad and avoids a face without area. This needs at least 2
            // rings.
            if (j == 0) Tri(a, c, d, out);
            else if (j == rings - 1) Tri(a, b, c, out);
            else Quad(a, b, c, d, out);
        }
}

void TMesh::Append(const TMesh& other)
{
    // Must be read before the insert: with 24 vertices present, an added face 0, 1, 2 becomes 24,
    // 25, 26. The other mesh must not be this one, since the insert reads from it while this
    // vector grows.
    std::uint16_t base = std::uint16_t(vertices.size());
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    for (TZ3DWFace f : other.faces) {
        f.a = std::uint16_t(f.a + base); f.b = std::uint16_t(f.b + base); f.c = std::uint16_t(f.c + base);
        faces.push_back(f);
    }
}

static TZ3DWObject Object(const std::string& name, const TMesh& mesh, std::uint32_t colour,
                          const std::vector<std::string>& keys)
{
    TZ3DWObject o;
    o.name = name;
    std::vector<TZ3DWVec> v;
    for (const TV& p : mesh.vertices) v.push_back(W(p));
    o.vertices = v;
    o.faces = mesh.faces;
    o.computeFaceNormals = true;
    if (!mesh.uv.empty()) o.texCoords = mesh.uv;
    o.colour = colour;
    o.keys = keys;
    return o;
}

TZ3DWObject StaticObject(const std::string& name, const TMesh& mesh, std::uint32_t colour,
                         const std::vector<std::string>& keys)
{
    TZ3DWObject o = Object(name, mesh, colour, keys);
    o.position = TZ3DWVec{0, 0, 0};
    o.rotation = std::array<float, 4>{1, 0, 0, 0};
    o.scale = TZ3DWVec{1, 1, 1};
    o.matrix = Z3DW_Identity();
    o.pivot = Z3DW_Identity();
    return o;
}

TZ3DWObject AnimatedObject(const std::string& name, const TMesh& mesh, std::uint32_t colour,
                           const std::vector<std::string>& keys, const TV& position)
{
    TZ3DWObject o = Object(name, mesh, colour, keys);
    o.position = W(position);
    o.rotation = std::array<float, 4>{1, 0, 0, 0};
    o.scale = TZ3DWVec{1, 1, 1};
    TZ3DWMatrix m = Z3DW_Identity();
    // Elements 3, 7 and 11 are the translation, so the matrix agrees with position.
    m[3] = float(position.x); m[7] = float(position.y); m[11] = float(position.z);
    o.matrix = m;
    o.pivot = Z3DW_Identity();
    return o;
}

std::array<double, 4> Quat(double degrees, const TV& axis)
{
    TV a = axis.Unit();
    // Half the angle in radians, hence 360: 90 degrees gives pi / 4. The axis must not be zero, or
    // the result is not a unit quaternion.
    double h = degrees * 3.14159265358979323846 / 360;
    return {std::cos(h), a.x * std::sin(h), a.y * std::sin(h), a.z * std::sin(h)};
}

// The product turns by b first and then by a; swapping the arguments gives a different rotation.
std::array<double, 4> QuatMul(const std::array<double, 4>& a, const std::array<double, 4>& b)
{
    return {a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
            a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
            a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
            a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]};
}

// The first key is relative to the identity, so it holds its full orientation. Inputs must be unit
// quaternions, because the conjugate stands in for the inverse.
std::vector<TZ3DWRotationKey> RotationTrack(const std::vector<std::pair<int, std::array<double, 4>>>& keys)
{
    std::vector<TZ3DWRotationKey> out;
    std::array<double, 4> previous{1, 0, 0, 0};
    for (const auto& [frame, q] : keys) {
        // relative = q * conjugate(previous), so that q = relative * previous
        std::array<double, 4> conj{previous[0], -previous[1], -previous[2], -previous[3]};
        std::array<double, 4> r = QuatMul(q, conj);
        // q and -q are the same rotation; a non-negative w selects the turn of at most 180
        // degrees. A step from 0 to 270 degrees about y is stored as 90 about -y, so longer turns
        // need keys in between.
        if (r[0] < 0) r = {-r[0], -r[1], -r[2], -r[3]};
        double s = std::sqrt(r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
        TZ3DWRotationKey k;
        k.frame = frame;
        // Without a turn the axis would be a division by almost zero, so a fixed one is stored.
        if (s < 1e-9) {
            k.angle = 0;
            k.axis = TZ3DWVec{0, 1, 0};
        } else {
            k.angle = float(2 * std::atan2(s, r[0]));
            k.axis = TZ3DWVec{float(r[1] / s), float(r[2] / s), float(r[3] / s)};
        }
        out.push_back(k);
        previous = q;
    }
    return out;
}

// Values are stored as given, not as steps from the key before, unlike in RotationTrack.
std::vector<TZ3DWVectorKey> VectorTrack(const std::vector<std::pair<int, TV>>& keys)
{
    std::vector<TZ3DWVectorKey> out;
    for (const auto& [frame, v] : keys) out.push_back(Z3DW_VectorKey(frame, float(v.x), float(v.y), float(v.z)));
    return out;
}

} // namespace gen
