// The tunnel: the second scene of the show.
#pragma once

#include <cstdint>

#include "scene_common.h"

class CTunnelScene : public SceneHead, public SceneRenderTarget {
 public:
  CTunnelScene(std::int32_t width, std::int32_t height, std::int32_t renderTargetSize);

  void Create(IDirect3DDevice8* device);
  void Enter(IDirect3DDevice8* device);
  void Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t mode);
  void Render(IDirect3DDevice8* device);
  void Release();

  float startMs = 0.0f;  // millisecond clock when the scene became current

 private:
  void RenderTorusToTexture(IDirect3DDevice8* device);
  void DrawOverlay(IDirect3DDevice8* device);
};
