#include "glass_box_scene.h"

CGlassBoxScene::CGlassBoxScene(std::int32_t width, std::int32_t height)
    : SceneHead(width, height) {}

void CGlassBoxScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);
  // The scene's own objects are not built yet.
}

void CGlassBoxScene::Enter(IDirect3DDevice8* device) { SetupSceneLight(device); }

void CGlassBoxScene::Update(IDirect3DDevice8*, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  // Animation and camera come with the scene's own objects.
}

void CGlassBoxScene::Render(IDirect3DDevice8* device) {
  BeginSceneFrame(device, kSceneDarkGrey);
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  // The scene's own objects are not built yet.
  DrawSceneOverlay(device);
  EndSceneFrame(device);
}

void CGlassBoxScene::Release() { ReleaseHead(); }
