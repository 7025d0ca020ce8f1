#include "torus_rings_scene.h"

CTorusRingsScene::CTorusRingsScene(std::int32_t width, std::int32_t height)
    : SceneHead(width, height) {}

void CTorusRingsScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);
  // The scene's own objects are not built yet.
}

void CTorusRingsScene::Enter(IDirect3DDevice8* device) {
  SetupSceneLight(device);
  device->SetRenderState(D3DRS_FOGENABLE, FALSE);
}

void CTorusRingsScene::Update(IDirect3DDevice8*, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  // Animation and camera come with the scene's own objects.
}

void CTorusRingsScene::Render(IDirect3DDevice8* device) {
  BeginSceneFrame(device, kSceneBlack);
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  // The scene's own objects are not built yet.
  DrawSceneOverlay(device);
  EndSceneFrame(device);
}

void CTorusRingsScene::Release() { ReleaseHead(); }
