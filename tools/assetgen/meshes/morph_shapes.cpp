// Morph targets and their keys. A key is the target's mesh with every vertex moved to the key
// shape at the vertex's own surface parameters, so all four pair vertex for vertex.
#include <cmath>

#include "shapes.h"

namespace assetgen {

namespace {

// Direction on the unit sphere for grid parameters (u around y, v from the top pole).
Vec3 SphereDir(double u, double v)
{
    double th = kPi * v, ph = 2 * kPi * u;
    return {std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
}

// A superellipsoid point: the direction pushed out to |x|^4 + |y|^4 + |z|^4 = 1, a cube with
// softly rounded edges.
Vec3 RoundedCube(const Vec3& d, double size)
{
    double s = std::pow(std::pow(d.x, 4) + std::pow(d.y, 4) + std::pow(d.z, 4), 0.25);
    return d * (size / s);
}

MeshData UvSphereGrid(int nu, int nv, double radius, const Vec3& centre)
{
    MeshData m;
    GridDesc g;
    g.nu = nu;
    g.nv = nv;
    g.wrapU = true;
    g.poles = true;
    g.fixedDiagonal = true;
    g.surface = [=](double u, double v) { return centre + SphereDir(u, v) * radius; };
    g.outward = [=](double, double, const Vec3& p) { return p - centre; };
    AddGrid(m, g);
    m.ComputeNormals();
    return m;
}

}  // namespace

MorphSet MakeSphereMorph(const MeshData& sky)
{
    // The target is the sky sphere itself (radius 90); the keys are smaller, so the morphing
    // sphere and its two shells (drawn up to 1.4 times its size, 180 from the eye) stay within
    // the view: a five-lobed flower, the rest sphere (radius 40) and a rounded cube.
    MorphSet s;
    s.target = sky;
    s.keys[0] = sky.Reshaped([](double u, double v) {
        Vec3 d = SphereDir(u, v);
        double th = kPi * v, ph = 2 * kPi * u;
        double r = 40 * (1 + 0.22 * std::pow(std::sin(th), 3) * std::cos(5 * ph) + 0.10 * std::cos(4 * th));
        return d * r;
    });
    s.keys[1] = sky.Reshaped([](double u, double v) { return SphereDir(u, v) * 40.0; });
    s.keys[2] = sky.Reshaped([](double u, double v) { return RoundedCube(SphereDir(u, v), 35); });
    return s;
}

MorphSet MakeLifeMorph()
{
    // A living cell, 14 above the mesh origin so that, at the scene's scale, it floats in the
    // middle of its glass case: it opens into a five-armed star (Object01), rests as a round cell
    // (Object02) and pinches into two as it divides (Object03).
    const Vec3 centre{0, 14, 0};
    MorphSet s;
    s.target = UvSphereGrid(40, 28, 19, centre);
    s.keys[0] = s.target.Reshaped([=](double u, double v) {
        double th = kPi * v, ph = 2 * kPi * u;
        double arms = std::pow(std::max(0.0, std::cos(5 * ph)), 3) * std::pow(std::sin(th), 4);
        Vec3 d = SphereDir(u, v);
        Vec3 p = d * (17 * (1 + 0.45 * arms));
        p.y *= 0.7;
        return centre + p;
    });
    s.keys[1] = s.target.Reshaped([=](double u, double v) { return centre + SphereDir(u, v) * 19.0; });
    s.keys[2] = s.target.Reshaped([=](double u, double v) {
        double th = kPi * v;
        double r = 15 * (0.78 + 0.72 * std::pow(std::cos(th), 2));
        Vec3 p = SphereDir(u, v) * r;
        return centre + Vec3{p.x * 1.05, p.y, p.z * 1.05};
    });
    return s;
}

MorphSet MakeTorusMorph()
{
    // A torus (ring 40, tube 14) in the x-y plane with the metal's texture coordinates. Object01,
    // the shape at the start, is a ring whose tube swells five times and whose path waves in z;
    // Object02 is the plain torus; Object03 a thinner rounded-square ring.
    auto torus = [](double major, double minor, double u, double v) {
        double a = 2 * kPi * u, b = 2 * kPi * v;
        return Vec3{(major + minor * std::cos(b)) * std::cos(a), (major + minor * std::cos(b)) * std::sin(a),
                    minor * std::sin(b)};
    };
    MorphSet s;
    GridDesc g;
    g.nu = 48;
    g.nv = 20;
    g.wrapU = g.wrapV = true;
    g.fixedDiagonal = true;
    g.surface = [=](double u, double v) { return torus(40, 14, u, v); };
    g.outward = [](double u, double, const Vec3& p) {
        double a = 2 * kPi * u;
        return p - Vec3{40 * std::cos(a), 40 * std::sin(a), 0};
    };
    g.uv = [](double u, double v) { return Vec2{u * 4, v * 2}; };
    g.sliverU = g.sliverV = true;  // the morph recomputes normals across the texture seams
    AddGrid(s.target, g);
    s.target.ComputeNormals();

    s.keys[0] = s.target.Reshaped([=](double u, double v) {
        double a = 2 * kPi * u;
        Vec3 p = torus(40, 14 * (1 + 0.35 * std::sin(5 * a)), u, v);
        p.z += 12 * std::sin(3 * a);
        return p;
    });
    s.keys[1] = s.target.Reshaped([=](double u, double v) { return torus(40, 14, u, v); });
    s.keys[2] = s.target.Reshaped([=](double u, double v) {
        double a = 2 * kPi * u, b = 2 * kPi * v;
        // Path on a superellipse |x|^4 + |y|^4 = 46^4, tube of radius 9 around it.
        double ca = std::cos(a), sa = std::sin(a);
        double k = 46 / std::pow(std::pow(ca, 4) + std::pow(sa, 4), 0.25);
        Vec3 centre{ca * k, sa * k, 0};
        Vec3 radial{ca, sa, 0};
        return centre + radial * (9 * std::cos(b)) + Vec3{0, 0, 9 * std::sin(b)};
    });
    return s;
}

}  // namespace assetgen
