#include "bend_box_scene.h"

#include <cmath>

CBendBoxScene::CBendBoxScene(std::int32_t width, std::int32_t height, std::int32_t renderTargetSize)
    : SceneHead(width, height), SceneRenderTarget(renderTargetSize) {}

void CBendBoxScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);
  CreateTarget(device);

  CreateBoxObjects(device);
}

void CBendBoxScene::Enter(IDirect3DDevice8* device) {
  SetupSceneLightFar(device);
  device->SetRenderState(D3DRS_FOGENABLE, FALSE);
}

void CBendBoxScene::Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  // Both boxes bend alike, so the wireframe stays on the solid box.
  if (box) box->AnimateBend(time, 3.1f, 3.3f, 3.5f);
  if (wireBox) wireBox->AnimateBend(time, 3.1f, 3.3f, 3.5f);
  const float c = std::cos(0.4f * time);
  if (camera)
    camera->Apply(device, 0.0f, 40.0f * c, c * 20.0f - 110.0f, 0.0f, 20.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                  3000.0f);
}

// A half-size torus turning at 2/3 radian per second on a dark grey ground.
void CBendBoxScene::RenderTorusToTexture(IDirect3DDevice8* device) {
  D3DMATRIX savedWorld;
  BeginTargetPass(device, 0xff4c4c4c, &savedWorld);
  if (torus) {
    torus->SetPlacement(0.0f, 0.0f, 0.0f, 0.0f, 0.6666667f * time, 0.0f, 0.5f);
    ApplyMaterial(torus, kPlainWhite);
    torus->additive = false;
    torus->cullMode = D3DCULL_CCW;
    torus->Draw(200);
  }
  EndTargetPass(device, savedWorld);
}

void CBendBoxScene::Render(IDirect3DDevice8* device) {
  RenderTorusToTexture(device);
  BeginSceneFrame(device, kSceneBlack);
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);

  // The sky is seen from inside: clockwise culling keeps its inner faces.
  if (sky) {
    sky->SetPlacement(0.0f, 0.0f, 0.0f, 0.0f, 0.25f * time, 0.0f, 4.0f);
    ApplyMaterial(sky, kPlainWhite);
    sky->additive = false;
    sky->cullMode = D3DCULL_CW;
    sky->fillMode = D3DFILL_SOLID;
    sky->Draw(320);
    device->SetTransform(D3DTS_WORLD, &savedWorld);
  }
  // The boxes stand at the origin and bend with their own blend matrices. The box carries this
  // frame's torus picture; the dim wireframe copy is added over it.
  if (box) {
    ApplyMaterial(box, kPlainWhite);
    box->additive = false;
    box->cullMode = D3DCULL_CCW;
    box->texture0 = targetTexture;
    box->Draw(210);
    device->SetTransform(D3DTS_WORLD, &savedWorld);
  }
  if (wireBox) {
    ApplyMaterial(wireBox, PlainMaterial(0.5f, 0.5f, 0.5f, 0.3f));
    wireBox->additive = true;
    wireBox->cullMode = D3DCULL_CCW;
    wireBox->fillMode = D3DFILL_WIREFRAME;
    wireBox->Draw(300);
    device->SetTransform(D3DTS_WORLD, &savedWorld);
  }

  DrawSceneOverlay(device);
  EndSceneFrame(device);
}

void CBendBoxScene::Release() {
  ReleaseHead();
  ReleaseTarget();
  ReleaseBoxObjects();
}
