/*
 * Draws an opaque star and then a lattice of additive bands around it. Create loads one mesh for
 * the star and one for the bands, and the lattice comes from placing the band mesh again and
 * again. Update stores the time that drives the star's turn and moves the camera; it uses camera
 * unchecked, so Create must have run.
 */
#include "star_intro_scene.h"

#include <cmath>

namespace {

// Two directions of 10 bands in 10 layers make 200 draws, so the cost grows with the cube-like
// product 2 * size * size.
constexpr int kLatticeSize = 10;       // layers, and bands per direction in a layer
constexpr float kLatticeStep = 70.0f;  // spacing of layers and of bands

}  // namespace

CStarIntroScene::CStarIntroScene(std::int32_t width, std::int32_t height)
    : SceneHead(width, height) {}

void CStarIntroScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);

  logoBand = NewLoadedMesh<CMeshObject>(device, "BAND01", "KESTRIN", nullptr);
  // The additive and culling settings are made just once, here; DrawLogoBands relies on them.
  // Without culling the bands show from both sides.
  logoBand->additive = true;
  logoBand->cullMode = D3DCULL_NONE;
  logoBand->shadeMode = D3DSHADE_GOURAUD;
  logoBand->scrollSpeed = 0.00005f;
  logoBand->scrollStage = 0;

  star = NewLoadedMesh<CMeshObject>(device, "STAR", "ENV03", "ENV03");
  star->additive = false;
  star->cullMode = D3DCULL_CCW;
  star->shadeMode = D3DSHADE_GOURAUD;
  star->scrollSpeed = 0.0f;
  star->scrollStage = 0;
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

void CStarIntroScene::Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  // The eye moves between (100, 370, -100) at c = 1 and (200, -10, -100) at c = -1.
  const float c = std::cos(time * 0.25f);
  camera->Apply(device, 150.0f - 50.0f * c, 180.0f + 190.0f * c, -100.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                1.0f, 0.0f, 3000.0f);
}

void CStarIntroScene::Render(IDirect3DDevice8* device) {
  BeginSceneFrame(device, kSceneBlack);
  if (star) {
    star->SetPlacement(0.0f, 0.0f, 0.0f, 0.0f, 0.5f * time, 0.0f, 0.7f);
    ApplyMaterial(star, kPlainWhite);
    star->additive = false;
    star->Draw(300);
  }
  // The bands add their light to what is already in the frame, so the opaque star has to be there
  // first.
  DrawLogoBands(device);
  DrawSceneOverlay(device);
  EndSceneFrame(device);
}

// Each layer: ten bands along x, then ten turned to run along z; the layers are stacked in y.
void CStarIntroScene::DrawLogoBands(IDirect3DDevice8*) {
  if (!logoBand) return;
  ApplyMaterial(logoBand, PlainMaterial(1, 1, 1, 0.5f));
  float y = -200.0f;
  // Layers lie at y = -200, -130 and so on up to 430; the bands within a layer start at -150 and
  // end at 480.
  for (int i = 0; i < kLatticeSize; ++i) {
    float z = -150.0f;
    for (int j = 0; j < kLatticeSize; ++j) {
      logoBand->SetPlacement(0.0f, y, z, 0.0f, 0.0f, 0.0f, 1.0f);
      logoBand->Draw(20);
      z += kLatticeStep;
    }
    float x = -150.0f;
    for (int j = 0; j < kLatticeSize; ++j) {
      logoBand->SetPlacement(x, y, 0.0f, 0.0f, kHalfPi, 0.0f, 1.0f);
      logoBand->Draw(20);
      x += kLatticeStep;
    }
    y += kLatticeStep;
  }
}

void CStarIntroScene::Release() {
  ReleaseHead();
  ReleaseAndDelete(logoBand);
  ReleaseAndDelete(star);
}
