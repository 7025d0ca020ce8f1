// The logo room: the third scene of the show. The product word in extruded letters stands on the
// glassy floor of a concrete room, mirrored beneath it, while the camera glides along its front.
#pragma once

#include <cstdint>

#include "grid_plane.h"
#include "scene_common.h"
#include "shape_mesh.h"

class CLogoScene : public SceneHead {
 public:
  CLogoScene(std::int32_t width, std::int32_t height, std::int32_t renderTargetSize);

  void Create(IDirect3DDevice8* device);
  void Enter(IDirect3DDevice8* device);
  void Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t mode);
  void Render(IDirect3DDevice8* device);
  void Release();

  CGridPlane* floorGrid = nullptr;  // floor (additive) and ceiling
  CGridPlane* wallGrid = nullptr;   // the four walls
  CShapeMesh* logoText = nullptr;   // the letters and their mirror copy

 private:
  void DrawRoom(IDirect3DDevice8* device);
};
