// The torus in its rings: the sixth scene of the show.
#pragma once

#include <cstdint>

#include "mesh_object.h"
#include "scene_common.h"
#include "shape_mesh.h"

class CTorusRingsScene : public SceneHead {
 public:
  CTorusRingsScene(std::int32_t width, std::int32_t height);

  void Create(IDirect3DDevice8* device);
  void Enter(IDirect3DDevice8* device);
  void Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t mode);
  void Render(IDirect3DDevice8* device);
  void Release();

  CMeshObject* torus = nullptr;
  CShapeMesh* frame = nullptr;  // one square frame of the cage, drawn nine times
};
