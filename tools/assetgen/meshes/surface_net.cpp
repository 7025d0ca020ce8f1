/*
 * Samples a field at the points of a box grid, then turns its zero surface into triangles in two
 * passes over that grid. The first pass gives each cell with a sign change one vertex, pulls it
 * onto the surface and records its index per cell. The second visits grid edges with a sign change
 * and joins the vertices of the four cells around each into two triangles. It reads the first
 * pass's table, so it has to run after it, and both must use the same sign test.
 */
#include "surface_net.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace assetgen {

namespace {

// Central differences along each axis, costing six field calls; the field must therefore be
// defined slightly off the surface too.
Vec3 Gradient(const std::function<double(const Vec3&)>& f, const Vec3& p)
{
    const double h = 1e-3;
    return Vec3{f({p.x + h, p.y, p.z}) - f({p.x - h, p.y, p.z}), f({p.x, p.y + h, p.z}) - f({p.x, p.y - h, p.z}),
                f({p.x, p.y, p.z + h}) - f({p.x, p.y, p.z - h})} *
           (1 / (2 * h));
}

}  // namespace

MeshData SurfaceNet(const std::function<double(const Vec3&)>& field, const Vec3& lo, const Vec3& hi, double cell)
{
    // Rounding up lets the grid run past `hi` but never stop short: a span of 160 at cell 3 gives
    // 54 cells and covers 162.
    const int nx = int(std::ceil((hi.x - lo.x) / cell)), ny = int(std::ceil((hi.y - lo.y) / cell)),
              nz = int(std::ceil((hi.z - lo.z) / cell));
    auto point = [&](int i, int j, int k) { return lo + Vec3{i * cell, j * cell, k * cell}; };
    // Field at the grid points.
    std::vector<double> value(size_t(nx + 1) * (ny + 1) * (nz + 1));
    // x varies fastest, then y, then z. There is one more point than cells along each axis, so
    // this index differs from cellIndex.
    auto at = [&](int i, int j, int k) -> double& { return value[(size_t(k) * (ny + 1) + j) * (nx + 1) + i]; };
    for (int k = 0; k <= nz; ++k)
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) at(i, j, k) = field(point(i, j, k));

    // One vertex per cell that the surface crosses: the mean of its edges' crossings, then
    // moved onto the surface along the gradient.
    MeshData mesh;
    std::vector<int> vertexOf(size_t(nx) * ny * nz, -1);
    auto cellIndex = [&](int i, int j, int k) { return (size_t(k) * ny + j) * nx + i; };
    static const int corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                      {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    static const int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                     {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (int k = 0; k < nz; ++k) {
        for (int j = 0; j < ny; ++j) {
            for (int i = 0; i < nx; ++i) {
                Vec3 sum;
                int crossings = 0;
                for (const auto& e : edges) {
                    const int* a = corners[e[0]];
                    const int* b = corners[e[1]];
                    double fa = at(i + a[0], j + a[1], k + a[2]), fb = at(i + b[0], j + b[1], k + b[2]);
                    // Exactly 0 counts as outside. Ends that pass this test have different values,
                    // so the division below cannot be by zero.
                    if ((fa < 0) == (fb < 0)) continue;
                    // Linear zero crossing: fa = -1 and fb = 3 give t = 0.25, a quarter of the way
                    // from a to b.
                    double t = fa / (fa - fb);
                    sum += Mix(point(i + a[0], j + a[1], k + a[2]), point(i + b[0], j + b[1], k + b[2]), t);
                    ++crossings;
                }
                if (!crossings) continue;
                Vec3 p = sum * (1.0 / crossings);
                // Newton steps along the gradient: a field value of 2 with a gradient of length 2
                // moves the point by 1. A nearly zero gradient gives no direction and would blow
                // up the quotient, so the point stays where it is.
                for (int step = 0; step < 4; ++step) {
                    Vec3 g = Gradient(field, p);
                    double gg = Dot(g, g);
                    if (gg < 1e-12) break;
                    p = p - g * (field(p) / gg);
                }
                const uint32_t vi = mesh.AddVertex(p);
                mesh.normals[vi] = Normalize(Gradient(field, p));  // the surface's own normal
                vertexOf[cellIndex(i, j, k)] = int(vi);
            }
        }
    }

    // One quad per grid edge that the surface crosses, joining the four cells around it.
    for (int k = 1; k < nz; ++k) {
        // Starting at 1 keeps the -1 cell offsets below in range. Edges that start on a low side
        // of the box get no faces, so the surface needs a cell of clearance there.
        for (int j = 1; j < ny; ++j) {
            for (int i = 1; i < nx; ++i) {
                const double f0 = at(i, j, k);
                // `c` lists the four cells around the edge in cyclic order, which makes 0-2 and
                // 1-3 the diagonals of the quad.
                struct Axis { int di, dj, dk; Vec3 dir; int c[4][3]; };
                const Axis axes[3] = {
                    {1, 0, 0, {1, 0, 0}, {{0, -1, -1}, {0, 0, -1}, {0, 0, 0}, {0, -1, 0}}},
                    {0, 1, 0, {0, 1, 0}, {{-1, 0, -1}, {0, 0, -1}, {0, 0, 0}, {-1, 0, 0}}},
                    {0, 0, 1, {0, 0, 1}, {{-1, -1, 0}, {0, -1, 0}, {0, 0, 0}, {-1, 0, 0}}},
                };
                for (const Axis& ax : axes) {
                    if (i + ax.di > nx || j + ax.dj > ny || k + ax.dk > nz) continue;
                    const double f1 = at(i + ax.di, j + ax.dj, k + ax.dk);
                    if ((f0 < 0) == (f1 < 0)) continue;
                    int v[4];
                    bool ok = true;
                    for (int q = 0; q < 4; ++q) {
                        int ci = i + ax.c[q][0], cj = j + ax.c[q][1], ck = k + ax.c[q][2];
                        v[q] = ci < nx && cj < ny && ck < nz ? vertexOf[cellIndex(ci, cj, ck)] : -1;
                        ok = ok && v[q] >= 0;
                    }
                    if (!ok) continue;
                    // The field rises from negative inside to positive outside, so the way out
                    // runs towards the non-negative end.
                    const Vec3 outward = f0 < 0 ? ax.dir : -ax.dir;
                    // Of the two ways to split the (rarely flat) quad, take the one whose worse
                    // triangle agrees better with the surface normals.
                    auto agreement = [&](int a, int b, int c) {
                        const Vec3& pa = mesh.positions[v[a]];
                        Vec3 n = Normalize(Cross(mesh.positions[v[b]] - pa, mesh.positions[v[c]] - pa));
                        // The corner order turns differently from axis to axis, so the normal's
                        // sign is settled here before comparing.
                        if (Dot(n, outward) < 0) n = -n;
                        return Dot(n, Normalize(mesh.normals[v[a]] + mesh.normals[v[b]] + mesh.normals[v[c]]));
                    };
                    const double splitA = std::min(agreement(0, 1, 2), agreement(0, 2, 3));
                    const double splitB = std::min(agreement(0, 1, 3), agreement(1, 2, 3));
                    if (splitA >= splitB) {
                        mesh.AddTriangle(uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2]), outward);
                        mesh.AddTriangle(uint32_t(v[0]), uint32_t(v[2]), uint32_t(v[3]), outward);
                    } else {
                        mesh.AddTriangle(uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[3]), outward);
                        mesh.AddTriangle(uint32_t(v[1]), uint32_t(v[2]), uint32_t(v[3]), outward);
                    }
                }
            }
        }
    }
    // Normals already come from the field's gradient, so none are computed from the faces.
    return mesh;
}

}  // namespace assetgen
