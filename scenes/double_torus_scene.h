// The double torus: the eleventh scene of the show. Its Enter only sets device state and
// also serves the morph sphere scene.
#pragma once

#include <cstdint>

#include "blend_mesh.h"
#include "grid_plane.h"
#include "scene_common.h"

class CDoubleTorusScene : public SceneHead {
 public:
  CDoubleTorusScene(std::int32_t width, std::int32_t height);

  void Create(IDirect3DDevice8* device);
  void Enter(IDirect3DDevice8* device);
  void Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t mode);
  void Render(IDirect3DDevice8* device);
  void Release();

  CBlendMesh* doubleTorus = nullptr;
  CGridPlane* wall = nullptr;
  CGridPlane* textPlane = nullptr;
};
