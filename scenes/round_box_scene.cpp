#include "round_box_scene.h"

CRoundBoxScene::CRoundBoxScene(std::int32_t width, std::int32_t height,
                               std::int32_t renderTargetSize)
    : SceneHead(width, height), SceneRenderTarget(renderTargetSize) {}

void CRoundBoxScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);
  CreateTarget(device);
  // The scene's own objects are not built yet.
}

void CRoundBoxScene::Enter(IDirect3DDevice8* device) { SetupSceneLightFar(device); }

void CRoundBoxScene::Update(IDirect3DDevice8*, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  // Animation and camera come with the scene's own objects.
}

void CRoundBoxScene::RenderTorusToTexture(IDirect3DDevice8* device) {
  D3DMATRIX savedWorld;
  BeginTargetPass(device, 0xff7f7f7f, &savedWorld);
  // The scene's own objects are not built yet.
  EndTargetPass(device, savedWorld);
}

void CRoundBoxScene::Render(IDirect3DDevice8* device) {
  RenderTorusToTexture(device);
  BeginSceneFrame(device, kSceneBlack);
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  // The scene's own objects are not built yet.
  DrawOverlay(device);
  EndSceneFrame(device);
}

// The common overlay with a fade from white and a step of 2.
void CRoundBoxScene::DrawOverlay(IDirect3DDevice8* device) {
  BeginOverlay(device, true);
  if (fadeAlpha > 5) fadeAlpha -= 2;
  if (fader) fader->Draw(device, fadeAlpha, 255, 255, 255);
  if (letterbox) letterbox->Draw(device);
  EndOverlay(device);
}

void CRoundBoxScene::Release() {
  ReleaseHead();
  ReleaseTarget();
}
