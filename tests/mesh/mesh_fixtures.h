// Small meshes built in code, and helpers to read meshes back.
#pragma once

#include <cmath>
#include <cstring>
#include <vector>

#include "d3dx8_mesh.h"
#include "mesh_internal.h"

namespace mesh_test {

// Two vectors of three floats, 24 bytes, the same layout as a D3DFVF_XYZ | D3DFVF_NORMAL vertex.
struct PN {
  D3DXVECTOR3 p, n;
};

// Builds a mesh from raw floats, which must form whole vertices of the given fvf. Without
// attributes every face gets 0: 12 indices make four faces and so four zeros.
inline ID3DXMesh* Make(IDirect3DDevice8* device, DWORD fvf, const std::vector<float>& vertices,
                       const std::vector<DWORD>& indices, const std::vector<DWORD>& attributes = {},
                       DWORD options = D3DXMESH_SYSTEMMEM) {
  d3dxmesh::MeshData data;
  data.fvf = fvf;
  data.vertices.resize(vertices.size() * 4);
  std::memcpy(data.vertices.data(), vertices.data(), data.vertices.size());
  data.indices = indices;
  data.attributes = attributes.empty() ? std::vector<DWORD>(indices.size() / 3, 0) : attributes;
  ID3DXMesh* mesh = nullptr;
  d3dxmesh::CreateFromData(data, options, device, &mesh);
  return mesh;
}

inline d3dxmesh::MeshData Read(ID3DXMesh* mesh) {
  d3dxmesh::MeshData data;
  d3dxmesh::ReadData(mesh, data);
  return data;
}

inline std::vector<float> Floats(const d3dxmesh::MeshData& data) {
  std::vector<float> f(data.vertices.size() / 4);
  // Copying the bytes avoids reading a byte array through a float pointer. The vertex data must be
  // a multiple of four bytes long.
  std::memcpy(f.data(), data.vertices.data(), data.vertices.size());
  return f;
}

// A cube of 8 shared corners (12 faces, clockwise seen from outside), positions only.
inline ID3DXMesh* SharedCube(IDirect3DDevice8* device, DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL) {
  std::vector<float> v;
  const int stride = (fvf & D3DFVF_NORMAL) ? 6 : 3;
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose the signs of x, y and z: corner 5, binary 101, is (1, -1, 1).
    v.insert(v.end(), {i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    if (stride == 6) v.insert(v.end(), {0, 0, 0});
  }
  // Each face: four corners counter-clockwise seen from inside = clockwise from outside.
  const DWORD quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<DWORD> idx;
  // Splits the quad along its first and third corners, keeping the winding: {0, 2, 3, 1} becomes
  // 0, 2, 3 and 0, 3, 1.
  for (const auto& q : quads) idx.insert(idx.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
  return Make(device, fvf, v, idx);
}

// A UV sphere of radius 1 with shared vertices along each ring (poles duplicated per slice).
inline ID3DXMesh* Sphere(IDirect3DDevice8* device, int stacks, int slices) {
  // There are stacks + 1 rings of slices vertices, and stacks must be at least 2 for any face to
  // appear. With 4 stacks and 8 slices that makes 40 vertices and 48 faces.
  std::vector<float> v;
  for (int i = 0; i <= stacks; ++i) {
    const double theta = 3.14159265358979 * i / stacks;
    for (int j = 0; j < slices; ++j) {
      const double phi = 2 * 3.14159265358979 * j / slices;
      v.insert(v.end(), {float(std::sin(theta) * std::cos(phi)), float(std::cos(theta)),
                         float(std::sin(theta) * std::sin(phi)), 0, 0, 0});
    }
  }
  std::vector<DWORD> idx;
  for (int i = 0; i < stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      // The modulo joins the last slice to the first, so the seam shares its vertices.
      const DWORD a = i * slices + j, b = i * slices + (j + 1) % slices;
      const DWORD c = a + slices, d = b + slices;
      // At the top pole a and b coincide, and at the bottom c and d do, so the triangle that would
      // have no area is left out there.
      if (i > 0) idx.insert(idx.end(), {a, b, c});
      if (i < stacks - 1) idx.insert(idx.end(), {b, d, c});
    }
  return Make(device, D3DFVF_XYZ | D3DFVF_NORMAL, v, idx);
}

// The order of the corners sets the direction. Corners 0, 2, 3 of SharedCube give (0, 0, -1),
// which points out of the cube.
inline D3DXVECTOR3 FaceNormal(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c) {
  const D3DXVECTOR3 e1 = b - a, e2 = c - a;
  D3DXVECTOR3 n;
  D3DXVec3Cross(&n, &e1, &e2);
  D3DXVec3Normalize(&n, &n);
  return n;
}

}  // namespace mesh_test
