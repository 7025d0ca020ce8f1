#include "bend_box_scene.h"

CBendBoxScene::CBendBoxScene(std::int32_t width, std::int32_t height, std::int32_t renderTargetSize)
    : SceneHead(width, height), SceneRenderTarget(renderTargetSize) {}

void CBendBoxScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);
  CreateTarget(device);
  // The scene's own objects are not built yet.
}

void CBendBoxScene::Enter(IDirect3DDevice8* device) {
  SetupSceneLightFar(device);
  device->SetRenderState(D3DRS_FOGENABLE, FALSE);
}

void CBendBoxScene::Update(IDirect3DDevice8*, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  // Animation and camera come with the scene's own objects.
}

void CBendBoxScene::RenderTorusToTexture(IDirect3DDevice8* device) {
  D3DMATRIX savedWorld;
  BeginTargetPass(device, 0xff4c4c4c, &savedWorld);
  // The scene's own objects are not built yet.
  EndTargetPass(device, savedWorld);
}

void CBendBoxScene::Render(IDirect3DDevice8* device) {
  RenderTorusToTexture(device);
  BeginSceneFrame(device, kSceneBlack);
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  // The scene's own objects are not built yet.
  DrawSceneOverlay(device);
  EndSceneFrame(device);
}

void CBendBoxScene::Release() {
  ReleaseHead();
  ReleaseTarget();
}
