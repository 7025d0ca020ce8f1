#include "star_intro_scene.h"

CStarIntroScene::CStarIntroScene(std::int32_t width, std::int32_t height)
    : SceneHead(width, height) {}

void CStarIntroScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);
  // The scene's own objects are not built yet.
}

void CStarIntroScene::Enter(IDirect3DDevice8* device) {
  fadeAlpha = 255;
  SetupLight(device);
}

void CStarIntroScene::SetupLight(IDirect3DDevice8* device) {
  device->SetRenderState(D3DRS_AMBIENT, 0xffcccccc);
  D3DLIGHT8 light = MakeSceneLight(1000.0f);
  light.Position = {10.0f, 10.0f, -100.0f};
  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

void CStarIntroScene::Update(IDirect3DDevice8*, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  // Animation and camera come with the scene's own objects.
}

void CStarIntroScene::Render(IDirect3DDevice8* device) {
  BeginSceneFrame(device, kSceneBlack);
  // The scene's own objects are not built yet.
  DrawSceneOverlay(device);
  EndSceneFrame(device);
}

void CStarIntroScene::Release() { ReleaseHead(); }
