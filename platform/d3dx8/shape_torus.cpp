/*
 * Builds a torus about the z axis from a grid of rings times sides vertices, with a position and a
 * unit normal at each grid point. Both grid directions wrap round in the index loop, so the seams
 * reuse existing vertices. The finished arrays go to the shared mesh builder, and adjacency is
 * generated from the resulting mesh if asked for.
 */
#include <cmath>

#include "d3dx8_shapes.h"
#include "mesh_internal.h"

HRESULT D3DXCreateTorus(IDirect3DDevice8* device, float innerRadius, float outerRadius,
                        UINT sides, UINT rings, ID3DXMesh** mesh, ID3DXBuffer** adjacency) {
  if (adjacency) *adjacency = nullptr;
  if (!mesh) return D3DERR_INVALIDCALL;
  *mesh = nullptr;
  // The negated comparisons refuse NaN radii, and the 64-bit product cannot wrap before the test.
  if (!device || sides < 3 || rings < 3 || !(innerRadius >= 0.0f) || !(outerRadius >= 0.0f) ||
      static_cast<std::uint64_t>(sides) * rings > 0x1000000)
    return D3DERR_INVALIDCALL;
  d3dxmesh::MeshData data;
  data.fvf = D3DFVF_XYZ | D3DFVF_NORMAL;
  const DWORD count = sides * rings;
  data.vertices.resize(std::size_t(count) * 24);
  auto* v = reinterpret_cast<float*>(data.vertices.data());
  const double twoPi = 2.0 * 3.14159265358979323846;
  // Ring i turns by theta about z; side j goes round the tube by phi, from the outside.
  for (UINT i = 0; i < rings; ++i) {
    const double theta = twoPi * i / rings;
    const double ct = std::cos(theta), st = std::sin(theta);
    for (UINT j = 0; j < sides; ++j) {
      const double phi = twoPi * j / sides;
      const double cp = std::cos(phi), sp = std::sin(phi);
      // outerRadius reaches to the centre of the tube: with 2 and an innerRadius of 0.5, r runs
      // from 2.5 outside to 1.5 inside.
      const double r = outerRadius + innerRadius * cp;
      *v++ = static_cast<float>(r * ct);
      *v++ = static_cast<float>(r * st);
      *v++ = static_cast<float>(innerRadius * sp);
      *v++ = static_cast<float>(cp * ct);
      *v++ = static_cast<float>(cp * st);
      *v++ = static_cast<float>(sp);
    }
  }
  // Two triangles per quad, clockwise seen from outside the tube.
  for (UINT i = 0; i < rings; ++i) {
    // The last ring joins up with ring 0, as the last side does with side 0.
    const UINT i1 = (i + 1) % rings;
    for (UINT j = 0; j < sides; ++j) {
      const UINT j1 = (j + 1) % sides;
      const DWORD a = i * sides + j, b = i * sides + j1, c = i1 * sides + j, d = i1 * sides + j1;
      data.indices.insert(data.indices.end(), {a, c, b, b, c, d});
    }
  }
  data.attributes.assign(std::size_t(count) * 2, 0);
  HRESULT hr = d3dxmesh::CreateFromData(data, D3DXMESH_MANAGED, device, mesh);
  if (FAILED(hr) || !adjacency) return hr;
  if (FAILED(hr = D3DXCreateBuffer(count * 2 * 12, adjacency))) {
    (*mesh)->Release();
    *mesh = nullptr;
    return hr;
  }
  return (*mesh)->GenerateAdjacency(0.0f, static_cast<DWORD*>((*adjacency)->GetBufferPointer()));
}
