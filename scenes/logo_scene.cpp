#include "logo_scene.h"

CLogoScene::CLogoScene(std::int32_t width, std::int32_t height, std::int32_t)
    : SceneHead(width, height) {}

void CLogoScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);
  // The scene's own objects are not built yet.
}

void CLogoScene::Enter(IDirect3DDevice8* device) {
  SetupSceneLight(device);
  SetupSceneFog(device, 90.0f);
}

void CLogoScene::Update(IDirect3DDevice8*, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  // Animation and camera come with the scene's own objects.
}

void CLogoScene::Render(IDirect3DDevice8* device) {
  BeginSceneFrame(device, kSceneDarkGrey);
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  // The scene's own objects are not built yet.
  DrawSceneOverlay(device);
  EndSceneFrame(device);
}

void CLogoScene::Release() { ReleaseHead(); }
