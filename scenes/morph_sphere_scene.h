// The morph sphere: the tenth scene of the show. It has no Enter of its own: the
// schedule runs the double torus scene's at each of its three switches.
#pragma once

#include <cstdint>

#include "grid_plane.h"
#include "morph_mesh.h"
#include "particle_system.h"
#include "scene_common.h"

class CMorphSphereScene : public SceneHead {
 public:
  CMorphSphereScene(std::int32_t width, std::int32_t height);

  void Create(IDirect3DDevice8* device);
  void Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t mode);
  void Render(IDirect3DDevice8* device);
  void Release();

  CMorphMesh* sphere = nullptr;
  CParticleSystem* particles = nullptr;
  CGridPlane* wall = nullptr;
};
