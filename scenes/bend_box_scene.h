// The bending box: the twelfth scene of the show.
#pragma once

#include <cstdint>

#include "blend_mesh.h"
#include "mesh_object.h"
#include "scene_common.h"

class CBendBoxScene : public SceneHead, public SceneRenderTarget {
 public:
  CBendBoxScene(std::int32_t width, std::int32_t height, std::int32_t renderTargetSize);

  void Create(IDirect3DDevice8* device);
  void Enter(IDirect3DDevice8* device);
  void Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t mode);
  void Render(IDirect3DDevice8* device);
  void Release();

  CMeshObject* torus = nullptr;
  CBlendMesh* box = nullptr;
  CBlendMesh* wireBox = nullptr;
  CMeshObject* sky = nullptr;

 private:
  void RenderTorusToTexture(IDirect3DDevice8* device);

  // The box's own first texture, which the render target replaces at every draw; the scene
  // gives it back, as the box does not own its textures.
  IDirect3DTexture8* boxOwnTexture0 = nullptr;
};
