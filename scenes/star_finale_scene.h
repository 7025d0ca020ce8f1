// The star finale: the last scene of the show; it runs until the user quits.
#pragma once

#include <cstdint>

#include "blend_mesh.h"
#include "fade_text.h"
#include "scene_common.h"
#include "screen_quad.h"

// Draws a bending star over a white background, with pictures of a second, red star sliding across
// it. Create comes before the other calls, and Update before Render, which reads the stored time.
class CStarFinaleScene : public SceneHead, public SceneRenderTarget {
 public:
  CStarFinaleScene(std::int32_t width, std::int32_t height, std::int32_t renderTargetSize);

  void Create(IDirect3DDevice8* device);
  void Enter(IDirect3DDevice8* device);
  void Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t mode);
  void Render(IDirect3DDevice8* device);
  void Release();

  CBlendMesh* star = nullptr;
  CBlendMesh* targetStar = nullptr;
  // Drawn twice a frame at different positions, always with the current target texture.
  CScreenQuad* targetQuad = nullptr;
  CFadeText* text = nullptr;

 private:
  void SetupLight(IDirect3DDevice8* device);
  void RenderStarToTexture(IDirect3DDevice8* device);
  void DrawOverlay(IDirect3DDevice8* device);
};
