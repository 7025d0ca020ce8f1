// The plain drawable mesh: an X resource drawn with the object's material, up to two textures,
// the render settings and a texture-stage preset. Only attribute subset 0 is drawn.
#pragma once

#include "d3d8_api.h"
#include "d3dx8_mesh.h"
#include "render_settings.h"

// The render-settings fields are inherited so that scenes write them directly.
class CMeshObject : public RenderSettings, public MaterialSlot {
 public:
  explicit CMeshObject(IDirect3DDevice8* device);
  CMeshObject(const CMeshObject&) = delete;
  CMeshObject& operator=(const CMeshObject&) = delete;

  // Always returns 0; a mesh without normals gains computed ones.
  HRESULT Load(const char* name, UINT segments, bool fromResource);
  bool LoadTextures(const char* name0, const char* name1);
  void Draw(INT presetCode);
  void Release();
  HRESULT BuildSmoothMesh(UINT segments);

  INT nPatchHardware = 0;
  ID3DXMesh* mesh = nullptr;
  ID3DXMesh* smoothMesh = nullptr;
  UINT nPatchSegments = 0;
  DWORD materialCount = 0;
  ID3DXBuffer* materialBuffer = nullptr;
  ID3DXBuffer* adjacencyBuffer = nullptr;
};
