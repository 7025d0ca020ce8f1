#include "round_box_scene.h"

#include <cmath>

namespace {

constexpr float kQuarterPi = 0.785398185f;

CMeshObject* NewMesh(IDirect3DDevice8* device, const char* mesh, const char* texture0,
                     const char* texture1) {
  auto* object = new CMeshObject(device);
  object->Load(mesh, 0, true);
  object->LoadTextures(texture0, texture1);
  return object;
}

}  // namespace

CRoundBoxScene::CRoundBoxScene(std::int32_t width, std::int32_t height,
                               std::int32_t renderTargetSize)
    : SceneHead(width, height), SceneRenderTarget(renderTargetSize) {}

void CRoundBoxScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);
  CreateTarget(device);

  torus = NewMesh(device, "TORUS01", "METAL01", "ENV03");
  torus->shadeMode = D3DSHADE_FLAT;
  torus->scrollSpeed = 0.05f;
  torus->scrollStage = 0;

  box = NewMesh(device, "ROUNDBOX", "ENV05", "ENV06");
  box->shadeMode = D3DSHADE_FLAT;
  box->ownsTextures = false;
  boxOwnTexture0 = box->texture0;

  wireBox = NewMesh(device, "ROUNDBOX", "ENV05", "ENV05");
  sky = NewMesh(device, "SPHERE", "ENV03", "TEKNO01");
}

void CRoundBoxScene::Enter(IDirect3DDevice8* device) { SetupSceneLightFar(device); }

void CRoundBoxScene::Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  const float c = std::cos(0.4f * time);
  if (camera)
    camera->Apply(device, 0.0f, 120.0f * c, c * 50.0f - 200.0f, -30.0f, 20.0f, 0.0f, 0.0f, 1.0f,
                  0.0f, 3000.0f);
}

void CRoundBoxScene::RenderTorusToTexture(IDirect3DDevice8* device) {
  D3DMATRIX savedWorld;
  BeginTargetPass(device, 0xff7f7f7f, &savedWorld);
  if (torus) {
    torus->SetPlacement(0.0f, 0.0f, 0.0f, 0.0f, 0.5f * time, 0.0f, 1.0f);
    ApplyMaterial(torus, kPlainWhite);
    torus->additive = false;
    torus->cullMode = D3DCULL_CCW;
    torus->Draw(210);
  }
  EndTargetPass(device, savedWorld);
}

void CRoundBoxScene::Render(IDirect3DDevice8* device) {
  RenderTorusToTexture(device);
  BeginSceneFrame(device, kSceneBlack);
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);

  // The sky is seen from inside: clockwise culling keeps its inner faces.
  if (sky) {
    sky->SetPlacement(0.0f, 0.0f, 0.0f, 0.0f, 0.25f * time, 0.0f, 4.0f);
    ApplyMaterial(sky, kPlainWhite);
    sky->additive = true;
    sky->cullMode = D3DCULL_CW;
    sky->fillMode = D3DFILL_SOLID;
    sky->Draw(310);
    device->SetTransform(D3DTS_WORLD, &savedWorld);
  }
  // The box carries this frame's torus picture; the wireframe copy lies exactly on it.
  if (box) {
    box->SetPlacement(0.0f, 0.0f, 0.0f, kQuarterPi, 0.5f * time, kQuarterPi, 2.0f);
    ApplyMaterial(box, kPlainWhite);
    box->additive = false;
    box->cullMode = D3DCULL_CCW;
    box->texture0 = targetTexture;
    box->Draw(210);
    device->SetTransform(D3DTS_WORLD, &savedWorld);
  }
  if (wireBox) {
    wireBox->SetPlacement(0.0f, 0.0f, 0.0f, kQuarterPi, 0.5f * time, kQuarterPi, 2.0f);
    ApplyMaterial(wireBox, PlainMaterial(0.3f, 0.3f, 0.3f, 0.3f));
    wireBox->additive = true;
    wireBox->cullMode = D3DCULL_CCW;
    wireBox->fillMode = D3DFILL_WIREFRAME;
    wireBox->Draw(300);
    device->SetTransform(D3DTS_WORLD, &savedWorld);
  }

  DrawOverlay(device);
  EndSceneFrame(device);
}

// The common overlay with a fade from white and a step of 2.
void CRoundBoxScene::DrawOverlay(IDirect3DDevice8* device) {
  BeginOverlay(device, true);
  if (fadeAlpha > 5) fadeAlpha -= 2;
  if (fader) fader->Draw(device, fadeAlpha, 255, 255, 255);
  if (letterbox) letterbox->Draw(device);
  EndOverlay(device);
}

void CRoundBoxScene::Release() {
  ReleaseHead();
  ReleaseTarget();
  ReleaseAndDelete(sky);
  ReleaseAndDelete(torus);
  if (box) {
    // The box owns neither texture: give back the two it loaded, never the render target.
    if (boxOwnTexture0) boxOwnTexture0->Release();
    boxOwnTexture0 = nullptr;
    if (box->texture1) box->texture1->Release();
    box->texture0 = nullptr;
    box->texture1 = nullptr;
  }
  ReleaseAndDelete(box);
  ReleaseAndDelete(wireBox);
}
