/*
 * Recomputes vertex normals in place: the unit normals of the faces around a vertex are summed,
 * and the normalised sum is written to the vertex buffer. The adjacency argument is not used, so
 * vertices that share a position but not an index keep separate normals.
 */
#include <cmath>
#include <vector>

#include "mesh_internal.h"

HRESULT D3DXComputeNormals(ID3DXBaseMesh* mesh, const DWORD*) {
  if (!mesh) return D3DERR_INVALIDCALL;
  const d3d8::VertexLayout layout = d3d8::DescribeVertexFormat(mesh->GetFVF());
  // A negative offset means the format has no normal; positions are read as D3DXVECTOR3, hence
  // exactly three floats.
  if (layout.normal < 0 || layout.positionFloats != 3) return D3DERR_INVALIDCALL;
  const DWORD vertices = mesh->GetNumVertices(), faces = mesh->GetNumFaces();
  const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;

  BYTE* ib = nullptr;
  HRESULT hr = mesh->LockIndexBuffer(D3DLOCK_READONLY, &ib);
  if (FAILED(hr)) return hr;
  BYTE* vb = nullptr;
  if (FAILED(hr = mesh->LockVertexBuffer(0, &vb))) {
    mesh->UnlockIndexBuffer();
    return hr;
  }
  auto index = [&](std::size_t i) -> DWORD {
    return wide ? reinterpret_cast<const DWORD*>(ib)[i] : reinterpret_cast<const WORD*>(ib)[i];
  };
  auto position = [&](DWORD v) {
    return reinterpret_cast<const D3DXVECTOR3*>(vb + std::size_t(v) * layout.stride);
  };
  std::vector<D3DXVECTOR3> sums(vertices, D3DXVECTOR3(0, 0, 0));
  for (DWORD f = 0; f < faces; ++f) {
    const DWORD a = index(f * 3), b = index(f * 3 + 1), c = index(f * 3 + 2);
    // sums has one entry per vertex, so a face with an index out of range is left out.
    if (a >= vertices || b >= vertices || c >= vertices) continue;
    const D3DXVECTOR3 e1 = *position(b) - *position(a), e2 = *position(c) - *position(a);
    D3DXVECTOR3 n;
    D3DXVec3Cross(&n, &e1, &e2);
    const float length = D3DXVec3Length(&n);
    // Written as a negation so that a NaN length is skipped too.
    if (!(length > 0.0f)) continue;  // degenerate face
    // Unit length gives each face the same weight whatever its area: (0,0,1) and (0,1,0) sum to
    // (0,1,1), later about (0, 0.707, 0.707).
    n *= 1.0f / length;
    sums[a] += n;
    sums[b] += n;
    sums[c] += n;
  }
  for (DWORD v = 0; v < vertices; ++v) {
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, &sums[v]);
    auto* out = reinterpret_cast<float*>(vb + std::size_t(v) * layout.stride + layout.normal);
    out[0] = n.x;
    out[1] = n.y;
    out[2] = n.z;
  }
  mesh->UnlockVertexBuffer();
  mesh->UnlockIndexBuffer();
  return S_OK;
}
