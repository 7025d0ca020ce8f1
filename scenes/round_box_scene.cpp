/*
 * Shows a spinning torus on the faces of a turning rounded box, inside a sky sphere. Each frame
 * first draws the torus into the render target, then opens the main frame and puts that texture on
 * the box. This replaces the texture the box was loaded with, so the shared box code keeps the
 * first pointer aside for release.
 */
#include "round_box_scene.h"

#include <cmath>

CRoundBoxScene::CRoundBoxScene(std::int32_t width, std::int32_t height,
                               std::int32_t renderTargetSize)
    : SceneHead(width, height), SceneRenderTarget(renderTargetSize) {}

void CRoundBoxScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);
  CreateTarget(device);

  CreateBoxObjects(device);
  box->shadeMode = D3DSHADE_FLAT;  // the bending box keeps Gouraud shading
}

void CRoundBoxScene::Enter(IDirect3DDevice8* device) { SetupSceneLightFar(device); }

void CRoundBoxScene::Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  // The eye slides on a straight line between (0, 120, -150) and (0, -120, -250). It looks at
  // (-30, 20, 0), so the box at the origin sits off centre.
  const float c = std::cos(0.4f * time);
  if (camera)
    camera->Apply(device, 0.0f, 120.0f * c, c * 50.0f - 200.0f, -30.0f, 20.0f, 0.0f, 0.0f, 1.0f,
                  0.0f, 3000.0f);
}

void CRoundBoxScene::RenderTorusToTexture(IDirect3DDevice8* device) {
  D3DMATRIX savedWorld;
  // This mid grey fills the texture around the torus and so becomes the ground colour of the box
  // faces.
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
    // Nothing is lost by overwriting the pointer: CreateBoxObjects kept the loaded texture in
    // boxOwnTexture0 and told the box that it owns no textures.
    box->texture0 = targetTexture;
    box->Draw(210);
    device->SetTransform(D3DTS_WORLD, &savedWorld);
  }
  if (wireBox) {
    // Angles and scale must match the box's; change the two placements together. It is additive,
    // so the box has to be drawn first.
    wireBox->SetPlacement(0.0f, 0.0f, 0.0f, kQuarterPi, 0.5f * time, kQuarterPi, 2.0f);
    ApplyMaterial(wireBox, PlainMaterial(0.3f, 0.3f, 0.3f, 0.3f));
    wireBox->additive = true;
    wireBox->cullMode = D3DCULL_CCW;
    wireBox->fillMode = D3DFILL_WIREFRAME;
    wireBox->Draw(300);
    device->SetTransform(D3DTS_WORLD, &savedWorld);
  }

  // The common overlay, fading from white by 2.
  DrawSceneOverlay(device, 2, kSceneWhite);
  EndSceneFrame(device);
}

void CRoundBoxScene::Release() {
  ReleaseHead();
  // Releasing the target first does no harm to the next step, which frees the texture in
  // boxOwnTexture0 and only clears the box's pointer to the target.
  ReleaseTarget();
  ReleaseBoxObjects();
}
