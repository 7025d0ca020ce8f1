// Strips, boxes and quads.
#include <cmath>

#include "shapes.h"

namespace assetgen {

namespace {

// One box face: corner c, edges along `right` and `up`, facing `out`; an n x n grid with
// texture coordinates from uv(i / n, j / n).
void AddFace(MeshData& m, const Vec3& c, const Vec3& right, const Vec3& up, const Vec3& out, int n, int group,
             double uScale, double vScale)
{
    GridDesc g;
    g.nu = n;
    g.nv = n;
    g.surface = [=](double u, double v) { return c + right * u + up * v; };
    g.outward = [=](double, double, const Vec3&) { return out; };
    g.uv = [=](double u, double v) { return Vec2{u * uScale, (1 - v) * vScale}; };
    g.group = group;
    AddGrid(m, g);
}

// An axis-aligned box from lo to hi; each face textured by its own size / tile units.
void AddBox(MeshData& m, const Vec3& lo, const Vec3& hi, double tile, int& group)
{
    const Vec3 d = hi - lo;
    struct F { Vec3 corner, right, up, out; double w, h; };
    const F faces[] = {
        {{lo.x, lo.y, lo.z}, {d.x, 0, 0}, {0, d.y, 0}, {0, 0, -1}, d.x, d.y},   // -z
        {{hi.x, lo.y, hi.z}, {-d.x, 0, 0}, {0, d.y, 0}, {0, 0, 1}, d.x, d.y},   // +z
        {{hi.x, lo.y, lo.z}, {0, 0, d.z}, {0, d.y, 0}, {1, 0, 0}, d.z, d.y},    // +x
        {{lo.x, lo.y, hi.z}, {0, 0, -d.z}, {0, d.y, 0}, {-1, 0, 0}, d.z, d.y},  // -x
        {{lo.x, hi.y, lo.z}, {d.x, 0, 0}, {0, 0, d.z}, {0, 1, 0}, d.x, d.z},    // +y
        {{lo.x, lo.y, hi.z}, {d.x, 0, 0}, {0, 0, -d.z}, {0, -1, 0}, d.x, d.z},  // -y
    };
    for (const F& f : faces) AddFace(m, f.corner, f.right, f.up, f.out, 1, group++, f.w / tile, f.h / tile);
}

}  // namespace

MeshData MakeBand()
{
    // 800 x 10 strip: x from -399.3 to 400.7, z from 25 to 35, at height 0.047. u runs along the
    // strip (one picture per 40 units, 4:1 like the pictures), v across it with v = 0 at z = 35,
    // so the word reads upright from in front of and above the strip.
    constexpr double x0 = -399.3, x1 = 400.7, z0 = 25, z1 = 35, y = 0.047;
    MeshData m;
    GridDesc g;
    g.nu = 40;
    g.nv = 1;
    g.surface = [](double u, double v) { return Vec3{x0 + (x1 - x0) * u, y, z1 - (z1 - z0) * v}; };
    g.outward = [](double, double, const Vec3&) { return Vec3{0, 1, 0}; };
    g.uv = [](double u, double v) { return Vec2{u * (x1 - x0) / 40.0, v}; };
    g.fixedDiagonal = true;
    AddGrid(m, g);
    m.ComputeNormals();
    return m;
}

MeshData MakeCube(double half)
{
    MeshData m;
    int group = 0;
    AddBox(m, {-half, -half, -half}, {half, half, half}, 2 * half, group);
    m.ComputeNormals();
    return m;
}

MeshData MakeTunnelBox()
{
    // A square tunnel section seen from inside: 50 x 50, 200 long along x, open at both ends.
    MeshData m;
    const double h = 25, l = 100;
    AddFace(m, {-l, -h, h}, {2 * l, 0, 0}, {0, 0, -2 * h}, {0, 1, 0}, 8, 0, 4, 1);    // floor
    AddFace(m, {-l, h, -h}, {2 * l, 0, 0}, {0, 0, 2 * h}, {0, -1, 0}, 8, 1, 4, 1);    // ceiling
    AddFace(m, {-l, -h, -h}, {2 * l, 0, 0}, {0, 2 * h, 0}, {0, 0, 1}, 8, 2, 4, 1);    // wall at -z
    AddFace(m, {l, -h, h}, {-2 * l, 0, 0}, {0, 2 * h, 0}, {0, 0, -1}, 8, 3, 4, 1);    // wall at +z
    m.ComputeNormals();
    return m;
}

MeshData MakeRoundBox()
{
    // Half-size 25 with edges rounded to radius 7. Each face is a 16 x 16 grid whose lines crowd
    // into the rounded band, so the box bends smoothly along x; its texture coordinates span 0..1
    // over the whole face, upright as seen from outside.
    constexpr double h = 25, r = 7;
    constexpr int n = 16;
    auto coord = [](double t) {
        // 4 cells over each rounded band, 8 over the flat part.
        double s = t * n;
        if (s <= 4) return -h + r * s / 4;
        if (s >= 12) return h - r + r * (s - 12) / 4;
        return -h + r + (2 * h - 2 * r) * (s - 4) / 8;
    };
    auto round = [](const Vec3& p) {
        Vec3 q{std::clamp(p.x, -(h - r), h - r), std::clamp(p.y, -(h - r), h - r), std::clamp(p.z, -(h - r), h - r)};
        return q + Normalize(p - q) * r;
    };
    struct F { Vec3 normal, right, up; };
    const F faces[] = {
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    MeshData m;
    for (const F& f : faces) {
        GridDesc g;
        g.nu = n;
        g.nv = n;
        g.surface = [=](double u, double v) { return round(f.normal * h + f.right * coord(u) + f.up * coord(v)); };
        g.outward = [=](double, double, const Vec3& p) { return p; };
        g.uv = [](double u, double v) { return Vec2{u, 1 - v}; };
        g.sliverU = g.sliverV = true;  // bent, its normals are recomputed along the face borders
        AddGrid(m, g);
    }
    m.ComputeNormals();
    return m;
}

MeshData MakeRoundQuad()
{
    // A rounded square (half-size 24, corner radius 8) facing +y, domed (7 units at the centre, its
    // rim sloping 30 degrees) so the sphere map runs across it; concentric rings of 64 points.
    constexpr double a = 24, c = 8, dome = 7;
    const double straight = 2 * (a - c), arc = kPi * c / 2, perimeter = 4 * (straight + arc);
    auto walk = [=](double t) {
        double s = t * perimeter;
        Vec3 p{a, 0, 0};
        for (int side = 0; side < 4; ++side) {
            double ang = side * kPi / 2;
            Vec3 out{std::cos(ang), 0, std::sin(ang)}, along{-std::sin(ang), 0, std::cos(ang)};
            // From the middle of this side to the corner, round the corner, then on to the middle
            // of the next side.
            const double pieces[2] = {straight / 2, arc};
            if (s <= pieces[0]) return out * a + along * s;
            s -= pieces[0];
            if (s <= pieces[1]) {
                double phi = s / c;
                Vec3 centre = out * (a - c) + along * (a - c);
                return centre + (out * std::cos(phi) + along * std::sin(phi)) * c;
            }
            s -= pieces[1];
            Vec3 nextOut = along, nextAlong = out * -1;
            if (s <= straight / 2) return nextOut * a - nextAlong * ((a - c) - s);
            s -= straight / 2;
            p = nextOut * a;
        }
        return p;
    };
    MeshData m;
    GridDesc g;
    g.nu = 64;
    g.nv = 8;
    g.wrapU = true;
    g.surface = [=](double u, double v) {
        Vec3 p = walk(u) * v;
        p.y = dome * (1 - v * v);
        return p;
    };
    g.outward = [](double, double, const Vec3&) { return Vec3{0, 1, 0}; };
    g.fixedDiagonal = true;
    AddGrid(m, g);
    m.ComputeNormals();
    return m;
}

MeshData MakeGlassBoxFrame()
{
    // The open metal frame of a glass case: twelve bars 3 thick on the edges of a box 44 wide and
    // deep and 40 high, standing 10 below its origin (so it rests on the floor it is placed over).
    constexpr double w = 22, t = 3, y0 = -10, y1 = 30, tile = 16;
    MeshData m;
    int group = 0;
    for (double z : {-w, w - t}) {
        for (double y : {y0, y1 - t}) AddBox(m, {-w, y, z}, {w, y + t, z + t}, tile, group);   // along x
        for (double x : {-w, w - t}) AddBox(m, {x, y0 + t, z}, {x + t, y1 - t, z + t}, tile, group);  // uprights
    }
    for (double x : {-w, w - t})
        for (double y : {y0, y1 - t}) AddBox(m, {x, y, -w + t}, {x + t, y + t, w - t}, tile, group);  // along z
    m.ComputeNormals();
    return m;
}

}  // namespace assetgen
