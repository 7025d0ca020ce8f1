#include "column_hall_scene.h"

CColumnHallScene::CColumnHallScene(std::int32_t width, std::int32_t height, std::int32_t)
    : SceneHead(width, height) {}

void CColumnHallScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);
  // The scene's own objects are not built yet.
}

void CColumnHallScene::Enter(IDirect3DDevice8* device) {
  SetupSceneLight(device);
  SetupSceneFog(device, 90.0f);
}

void CColumnHallScene::Update(IDirect3DDevice8*, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  // Animation and camera come with the scene's own objects.
}

void CColumnHallScene::Render(IDirect3DDevice8* device) {
  BeginSceneFrame(device, kSceneDarkGrey);
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  // The scene's own objects are not built yet.
  DrawOverlay(device);
  EndSceneFrame(device);
}

void CColumnHallScene::DrawOverlay(IDirect3DDevice8* device) {
  BeginOverlay(device, true);
  if (fadeAlpha > 5) fadeAlpha -= 5;
  if (fader) fader->Draw(device, fadeAlpha, 0, 0, 0);
  if (letterbox) letterbox->Draw(device);
  // The scene's text sprites are not built yet; they go over the bars.
  EndOverlay(device);
}

void CColumnHallScene::Release() { ReleaseHead(); }
