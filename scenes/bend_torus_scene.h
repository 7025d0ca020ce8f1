// The bending torus: the ninth scene of the show.
#pragma once

#include <cstdint>

#include "blend_mesh.h"
#include "mesh_object.h"
#include "scene_common.h"

class CBendTorusScene : public SceneHead {
 public:
  CBendTorusScene(std::int32_t width, std::int32_t height);

  void Create(IDirect3DDevice8* device);
  void Enter(IDirect3DDevice8* device);
  void Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t mode);
  void Render(IDirect3DDevice8* device);
  void Release();

  CBlendMesh* torus = nullptr;
  CMeshObject* solidQuad = nullptr;
  CMeshObject* wireQuad = nullptr;
  // Scale of the wireframe quad: grows by 0.1 per rendered frame, back to 5.5 past 10.
  float pulseScale = 5.5f;

 private:
  void SetupLight(IDirect3DDevice8* device);
};
