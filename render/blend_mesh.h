// An X mesh that bends through one-weight vertex blending between two world matrices. Weights
// come from each vertex's place along the mesh's x extent; the matrices change every frame.
// The mesh always stands at the origin: a placement set before its draw is back in place after
// it, for the draws that follow.
#pragma once

#include "d3d8_api.h"
#include "d3dx8_math.h"
#include "render_settings.h"

class CXFileMesh;

// Position, one blend weight, normal, one texture coordinate set: 36 bytes.
inline constexpr DWORD kBlendVertexFvf = D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TEX1;

// Blend weight of a vertex at u (0 at the smallest x, 1 at the largest) for profiles 0 to 2.
float BlendWeight(INT profile, float u);

class CBlendMesh : public RenderSettings, public MaterialSlot {
 public:
  explicit CBlendMesh(IDirect3DDevice8* device);
  CBlendMesh(const CBlendMesh&) = delete;
  CBlendMesh& operator=(const CBlendMesh&) = delete;

  HRESULT Load(const char* name, INT profile);
  bool LoadTextures(const char* name0, const char* name1);
  void AnimateBend(float t, float a, float b, float c);
  void Draw(INT presetCode);
  void Release();

  CXFileMesh* mesh = nullptr;
  UINT vertexCount = 0;
  UINT faceCount = 0;
  IDirect3DVertexBuffer8* vertexBuffer = nullptr;
  IDirect3DIndexBuffer8* indexBuffer = nullptr;
  D3DXMATRIX blend0;
  D3DXMATRIX blend1;
};
