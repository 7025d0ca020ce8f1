#include "double_torus_scene.h"

#include <cmath>

CDoubleTorusScene::CDoubleTorusScene(std::int32_t width, std::int32_t height)
    : SceneHead(width, height) {}

void CDoubleTorusScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);

  wall = new CGridPlane(device, 700.0f, 700.0f, 8, 8, 0xffffffff, "METAL02");
  wall->scrollSpeed = -0.04f;
  wall->additive = false;

  textPlane = new CGridPlane(device, 700.0f, 700.0f, 15, 30, 0x334d4d4d, "text1");
  textPlane->scrollSpeed = 0.1f;
  textPlane->additive = true;

  doubleTorus = NewLoadedMesh<CBlendMesh>(device, "2Torus", "ENV03", "ENV05");
}

// Device state only: the schedule also runs it for the morph sphere scene.
void CDoubleTorusScene::Enter(IDirect3DDevice8* device) {
  SetupSceneLight(device);
  SetupSceneFog(device, 140.0f);
}

void CDoubleTorusScene::Update(IDirect3DDevice8* device, float time, float elapsed,
                               std::int32_t) {
  StoreTimes(time, elapsed);
  if (doubleTorus) doubleTorus->AnimateBend(time, 3.1f, 3.3f, 3.5f);
  // The eye swings on a line from upper right to lower left and back.
  const float c = std::cos(time);
  if (camera)
    camera->Apply(device, 130.0f * c, 90.0f * c, -230.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                  3000.0f);
}

void CDoubleTorusScene::Render(IDirect3DDevice8* device) {
  BeginSceneFrame(device, kSceneBlack);
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);

  // Upright behind the torus; the turn about z scrolls the metal vertically.
  if (wall) {
    wall->SetPlacement(0.0f, -70.0f, 65.0f, -kHalfPi, 0.0f, -kHalfPi, 1.0f);
    ApplyMaterial(wall, kPlainWhite);
    wall->cullMode = D3DCULL_CCW;
    wall->Draw();
    device->SetTransform(D3DTS_WORLD, &savedWorld);
  }

  // Drawn with its blend matrices; the draw puts the world transform back itself.
  if (doubleTorus) {
    ApplyMaterial(doubleTorus, kPlainWhite);
    doubleTorus->additive = false;
    doubleTorus->cullMode = D3DCULL_CCW;
    doubleTorus->shadeMode = D3DSHADE_GOURAUD;
    doubleTorus->scrollSpeed = 0.0f;
    doubleTorus->scrollStage = 0;
    doubleTorus->Draw(300);
  }

  // Through the torus, seen from both sides, its text added over what lies behind.
  if (textPlane) {
    ApplyMaterial(textPlane, PlainMaterial(1, 1, 1, 0.4f));
    textPlane->SetPlacement(0.0f, -70.0f, 0.0f, -kHalfPi, kPi, kPi, 1.0f);
    textPlane->cullMode = D3DCULL_NONE;
    textPlane->additive = true;
    textPlane->Draw();
  }

  DrawSceneOverlay(device);
  EndSceneFrame(device);
}

void CDoubleTorusScene::Release() {
  ReleaseHead();
  ReleaseAndDelete(wall);
  ReleaseAndDelete(textPlane);
  ReleaseAndDelete(doubleTorus);
}
