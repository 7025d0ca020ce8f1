// An X mesh that bends through one-weight vertex blending between two world matrices. Weights
// come from each vertex's place along the mesh's x extent; the matrices change every frame.
#pragma once

#include "d3d8_api.h"
#include "d3dx8_math.h"
#include "render_settings.h"

class CXFileMesh;

// Position, one blend weight, normal, one texture coordinate set: 36 bytes.
inline constexpr DWORD kBlendVertexFvf = D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TEX1;

// Blend weight of a vertex at u (0 at the smallest x, 1 at the largest) for profiles 0 to 2.
float BlendWeight(INT profile, float u);

class CBlendMesh : public RenderSettings {
 public:
  explicit CBlendMesh(IDirect3DDevice8* device);
  CBlendMesh(const CBlendMesh&) = delete;
  CBlendMesh& operator=(const CBlendMesh&) = delete;

  HRESULT Load(const char* name, INT profile);
  bool LoadTextures(const char* name0, const char* name1);
  void SetMaterial(float dr, float dg, float db, float da, float ar, float ag, float ab, float aa,
                   float sr, float sg, float sb, float sa, float er, float eg, float eb, float ea,
                   float power);
  // Sets the world matrix for the draws that follow; the bending mesh itself is not moved by it.
  void SetPlacement(float x, float y, float z, float rx, float ry, float rz, float s);
  void AnimateBend(float t, float a, float b, float c);
  void Draw(INT presetCode);
  void Release();

  D3DMATERIAL8 material{};
  CXFileMesh* mesh = nullptr;
  UINT vertexCount = 0;
  UINT faceCount = 0;
  IDirect3DVertexBuffer8* vertexBuffer = nullptr;
  IDirect3DIndexBuffer8* indexBuffer = nullptr;
  D3DXMATRIX blend0;
  D3DXMATRIX blend1;
};
