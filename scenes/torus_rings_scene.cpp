#include "torus_rings_scene.h"

#include <cmath>

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

}  // namespace

CTorusRingsScene::CTorusRingsScene(std::int32_t width, std::int32_t height)
    : SceneHead(width, height) {}

void CTorusRingsScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);
  torus = NewLoadedMesh<CMeshObject>(device, "TORUS01", "METAL01", "ENV03");
  torus->shadeMode = D3DSHADE_FLAT;
  torus->scrollSpeed = 0.05f;
  torus->scrollStage = 0;

  // Four sides and four rings: a square frame of four square bars.
  frame = new CShapeMesh(device);
  frame->CreateTorus(5.0f, 190.0f, 4, 4);
  frame->LoadTextures("ENV05", "ENV05");
  frame->additive = false;
  frame->shadeMode = D3DSHADE_FLAT;
  frame->scrollSpeed = 0.0f;
  frame->scrollStage = 0;
}

void CTorusRingsScene::Enter(IDirect3DDevice8* device) {
  SetupSceneLight(device);
  device->SetRenderState(D3DRS_FOGENABLE, FALSE);
}

void CTorusRingsScene::Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  if (!camera) return;
  // Up and down a slanted line in front of the torus, always looking at its centre.
  const float c = std::cos(0.4f * time);
  camera->Apply(device, 0.0f, 120.0f * c, 50.0f * c - 200.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                3000.0f);
}

void CTorusRingsScene::Render(IDirect3DDevice8* device) {
  BeginSceneFrame(device, kSceneBlack);
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  if (torus) {
    torus->SetPlacement(0.0f, 0.0f, 0.0f, 0.0f, 0.5f * time, 0.0f, 1.0f);
    ApplyMaterial(torus, kPlainWhite);
    torus->additive = false;
    torus->cullMode = D3DCULL_CCW;
    torus->Draw(200);
  }
  if (frame) {
    // Nine frames, 36 degrees apart about x (0 to 288), all turning against the torus.
    ApplyMaterial(frame, kPlainWhite);
    float degrees = 0.0f;
    for (int k = 0; k < 9; ++k) {
      frame->SetPlacement(0.0f, 0.0f, 0.0f, degrees * kDegreesToRadians, -0.5f * time, 0.0f, 1.0f);
      frame->Draw(300);
      degrees += 36.0f;
    }
  }
  device->SetTransform(D3DTS_WORLD, &savedWorld);
  DrawSceneOverlay(device);
  EndSceneFrame(device);
}

void CTorusRingsScene::Release() {
  ReleaseHead();
  ReleaseAndDelete(torus);
  ReleaseAndDelete(frame);
}
