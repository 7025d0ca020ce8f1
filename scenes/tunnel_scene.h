// The tunnel: the second scene of the show. The camera hangs in a concrete tunnel lined with a
// narrower tunnel of light panels whose textures stream past; red sparks fly towards it, and a
// torus drawn into the render target shows in three bobbing panels that fade out in turn.
#pragma once

#include <cstdint>

#include "grid_plane.h"
#include "particle_system.h"
#include "scene_common.h"
#include "screen_quad.h"
#include "shape_mesh.h"

class CTunnelScene : public SceneHead, public SceneRenderTarget {
 public:
  CTunnelScene(std::int32_t width, std::int32_t height, std::int32_t renderTargetSize);

  void Create(IDirect3DDevice8* device);
  void Enter(IDirect3DDevice8* device);
  void Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t mode);
  void Render(IDirect3DDevice8* device);
  void Release();

  CGridPlane* outerTunnel = nullptr;  // concrete walls
  CGridPlane* innerTunnel = nullptr;  // additive light panels
  CParticleSystem* sparks = nullptr;
  CScreenQuad* panelMiddle = nullptr;  // the three show the render target, borrowed
  CScreenQuad* panelRight = nullptr;
  CScreenQuad* panelLeft = nullptr;
  std::int32_t alphaMiddle = 180;
  std::int32_t alphaRight = 180;
  std::int32_t alphaLeft = 180;
  std::int32_t panelWidth = 0;
  std::int32_t panelHeight = 0;
  float startMs = 0.0f;         // millisecond clock when the scene became current
  CShapeMesh* torus = nullptr;  // drawn only into the render target

 private:
  void RenderTorusToTexture(IDirect3DDevice8* device);
  void DrawOuterTunnel(IDirect3DDevice8* device);
  void DrawInnerTunnel(IDirect3DDevice8* device);
  void DrawOverlay(IDirect3DDevice8* device);
};
