// The column hall: the fourth scene of the show.
#pragma once

#include <cstdint>

#include "fade_text.h"
#include "grid_plane.h"
#include "mesh_object.h"
#include "particle_system.h"
#include "scene_common.h"

class CColumnHallScene : public SceneHead {
 public:
  CColumnHallScene(std::int32_t width, std::int32_t height, std::int32_t renderTargetSize);

  void Create(IDirect3DDevice8* device);
  void Enter(IDirect3DDevice8* device);
  void Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t mode);
  void Render(IDirect3DDevice8* device);
  void Release();

  CMeshObject* columnSegment = nullptr;  // one segment, ten per stack, four stacks
  CMeshObject* columnBase = nullptr;     // under each stack
  CMeshObject* pipe = nullptr;           // two tilted glass pipes
  CMeshObject* sleeve = nullptr;
  CMeshObject* rotor = nullptr;           // two crossed spinning copies
  CGridPlane* floorGrid = nullptr;        // floor and ceiling
  CGridPlane* wallGrid = nullptr;         // the four walls
  CParticleSystem* particles1 = nullptr;  // drifts toward +x
  CParticleSystem* particles2 = nullptr;  // drifts toward -x
  CFadeText* fadeText1 = nullptr;
  CFadeText* fadeText2 = nullptr;
  CFadeText* fadeText3 = nullptr;
  CFadeText* fadeText4 = nullptr;

 private:
  void DrawColumns(IDirect3DDevice8* device);
  void DrawRoom(IDirect3DDevice8* device);
  void DrawSleeve(IDirect3DDevice8* device);
  void DrawParticles(IDirect3DDevice8* device);
  void DrawPipes(IDirect3DDevice8* device);
};
