#include "morph_sphere_scene.h"

CMorphSphereScene::CMorphSphereScene(std::int32_t width, std::int32_t height)
    : SceneHead(width, height) {}

void CMorphSphereScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);
  // The scene's own objects are not built yet.
}

void CMorphSphereScene::Update(IDirect3DDevice8*, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  // Animation and camera come with the scene's own objects.
}

void CMorphSphereScene::Render(IDirect3DDevice8* device) {
  BeginSceneFrame(device, kSceneBlack);
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  // The scene's own objects are not built yet.
  DrawSceneOverlay(device);
  EndSceneFrame(device);
}

void CMorphSphereScene::Release() { ReleaseHead(); }
