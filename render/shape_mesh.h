// A mesh object whose geometry is generated at load time: a torus or a line of extruded 3-D
// text. Positions and normals only; textures reach it through the sphere-mapping presets.
#pragma once

#include "d3d8_api.h"
#include "d3dx8_mesh.h"
#include "render_settings.h"

class CShapeMesh : public RenderSettings, public MaterialSlot {
 public:
  explicit CShapeMesh(IDirect3DDevice8* device);
  CShapeMesh(const CShapeMesh&) = delete;
  CShapeMesh& operator=(const CShapeMesh&) = delete;

  bool LoadTextures(const char* name0, const char* name1);
  HRESULT CreateTorus(float innerRadius, float outerRadius, UINT sides, UINT rings);
  HRESULT CreateText(INT height, const char* text);
  void Draw(INT presetCode);
  // Releases the mesh and both textures, whatever ownsTextures holds.
  void Release();

  ID3DXMesh* mesh = nullptr;
};
