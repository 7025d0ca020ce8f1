/*
 * Builds the matrices and small managed textures that device tests draw with. The matrices are for
 * row vectors, with translation in the fourth row; their builders start from identity or zeros and
 * set only what differs. PixelSpace hands one of them to the device as its projection. The texture
 * makers fill their single level under a lock and return null if creation fails.
 */
#include "render_helpers.h"

#include <cmath>

#include "d3d8_testing.h"

namespace d3d8test {

D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

D3DMATRIX Translation(float x, float y, float z) {
  D3DMATRIX m = Identity();
  m._41 = x, m._42 = y, m._43 = z;
  return m;
}

D3DMATRIX Scaling(float x, float y, float z) {
  D3DMATRIX m = Identity();
  m._11 = x, m._22 = y, m._33 = z;
  return m;
}

D3DMATRIX RotationY(float a) {
  D3DMATRIX m = Identity();
  m._11 = std::cos(a), m._13 = -std::sin(a), m._31 = std::sin(a), m._33 = std::cos(a);
  return m;
}

// With row vectors the product applies a first and b second. r must start at zero because the
// inner loop adds to it.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

// Depth becomes z * _33 + _43: for zn = 1 and zf = 5 that is 0.25z - 0.25, so 1 gives 0 and 5
// gives 1.
D3DMATRIX OrthoLH(float w, float h, float zn, float zf) {
  D3DMATRIX m = Identity();
  m._11 = 2.0f / w, m._22 = 2.0f / h, m._33 = 1.0f / (zf - zn), m._43 = zn / (zn - zf);
  return m;
}

// Starts from zeros because _44 must stay 0: with _34 = 1, w is then exactly the view depth.
D3DMATRIX PerspectiveFovLH(float fovY, float aspect, float zn, float zf) {
  D3DMATRIX m{};
  const float y = 1.0f / std::tan(fovY / 2.0f);
  m._11 = y / aspect, m._22 = y, m._33 = zf / (zf - zn), m._34 = 1.0f, m._43 = -zn * zf / (zf - zn);
  return m;
}

void PixelSpace(IDirect3DDevice8* device, UINT w, UINT h) {
  const D3DMATRIX identity = Identity();
  const D3DMATRIX ortho = OrthoLH(static_cast<float>(w), static_cast<float>(h), 0.0f, 1.0f);
  device->SetTransform(D3DTS_WORLD, &identity);
  device->SetTransform(D3DTS_VIEW, &identity);
  device->SetTransform(D3DTS_PROJECTION, &ortho);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
}

IDirect3DTexture8* MakeTexture(IDirect3DDevice8* device, UINT w, UINT h, uint32_t (*fill)(UINT, UINT)) {
  IDirect3DTexture8* texture = nullptr;
  if (FAILED(device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture))) return nullptr;
  D3DLOCKED_RECT locked;
  texture->LockRect(0, &locked, nullptr, 0);
  for (UINT y = 0; y < h; ++y) {
    // Pitch counts bytes and may exceed w * 4, so rows are stepped in bytes before the cast.
    auto* row = reinterpret_cast<uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
    for (UINT x = 0; x < w; ++x) row[x] = fill(x, y);
  }
  texture->UnlockRect(0);
  return texture;
}

IDirect3DTexture8* SolidTexture(IDirect3DDevice8* device, uint32_t argb) {
  IDirect3DTexture8* texture = nullptr;
  if (FAILED(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture))) return nullptr;
  D3DLOCKED_RECT locked;
  texture->LockRect(0, &locked, nullptr, 0);
  *static_cast<uint32_t*>(locked.pBits) = argb;
  texture->UnlockRect(0);
  return texture;
}

}  // namespace d3d8test
