// Generated meshes checked by their shape.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "d3dx8_math.h"
#include "d3dx8_mesh.h"

// Every vertex of a generated torus lies `inner` from the circle of radius `outer` about z in the
// plane z = 0: the ring's centre line and the tube's radius.
inline void ExpectTorus(ID3DXMesh* mesh, float inner, float outer) {
  ASSERT_NE(mesh, nullptr);
  BYTE* data = nullptr;
  ASSERT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
  const DWORD stride = mesh->GetNumBytesPerVertex();
  float reach = 0, height = 0;
  for (DWORD i = 0; i < mesh->GetNumVertices(); ++i) {
    float p[3];
    std::memcpy(p, data + i * stride, sizeof p);
    const float fromAxis = std::hypot(p[0], p[1]);
    EXPECT_NEAR(std::hypot(fromAxis - outer, p[2]), inner, 1e-3f * outer) << "vertex " << i;
    reach = std::max(reach, fromAxis);
    height = std::max(height, std::fabs(p[2]));
  }
  mesh->UnlockVertexBuffer();
  EXPECT_NEAR(reach, outer + inner, 1e-3f * outer);
  EXPECT_NEAR(height, inner, 1e-3f * outer);
}

// The smallest and largest position of a mesh's vertices, per axis.
inline std::pair<D3DXVECTOR3, D3DXVECTOR3> Extent(ID3DXMesh* mesh) {
  D3DXVECTOR3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
  BYTE* data = nullptr;
  if (!mesh || FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data))) return {hi, lo};
  const DWORD stride = mesh->GetNumBytesPerVertex();
  for (DWORD i = 0; i < mesh->GetNumVertices(); ++i) {
    float p[3];
    std::memcpy(p, data + i * stride, sizeof p);
    lo = D3DXVECTOR3(std::min(lo.x, p[0]), std::min(lo.y, p[1]), std::min(lo.z, p[2]));
    hi = D3DXVECTOR3(std::max(hi.x, p[0]), std::max(hi.y, p[1]), std::max(hi.z, p[2]));
  }
  mesh->UnlockVertexBuffer();
  return {lo, hi};
}
