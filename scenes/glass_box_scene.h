// The glass-box hall: the fifth scene of the show.
#pragma once

#include <cstdint>

#include "grid_plane.h"
#include "mesh_object.h"
#include "morph_mesh.h"
#include "particle_system.h"
#include "scene_common.h"

class CGlassBoxScene : public SceneHead {
 public:
  CGlassBoxScene(std::int32_t width, std::int32_t height);

  void Create(IDirect3DDevice8* device);
  void Enter(IDirect3DDevice8* device);
  void Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t mode);
  void Render(IDirect3DDevice8* device);
  void Release();

  CGridPlane* floorGrid = nullptr;       // floor and ceiling
  CGridPlane* wallGrid = nullptr;        // the four walls
  CGridPlane* platformGrid = nullptr;    // top of the platform
  CGridPlane* warningGrid = nullptr;     // one plate of the platform's front, drawn ten times
  CMeshObject* band = nullptr;           // scrolling band before the far wall
  CMeshObject* glassBox = nullptr;       // drawn three times
  CParticleSystem* fountain1 = nullptr;  // left box
  CParticleSystem* fountain2 = nullptr;  // middle box
  CParticleSystem* fountain3 = nullptr;  // right box
  CMorphMesh* lifeMorph = nullptr;       // one copy in each box

 private:
  void DrawRoom(IDirect3DDevice8* device);
  void DrawParticles1(IDirect3DDevice8* device);
  void DrawParticles2(IDirect3DDevice8* device);
  void DrawParticles3(IDirect3DDevice8* device);
  void DrawFountain(IDirect3DDevice8* device, CParticleSystem* fountain);
  void DrawGlassBox(IDirect3DDevice8* device, float x, const D3DMATRIX& savedWorld);
  void DrawLifeMorph(float x, float spin, float weight);
};
