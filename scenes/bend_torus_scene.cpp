#include "bend_torus_scene.h"

CBendTorusScene::CBendTorusScene(std::int32_t width, std::int32_t height)
    : SceneHead(width, height) {}

void CBendTorusScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);
  // The scene's own objects are not built yet.
}

void CBendTorusScene::Enter(IDirect3DDevice8* device) {
  SetupLight(device);
  device->SetRenderState(D3DRS_FOGENABLE, FALSE);
}

void CBendTorusScene::SetupLight(IDirect3DDevice8* device) {
  D3DLIGHT8 light = MakeSceneLight(5000.0f);
  light.Position = {0.0f, 0.0f, -500.0f};
  ApplySceneLight(device, light);
}

void CBendTorusScene::Update(IDirect3DDevice8*, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  // Animation and camera come with the scene's own objects.
}

void CBendTorusScene::Render(IDirect3DDevice8* device) {
  BeginSceneFrame(device, kSceneBlack);
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  // The scene's own objects are not built yet.
  DrawSceneOverlay(device);
  EndSceneFrame(device);
}

void CBendTorusScene::Release() { ReleaseHead(); }
