#include "star_finale_scene.h"

CStarFinaleScene::CStarFinaleScene(std::int32_t width, std::int32_t height,
                                   std::int32_t renderTargetSize)
    : SceneHead(width, height), SceneRenderTarget(renderTargetSize) {}

void CStarFinaleScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);
  CreateTarget(device);
  // The scene's own objects are not built yet.
}

void CStarFinaleScene::Enter(IDirect3DDevice8* device) {
  fadeAlpha = 255;
  SetupLight(device);
}

// A white point light. The shared record's zero attenuation would divide by zero for a point
// light; constant attenuation 1 lights it evenly within its range.
void CStarFinaleScene::SetupLight(IDirect3DDevice8* device) {
  D3DLIGHT8 light = MakeSceneLight(1000.0f);
  light.Type = D3DLIGHT_POINT;
  light.Position = {10.0f, 100.0f, -100.0f};
  light.Attenuation0 = 1.0f;
  ApplySceneLight(device, light);
}

void CStarFinaleScene::Update(IDirect3DDevice8*, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  // Animation and camera come with the scene's own objects.
}

void CStarFinaleScene::RenderStarToTexture(IDirect3DDevice8* device) {
  D3DMATRIX savedWorld;
  BeginTargetPass(device, kSceneDarkGrey, &savedWorld);
  // The scene's own objects are not built yet.
  EndTargetPass(device, savedWorld);
}

void CStarFinaleScene::Render(IDirect3DDevice8* device) {
  RenderStarToTexture(device);
  BeginSceneFrame(device, 0xffffffff);
  // The scene's own objects are not built yet.
  DrawOverlay(device);
  EndSceneFrame(device);
}

// A fade from white down to 0 over the scene's target quads and text sprite.
void CStarFinaleScene::DrawOverlay(IDirect3DDevice8* device) {
  BeginOverlay(device, false);
  // The scene's target quads and text sprite are not built yet; they go under the fade.
  if (fadeAlpha > 0) fadeAlpha -= 5;
  if (fader) fader->Draw(device, fadeAlpha, 255, 255, 255);
  if (letterbox) letterbox->Draw(device);
  EndOverlay(device);
}

void CStarFinaleScene::Release() {
  ReleaseHead();
  ReleaseTarget();
}
