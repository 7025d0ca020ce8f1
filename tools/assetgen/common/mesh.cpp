/*
 * Builds indexed triangle meshes. Vertices live in parallel arrays of position, normal, group and
 * surface parameters, with optional UVs, and faces hold three indices into them. Vertices are
 * added first, then triangles, which are wound to face a given outward direction; normals are
 * placeholders until they are computed from the finished faces. The grid builder samples a surface
 * function and records each vertex's parameters, so that a mesh can later be reshaped by another
 * function with its faces unchanged.
 */
#include "mesh.h"

#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace assetgen {

uint32_t MeshData::AddVertex(const Vec3& p, int group)
{
    positions.push_back(p);
    normals.push_back({0, 1, 0});
    groups.push_back(group);
    params.push_back({0, 0});
    return uint32_t(positions.size() - 1);
}

uint32_t MeshData::AddVertex(const Vec3& p, const Vec2& uv, int group)
{
    // Pads vertices added earlier without UVs, so that uv lands at the index the new vertex is
    // about to get. It must run before positions grows.
    uvs.resize(positions.size());
    uvs.push_back(uv);
    return AddVertex(p, group);
}

void MeshData::AddTriangle(uint32_t a, uint32_t b, uint32_t c, const Vec3& outward)
{
    Vec3 n = Cross(positions[b] - positions[a], positions[c] - positions[a]);
    // The length is twice the triangle's area, so this drops degenerate triangles, such as those
    // at a pole where two corners share one vertex.
    if (Length(n) < 1e-12) return;
    // Swapping two corners reverses the winding, so the normal ends up on the outward side.
    if (Dot(n, outward) < 0) std::swap(b, c);
    faces.push_back({a, b, c});
}

void MeshData::AddQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, const Vec3& outward)
{
    AddTriangle(a, b, c, outward);
    AddTriangle(a, c, d, outward);
}

void MeshData::ComputeNormals()
{
    // Vertices are welded by position quantised to 1e-4 units, within their smoothing group.
    using Key = std::tuple<long long, long long, long long, int>;
    std::map<Key, uint32_t> weld;
    std::vector<uint32_t> rep(positions.size());
    for (uint32_t i = 0; i < positions.size(); ++i) {
        const Vec3& p = positions[i];
        Key k{std::llround(p.x * 1e4), std::llround(p.y * 1e4), std::llround(p.z * 1e4), groups[i]};
        // emplace keeps an existing entry, so the first vertex with a key represents all later
        // ones. With x at 0.50001 and 0.50004, both round to 5000 and can weld.
        rep[i] = weld.emplace(k, i).first->second;
    }
    std::vector<Vec3> sum(positions.size());
    for (const auto& f : faces) {
        // Left unnormalised on purpose of weighting: the length grows with area, so large
        // triangles count for more in the sum.
        Vec3 n = Cross(positions[f[1]] - positions[f[0]], positions[f[2]] - positions[f[0]]);
        for (uint32_t v : f) sum[rep[v]] += n;
    }
    normals.resize(positions.size());
    // Welded vertices share a normal but stay separate, so UV seams shade smoothly.
    for (uint32_t i = 0; i < positions.size(); ++i) normals[i] = Normalize(sum[rep[i]]);
}

void MeshData::Append(const MeshData& other, int groupOffset)
{
    // Taken before anything is inserted: with 10 vertices here, the other mesh's face 0, 1, 2
    // becomes 10, 11, 12.
    const uint32_t base = VertexCount();
    if (other.HasUvs() || HasUvs()) {
        uvs.resize(positions.size());
        if (other.HasUvs())
            uvs.insert(uvs.end(), other.uvs.begin(), other.uvs.end());
        else
            uvs.resize(positions.size() + other.positions.size());
    }
    positions.insert(positions.end(), other.positions.begin(), other.positions.end());
    normals.insert(normals.end(), other.normals.begin(), other.normals.end());
    // An offset that keeps the group numbers distinct stops ComputeNormals from smoothing across
    // the two meshes.
    for (int g : other.groups) groups.push_back(g + groupOffset);
    params.insert(params.end(), other.params.begin(), other.params.end());
    for (const auto& f : other.faces) faces.push_back({f[0] + base, f[1] + base, f[2] + base});
}

