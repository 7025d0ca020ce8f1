// Shared pieces of the mesh implementation: a CPU view of a mesh and what works on it.
#pragma once

#include <cstdint>
#include <vector>

#include "d3d8_vertex_format.h"
#include "d3dx8_mesh.h"

namespace d3dxmesh {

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
void ConvertVertex(const std::uint8_t* src, const d3d8::VertexLayout& from, std::uint8_t* dst,
                   const d3d8::VertexLayout& to);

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
