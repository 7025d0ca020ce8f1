#include "double_torus_scene.h"

CDoubleTorusScene::CDoubleTorusScene(std::int32_t width, std::int32_t height)
    : SceneHead(width, height) {}

void CDoubleTorusScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);
  // The scene's own objects are not built yet.
}

void CDoubleTorusScene::Enter(IDirect3DDevice8* device) {
  SetupSceneLight(device);
  SetupSceneFog(device, 140.0f);
}

void CDoubleTorusScene::Update(IDirect3DDevice8*, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  // Animation and camera come with the scene's own objects.
}

void CDoubleTorusScene::Render(IDirect3DDevice8* device) {
  BeginSceneFrame(device, kSceneBlack);
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  // The scene's own objects are not built yet.
  DrawSceneOverlay(device);
  EndSceneFrame(device);
}

void CDoubleTorusScene::Release() { ReleaseHead(); }
