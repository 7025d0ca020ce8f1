// Small scenes for the device tests: matrices, vertex records and pixel access.
#pragma once

#include <cstdint>
#include <vector>

#include "d3d8_api.h"
#include "picture.h"

namespace d3d8test {

D3DMATRIX Identity();
D3DMATRIX Translation(float x, float y, float z);
D3DMATRIX Scaling(float x, float y, float z);
D3DMATRIX RotationY(float angle);
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b);
// Left-handed orthographic projection of a w x h box, depth zn..zf to 0..1.
D3DMATRIX OrthoLH(float w, float h, float zn, float zf);
// Left-handed perspective projection, vertical field of view fovY.
D3DMATRIX PerspectiveFovLH(float fovY, float aspect, float zn, float zf);

struct ColourVertex {  // D3DFVF_XYZ | D3DFVF_DIFFUSE
  float x, y, z;
  D3DCOLOR colour;
};
struct QuadVertex {  // D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1
  float x, y, z;
  D3DCOLOR colour;
  float u, v;
};
struct LitVertex {  // D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
struct BlendVertex {  // D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TEX1
  float x, y, z, weight;
  float nx, ny, nz;
  float u, v;
};
struct ScreenVertex {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1
  float x, y, z, rhw;
  D3DCOLOR colour;
  float u, v;
};

// Channel of an ARGB value: 24 alpha, 16 red, 8 green, 0 blue.
inline int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xff); }

// Sets up a pixel-space orthographic camera on a w x h target (x right, y up, origin at the
// centre) with lighting, depth and culling off.
void PixelSpace(IDirect3DDevice8* device, UINT w, UINT h);

// Draws a triangle strip of four vertices from user memory with the given format.
template <class V>
void DrawStrip(IDirect3DDevice8* device, DWORD fvf, const V (&v)[4]) {
  device->SetVertexShader(fvf);
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
}

// A w x h A8R8G8B8 texture filled by fill(x, y) (one level, managed pool).
IDirect3DTexture8* MakeTexture(IDirect3DDevice8* device, UINT w, UINT h, uint32_t (*fill)(UINT, UINT));
IDirect3DTexture8* SolidTexture(IDirect3DDevice8* device, uint32_t argb);

inline DWORD F2D(float f) {
  DWORD d;
  static_assert(sizeof d == sizeof f);
  __builtin_memcpy(&d, &f, sizeof d);
  return d;
}

}  // namespace d3d8test
