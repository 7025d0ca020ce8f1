// Triangle meshes as the generators build them, before they are written as X files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vec.h"

namespace assetgen {

struct MeshData {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;       // empty, or one per vertex
    std::vector<int> groups;     // smoothing group per vertex: only equal groups share normals
    std::vector<Vec2> params;    // surface parameters of grid vertices (see AddGrid)
    std::vector<std::array<uint32_t, 3>> faces;

    bool HasUvs() const { return !uvs.empty(); }
    uint32_t VertexCount() const { return uint32_t(positions.size()); }

    uint32_t AddVertex(const Vec3& p, int group = 0);
    uint32_t AddVertex(const Vec3& p, const Vec2& uv, int group = 0);

    // Adds the triangle facing `outward`: in the left-handed convention of the renderer the
    // front face is the one whose vertices run clockwise, so the winding is chosen such that
    // cross(b - a, c - a) points along `outward`. Degenerate triangles are dropped.
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c, const Vec3& outward);
    void AddQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, const Vec3& outward);

    // Smooth normals: area-weighted face normals summed over the vertices that share a position
    // and a smoothing group (so seams of the texture mapping do not show in the shading).
    void ComputeNormals();

    // Appends `other` (its smoothing groups offset by `groupOffset`).
    void Append(const MeshData& other, int groupOffset = 0);

    void Translate(const Vec3& d);

    // The same vertices and faces with every position moved to shape(param of the vertex):
    // morph keys made this way pair with the original vertex for vertex. Normals are recomputed.
    MeshData Reshaped(const std::function<Vec3(double u, double v)>& shape) const;
};

// A (nu + 1) x (nv + 1) vertex grid over the parameter square [0,1]^2 mapped by `surface`, with
// faces oriented towards `outward`(u, v, position). With `uv`, vertex (i, j) gets texture
// coordinates uv(i / nu, j / nv); without it, a wrapped direction (wrapU, wrapV) shares its
// first and last column of vertices, so the shading has no seam at all.
struct GridDesc {
    int nu = 1, nv = 1;
    bool wrapU = false, wrapV = false;
    std::function<Vec3(double u, double v)> surface;
    std::function<Vec3(double u, double v, const Vec3& p)> outward;
    std::function<Vec2(double u, double v)> uv;  // optional
    int group = 0;
    // Split every cell along the same diagonal (needed where several shapes share the faces);
    // otherwise along the shorter one.
    bool fixedDiagonal = false;
    // Rows v = 0 and v = 1 are single points (a sphere's poles): make each one shared vertex.
    bool poles = false;
    // Add a sliver of cells (2% of a cell wide) at both ends of u (and of v), so a vertex on a
    // texture seam, which only its own side's faces touch, still gets the surface's normal when
    // normals are recomputed from the faces.
    bool sliverU = false, sliverV = false;
};
void AddGrid(MeshData& mesh, const GridDesc& grid);

}  // namespace assetgen
