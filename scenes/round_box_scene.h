// The rounded box: the eighth scene of the show.
#pragma once

#include <cstdint>

#include "mesh_object.h"
#include "scene_common.h"

// Joins the scene head, a render target for the torus picture and the shared box meshes, here with
// plain mesh boxes. Create must come before the other calls, and Release gives back all three
// parts.
class CRoundBoxScene : public SceneHead,
                       public SceneRenderTarget,
                       public BoxSceneObjects<CMeshObject> {
 public:
  CRoundBoxScene(std::int32_t width, std::int32_t height, std::int32_t renderTargetSize);

  void Create(IDirect3DDevice8* device);
  void Enter(IDirect3DDevice8* device);
  void Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t mode);
  void Render(IDirect3DDevice8* device);
  void Release();

 private:
  void RenderTorusToTexture(IDirect3DDevice8* device);
};