void MeshData::Translate(const Vec3& d)
{
    for (Vec3& p : positions) p += d;
}

MeshData MeshData::Reshaped(const std::function<Vec3(double u, double v)>& shape) const
{
    MeshData out = *this;
    // Relies on params: vertices added directly keep {0, 0} and would all move to shape(0, 0).
    // Winding is not checked again, so shape should keep the surface's orientation.
    for (size_t i = 0; i < out.positions.size(); ++i) out.positions[i] = shape(params[i].x, params[i].y);
    out.ComputeNormals();
    return out;
}

namespace {

// Splits 0..1 into n steps, with an extra thin cell at each end for slivers: n = 4 gives 0, 0.005,
// 0.25, 0.5, 0.75, 0.995, 1.
std::vector<double> GridParams(int n, bool sliver)
{
    std::vector<double> t;
    const double eps = 0.02 / n;
    if (sliver) t.push_back(0);
    for (int i = 0; i <= n; ++i) {
        double x = double(i) / n;
        if (sliver && i == 0) x = eps;
        if (sliver && i == n) x = 1 - eps;
        t.push_back(x);
    }
    if (sliver) t.push_back(1);
    return t;
}

}  // namespace

void AddGrid(MeshData& mesh, const GridDesc& s)
{
    const std::vector<double> us = GridParams(s.nu, s.sliverU), vs = GridParams(s.nv, s.sliverV);
    const int nu = int(us.size()) - 1, nv = int(vs.size()) - 1;
    // With UVs a seam needs two sets of vertices, since its sides carry different coordinates;
    // without them the first set serves both.
    const bool shareU = s.wrapU && !s.uv, shareV = s.wrapV && !s.uv;
    const int cols = shareU ? nu : nu + 1;
    const int rows = shareV ? nv : nv + 1;
    std::vector<uint32_t> ids(size_t(cols) * rows);
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < cols; ++i) {
            const bool pole = s.poles && (j == 0 || j == nv);
            // A pole row has one real vertex, made at i = 0, and its other columns reuse that
            // index.
            if (pole && i > 0) {
                ids[size_t(j) * cols + i] = ids[size_t(j) * cols];
                continue;
            }
            double u = us[i], v = vs[j];
            // A wrapped seam's two copies take their position from the same parameters, so
            // they coincide exactly (loaders weld vertices by their exact position).
            const double pu = s.wrapU && i == nu ? 0.0 : u, pv = s.wrapV && j == nv ? 0.0 : v;
            Vec3 p = s.surface(pu, pv);
            uint32_t vi = s.uv ? mesh.AddVertex(p, s.uv(u, v), s.group) : mesh.AddVertex(p, s.group);
            // Storing the wrapped values keeps the seam closed after Reshaped as well.
            mesh.params[vi] = {pu, pv};
            ids[size_t(j) * cols + i] = vi;
        }
    }
    auto index = [&](int i, int j) {
        // Leads the column past the end back to column 0 when the seam is shared.
        if (shareU) i %= nu;
        if (shareV) j %= nv;
        return ids[size_t(j) * cols + i];
    };
    for (int j = 0; j < nv; ++j) {
        for (int i = 0; i < nu; ++i) {
            double u = (us[i] + us[i + 1]) / 2, v = (vs[j] + vs[j + 1]) / 2;
            Vec3 centre = s.surface(u, v);
            Vec3 out = s.outward(u, v, centre);
            uint32_t a = index(i, j), b = index(i + 1, j), c = index(i + 1, j + 1), d = index(i, j + 1);
            // Split along the shorter diagonal for better-shaped triangles.
            double ac = Length(mesh.positions[a] - mesh.positions[c]);
            double bd = Length(mesh.positions[b] - mesh.positions[d]);
            // Equal diagonals split along a-c, as does fixedDiagonal, which makes the split
            // independent of the shape.
            if (s.fixedDiagonal || ac <= bd) {
                mesh.AddTriangle(a, b, c, out);
                mesh.AddTriangle(a, c, d, out);
            } else {
                mesh.AddTriangle(a, b, d, out);
                mesh.AddTriangle(b, c, d, out);
            }
        }
    }
}

}  // namespace assetgen
