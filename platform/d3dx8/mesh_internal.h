// Shared pieces of the mesh implementation: vertex layouts and a CPU view of a mesh.
#pragma once

#include <cstdint>
#include <vector>

#include "d3dx8_mesh.h"

namespace d3dxmesh {

// Byte offsets of the components of one vertex format (-1 when absent).
struct VertexLayout {
  UINT stride = 0;
  int positionFloats = 0;  // 3, or 4 for transformed vertices
  int blendWeights = 0;    // floats after the position
  int blendOffset = -1;
  int normal = -1;
  int pointSize = -1;
  int diffuse = -1;
  int specular = -1;
  int texSets = 0;
  int tex[8] = {};
  int texFloats[8] = {};
};

VertexLayout LayoutOf(DWORD fvf);

// Meshes as plain arrays, for the builders and the loaders.
struct MeshData {
  DWORD fvf = 0;
  std::vector<std::uint8_t> vertices;  // stride * count bytes
  std::vector<DWORD> indices;          // three per face
  std::vector<DWORD> attributes;       // one per face
  DWORD VertexCount() const;
};

// Copies one vertex between formats: shared components as they are, the rest zero (diffuse
// colours white).
void ConvertVertex(const std::uint8_t* src, const VertexLayout& from, std::uint8_t* dst,
                   const VertexLayout& to);

// Creates a mesh from arrays (16-bit indices unless the options or the count need 32).
HRESULT CreateFromData(const MeshData& data, DWORD options, IDirect3DDevice8* device,
                       ID3DXMesh** mesh);

// Reads a mesh back into arrays.
HRESULT ReadData(ID3DXMesh* mesh, MeshData& data);

// New orders of faces and vertices (new index -> old index) and the attribute table.
struct Reordering {
  std::vector<DWORD> faces;
  std::vector<DWORD> vertices;
  std::vector<D3DXATTRIBUTERANGE> table;
};
void PlanOptimization(const MeshData& data, DWORD flags, Reordering& plan);

// Three neighbours per face from shared edges; vertices at equal positions count as one.
void Adjacency(const float* positions, UINT stride, DWORD vertexCount, const DWORD* indices,
               DWORD faceCount, DWORD* adjacency);

}  // namespace d3dxmesh
