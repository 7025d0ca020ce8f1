// The bending box: the twelfth scene of the show.
#pragma once

#include <cstdint>

#include "blend_mesh.h"
#include "mesh_object.h"
#include "scene_common.h"

// Update bends both boxes before Render draws them, and Create must come before either has
// anything to show.
class CBendBoxScene : public SceneHead,
                      public SceneRenderTarget,
                      public BoxSceneObjects<CBlendMesh> {
 public:
  CBendBoxScene(std::int32_t width, std::int32_t height, std::int32_t renderTargetSize);

  void Create(IDirect3DDevice8* device);
  void Enter(IDirect3DDevice8* device);
  void Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t mode);
  void Render(IDirect3DDevice8* device);
  void Release();

 private:
  // Runs before Render begins the main frame, because the solid box wears the picture drawn here.
  void RenderTorusToTexture(IDirect3DDevice8* device);
};
