// The star intro: the first scene of the show. A chrome star spins inside a lattice of additive,
// scrolling logo bands while the camera swings down and up in front of it.
#pragma once

#include <cstdint>

#include "mesh_object.h"
#include "scene_common.h"

class CStarIntroScene : public SceneHead {
 public:
  CStarIntroScene(std::int32_t width, std::int32_t height);

  void Create(IDirect3DDevice8* device);
  void Enter(IDirect3DDevice8* device);
  void Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t mode);
  void Render(IDirect3DDevice8* device);
  void Release();

  CMeshObject* logoBand = nullptr;  // "BAND01", drawn 200 times a frame as the lattice
  CMeshObject* star = nullptr;      // "STAR", chrome

 private:
  void SetupLight(IDirect3DDevice8* device);
  void DrawLogoBands(IDirect3DDevice8* device);
};
