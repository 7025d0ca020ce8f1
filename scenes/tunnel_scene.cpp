#include "tunnel_scene.h"

#include "win_api.h"

CTunnelScene::CTunnelScene(std::int32_t width, std::int32_t height, std::int32_t renderTargetSize)
    : SceneHead(width, height), SceneRenderTarget(renderTargetSize) {}

void CTunnelScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);
  CreateTarget(device);
  // The scene's own objects are not built yet.
}

void CTunnelScene::Enter(IDirect3DDevice8* device) {
  SetupSceneLight(device);
  SetupSceneFog(device, 120.0f);
  startMs = static_cast<float>(timeGetTime());
}

void CTunnelScene::Update(IDirect3DDevice8*, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  // Animation and camera come with the scene's own objects.
}

void CTunnelScene::RenderTorusToTexture(IDirect3DDevice8* device) {
  D3DMATRIX savedWorld;
  BeginTargetPass(device, kSceneBlack, &savedWorld);
  // The scene's own objects are not built yet.
  EndTargetPass(device, savedWorld);
}

void CTunnelScene::Render(IDirect3DDevice8* device) {
  RenderTorusToTexture(device);
  BeginSceneFrame(device, kSceneBlack);
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  // The scene's own objects are not built yet.
  DrawOverlay(device);
  EndSceneFrame(device);
}

void CTunnelScene::DrawOverlay(IDirect3DDevice8* device) {
  BeginOverlay(device, false);
  if (fadeAlpha > 5) fadeAlpha -= 5;
  if (fader) fader->Draw(device, fadeAlpha, 0, 0, 0);
  // The scene's picture-in-picture panels are not built yet; they go under the bars.
  if (letterbox) letterbox->Draw(device);
  EndOverlay(device);
}

void CTunnelScene::Release() {
  ReleaseHead();
  ReleaseTarget();
}
