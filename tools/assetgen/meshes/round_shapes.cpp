// Tori, stars and turned parts.
#include <cmath>
#include <vector>

#include "shapes.h"
#include "surface_net.h"

namespace assetgen {

namespace {

// Torus in the x-y plane (axis z) centred on c.
Vec3 TorusPoint(double major, double minor, const Vec3& c, double u, double v)
{
    double a = 2 * kPi * u, b = 2 * kPi * v;
    return c + Vec3{(major + minor * std::cos(b)) * std::cos(a), (major + minor * std::cos(b)) * std::sin(a),
                    minor * std::sin(b)};
}

GridDesc TorusGrid(double major, double minor, const Vec3& c, int nu, int nv)
{
    GridDesc g;
    g.nu = nu;
    g.nv = nv;
    g.wrapU = g.wrapV = true;
    g.surface = [=](double u, double v) { return TorusPoint(major, minor, c, u, v); };
    g.outward = [=](double u, double, const Vec3& p) {
        double a = 2 * kPi * u;
        return p - (c + Vec3{major * std::cos(a), major * std::sin(a), 0});
    };
    return g;
}

struct ProfilePoint {
    double r, h;
};

// Turns a profile about the y axis (or the z axis): each profile edge becomes a band with its
// own smoothing group, so the edges of the profile stay sharp. The outside of an edge from p to
// q lies to its right: (dh, -dr) in (radius, height). With uRepeat > 0 the bands get texture
// coordinates: u around (uRepeat times), v = height over vScale.
void Lathe(MeshData& m, const std::vector<ProfilePoint>& profile, int sides, bool aroundZ, double uRepeat,
           double vScale, int& group)
{
    auto place = [=](double r, double h, double ang) {
        double c = std::cos(ang), s = std::sin(ang);
        return aroundZ ? Vec3{r * c, r * s, h} : Vec3{r * c, h, r * s};
    };
    for (size_t k = 0; k + 1 < profile.size(); ++k) {
        const ProfilePoint p = profile[k], q = profile[k + 1];
        GridDesc g;
        g.nu = sides;
        g.nv = 1;
        g.wrapU = true;
        g.group = group++;
        g.fixedDiagonal = true;
        g.surface = [=](double u, double v) {
            return place(p.r + (q.r - p.r) * v, p.h + (q.h - p.h) * v, 2 * kPi * u);
        };
        g.outward = [=](double u, double, const Vec3&) {
            double ang = 2 * kPi * u, dr = q.r - p.r, dh = q.h - p.h;
            Vec3 radial = place(1, 0, ang), axis = aroundZ ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
            return radial * dh + axis * -dr;
        };
        if (uRepeat > 0) g.uv = [=](double u, double v) { return Vec2{u * uRepeat, 1 - (p.h + (q.h - p.h) * v) / vScale}; };
        AddGrid(m, g);
    }
}

}  // namespace

MeshData MakeTexturedTorus()
{
    // Outer radius 54 (ring 38, tube 16), standing in the x-y plane; the metal repeats four times
    // around the ring and twice around the tube.
    MeshData m;
    GridDesc g = TorusGrid(38, 16, {}, 48, 24);
    g.uv = [](double u, double v) { return Vec2{u * 4, v * 2}; };
    g.sliverU = g.sliverV = true;  // bent, its normals are recomputed across the texture seams
    AddGrid(m, g);
    m.ComputeNormals();
    return m;
}

MeshData MakeDoubleTorus()
{
    // A genus-2 surface: two rings (ring 30, tube 11) side by side along x, 68 apart, joined by a
    // smooth saddle where they meet; x from -75 to 75, 22 deep.
    auto ring = [](const Vec3& p, double cx) {
        double q = std::sqrt((p.x - cx) * (p.x - cx) + p.y * p.y) - 30;
        return std::sqrt(q * q + p.z * p.z) - 11;
    };
    auto field = [&](const Vec3& p) {
        const double a = ring(p, -34), b = ring(p, 34), k = 9;
        const double h = std::max(k - std::fabs(a - b), 0.0) / k;
        return std::min(a, b) - h * h * k / 4;  // smooth union
    };
    MeshData m = SurfaceNet(field, {-80, -46, -16}, {80, 46, 16}, 3.0);
    return m;
}

MeshData MakeStar()
{
    // An eight-pointed faceted star in the x-y plane: long points along x (72), shorter ones along
    // y (46) and small diagonal ones (26), valleys at radius 14, 22 deep on each side. Every facet
    // is subdivided so the star bends smoothly, and keeps its own flat normal.
    const double tips[8] = {72, 26, 46, 26, 72, 26, 46, 26};
    constexpr double valley = 14, depth = 22;
    constexpr int levels = 6;
    std::vector<Vec3> outline;
    for (int k = 0; k < 16; ++k) {
        double ang = k * kPi / 8, r = k % 2 == 0 ? tips[k / 2] : valley;
        outline.push_back({r * std::cos(ang), r * std::sin(ang), 0});
    }
    MeshData m;
    int group = 0;
    for (double side : {-1.0, 1.0}) {
        const Vec3 apex{0, 0, side * depth};
        for (int k = 0; k < 16; ++k) {
            const Vec3 a = outline[k], b = outline[(k + 1) % 16];
            const Vec3 centroid = (apex + a + b) * (1.0 / 3);
            // Triangular grid from the apex (row 0) to the edge a-b (row `levels`).
            std::vector<std::vector<uint32_t>> rows(levels + 1);
            // Each facet bulges a little (up to 2.5 units at its middle), so the reflection runs
            // across it instead of filling it with one colour; the ridges between facets stay sharp.
            const Vec3 facetNormal = [&] {
                Vec3 n = Normalize(Cross(a - apex, b - apex));
                return Dot(n, centroid) < 0 ? -n : n;
            }();
            for (int i = 0; i <= levels; ++i) {
                for (int j = 0; j <= i; ++j) {
                    double s = double(i) / levels, t = i == 0 ? 0 : double(j) / i;
                    Vec3 p = apex + ((a + (b - a) * t) - apex) * s;
                    const double l0 = 1 - s, l1 = s * (1 - t), l2 = s * t;  // barycentric
                    p += facetNormal * (2.5 * 27 * l0 * l1 * l2);
                    rows[i].push_back(m.AddVertex(p, group));
                }
            }
            for (int i = 0; i < levels; ++i) {
                for (int j = 0; j <= i; ++j) {
                    m.AddTriangle(rows[i][j], rows[i + 1][j], rows[i + 1][j + 1], facetNormal);
                    if (j < i) m.AddTriangle(rows[i][j], rows[i + 1][j + 1], rows[i][j + 1], facetNormal);
                }
            }
            ++group;
        }
    }
    m.ComputeNormals();
    return m;
}

MeshData MakeColumnSegment()
{
    // 10 high (y 0 to 10), radius 6.4 with a 6.9 collar at each end; 16 sides, which the flat
    // shading shows as flutes; the metal repeats twice around and once up the segment.
    MeshData m;
    int group = 0;
    Lathe(m, {{6.9, 0}, {6.9, 0.9}, {6.4, 1.3}, {6.4, 8.7}, {6.9, 9.1}, {6.9, 10}}, 16, false, 2, 10, group);
    m.ComputeNormals();
    return m;
}

MeshData MakeColumnBase()
{
    // A stepped plinth from the floor (y 0) to y 12, radius 11 at the foot, 7.6 at the top,
    // closed by a ring around the column.
    MeshData m;
    int group = 0;
    Lathe(m, {{11, 0}, {11, 2.5}, {9.6, 3.2}, {9.6, 4.2}, {8.0, 5.6}, {7.6, 7.0}, {7.6, 12}, {6.2, 12}}, 24, false, 2,
          12, group);
    m.ComputeNormals();
    return m;
}

MeshData MakePipe()
{
    // A glass tube along z: 140 long, radius 3, centred on the origin, open at both ends.
    MeshData m;
    int group = 0;
    std::vector<ProfilePoint> profile;
    for (int i = 0; i <= 14; ++i) profile.push_back({3, -70 + 10.0 * i});
    Lathe(m, profile, 20, true, 0, 1, group);
    // One smoothing group for the whole tube: the profile is straight.
    for (int& g : m.groups) g = 0;
    m.ComputeNormals();
    return m;
}

MeshData MakeSleeve()
{
    // A short wide sleeve along z: outer radius 8, inner 6.5, 14 long, with bevelled rims.
    MeshData m;
    int group = 0;
    Lathe(m, {{6.5, -7}, {7.6, -7}, {8, -6.6}, {8, 6.6}, {7.6, 7}, {6.5, 7}, {6.5, -7}}, 32, true, 0, 1, group);
    m.ComputeNormals();
    return m;
}

MeshData MakeRotor()
{
    // A hub on the y axis with two twisted blades in the x-z plane, radius 30; the scene spins
    // it about its y axis.
    MeshData m;
    int group = 0;
    Lathe(m, {{0, -3}, {4, -3}, {4.4, -2.6}, {4.4, 2.6}, {4, 3}, {0, 3}}, 24, false, 0, 1, group);
    for (double dir : {1.0, -1.0}) {
        GridDesc g;
        g.nu = 14;
        g.nv = 12;
        g.wrapV = true;
        g.group = group++;
        auto point = [dir](double u, double v) {
            double span = 3.5 + u * 26.5;
            double taper = std::sqrt(std::max(0.0, 1 - std::pow(u, 6)));
            double chord = (9 - 4 * u) * taper, thick = (1.2 - 0.5 * u) * taper;
            double pitch = (35 - 23 * u) * kPi / 180;
            double phi = 2 * kPi * v;
            double cz = chord / 2 * std::cos(phi), ty = thick / 2 * std::sin(phi);
            return Vec3{dir * span, cz * std::sin(pitch) + ty * std::cos(pitch),
                        dir * (cz * std::cos(pitch) - ty * std::sin(pitch))};
        };
        g.surface = point;
        g.outward = [dir](double u, double, const Vec3& p) { return p - Vec3{dir * (3.5 + u * 26.5), 0, 0}; };
        AddGrid(m, g);
    }
    m.ComputeNormals();
    return m;
}

MeshData MakeSkySphere()
{
    // Radius 90 around the origin, poles on y; 48 x 32 cells with shared seam and pole vertices.
    MeshData m;
    GridDesc g;
    g.nu = 48;
    g.nv = 32;
    g.wrapU = true;
    g.poles = true;
    g.fixedDiagonal = true;
    g.surface = [](double u, double v) {
        double th = kPi * v, ph = 2 * kPi * u;
        return Vec3{std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)} * 90.0;
    };
    g.outward = [](double, double, const Vec3& p) { return p; };
    AddGrid(m, g);
    m.ComputeNormals();
    return m;
}

}  // namespace assetgen
