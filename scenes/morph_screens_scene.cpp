#include "morph_screens_scene.h"

CMorphScreensScene::CMorphScreensScene(std::int32_t width, std::int32_t height,
                                       std::int32_t renderTargetSize)
    : SceneHead(width, height), SceneRenderTarget(renderTargetSize) {}

void CMorphScreensScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);
  // The scene's own objects are not built yet.
  CreateTarget(device);
}

void CMorphScreensScene::Enter(IDirect3DDevice8* device) {
  SetupSceneLight(device);
  SetupSceneFog(device, 300.0f);
}

void CMorphScreensScene::Update(IDirect3DDevice8*, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  // Animation and camera come with the scene's own objects.
}

void CMorphScreensScene::RenderMorphToTexture(IDirect3DDevice8* device) {
  D3DMATRIX savedWorld;
  BeginTargetPass(device, kSceneDarkGrey, &savedWorld);
  // The scene's own objects are not built yet.
  EndTargetPass(device, savedWorld);
}

void CMorphScreensScene::Render(IDirect3DDevice8* device) {
  RenderMorphToTexture(device);
  BeginSceneFrame(device, kSceneBlack);
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  // The scene's own objects are not built yet.
  DrawSceneOverlay(device);
  EndSceneFrame(device);
}

void CMorphScreensScene::Release() {
  ReleaseHead();
  ReleaseTarget();
}
