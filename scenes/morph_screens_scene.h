// The morph screens: the seventh scene of the show.
#pragma once

#include <cstdint>

#include "grid_plane.h"
#include "morph_mesh.h"
#include "scene_common.h"

// Joins the common scene head with a render target, so a torus can be drawn to a texture and shown
// on two screens. Create fills the pointers and Release must be called to free them, as no
// destructor is declared.
class CMorphScreensScene : public SceneHead, public SceneRenderTarget {
 public:
  CMorphScreensScene(std::int32_t width, std::int32_t height, std::int32_t renderTargetSize);

  void Create(IDirect3DDevice8* device);
  void Enter(IDirect3DDevice8* device);
  void Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t mode);
  void Render(IDirect3DDevice8* device);
  void Release();

  CMorphMesh* morphTorus = nullptr;
  CGridPlane* wall = nullptr;
  CGridPlane* rightScreen = nullptr;
  CGridPlane* leftScreen = nullptr;

 private:
  void RenderMorphToTexture(IDirect3DDevice8* device);
};
