/*
 * Draws a morphing torus twice a frame: first into a texture, then in the scene, where two tilted
 * screens show that texture. The texture pass has to end before the main frame begins, both
 * because scenes cannot nest and because the screens need this frame's picture. Update sets the
 * morph weight once, so both draws show the same shape. The render target owns the texture and the
 * screens merely point at it.
 */
#include "morph_screens_scene.h"

#include <cmath>

namespace {

// For the texture pass only, so the torus on the screens is red while the one in the scene gets
// the white material.
constexpr SceneMaterial kRed = PlainMaterial(1, 0, 0, 1);

// A screen that shows the render target, added over the scene.
CGridPlane* NewScreen(IDirect3DDevice8* device) {
  auto* screen = new CGridPlane(device, 150.0f, 100.0f, 1, 1, 0xffffffff, nullptr);
  screen->scrollSpeed = 0.0f;
  screen->additive = true;
  // The texture the screen will be given belongs to SceneRenderTarget, which releases it in
  // ReleaseTarget. The mark says that it is not the screen's own.
  screen->textureBorrowed = true;
  return screen;
}

}  // namespace

CMorphScreensScene::CMorphScreensScene(std::int32_t width, std::int32_t height,
                                       std::int32_t renderTargetSize)
    : SceneHead(width, height), SceneRenderTarget(renderTargetSize) {}

void CMorphScreensScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);

  wall = new CGridPlane(device, 700.0f, 700.0f, 8, 8, 0xffffffff, "METAL05");
  wall->scrollSpeed = 0.04f;
  wall->additive = false;

  rightScreen = NewScreen(device);
  leftScreen = NewScreen(device);

  morphTorus = new CMorphMesh(device);
  morphTorus->Load("MTORUS01", "MTORUS01_GRP");
  morphTorus->LoadTextures("METAL01", "ENV03");
  morphTorus->scrollSpeed = 0.05f;

  // The target comes last in this scene.
  CreateTarget(device);
}

void CMorphScreensScene::Enter(IDirect3DDevice8* device) {
  SetupSceneLight(device);
  // Fog runs from 300 to 500, so a point at depth 400 keeps half its colour. The eye is never more
  // than about 277 from the origin, which leaves the torus centre clear.
  SetupSceneFog(device, 300.0f);
}

void CMorphScreensScene::Update(IDirect3DDevice8* device, float time, float elapsed,
                                std::int32_t) {
  StoreTimes(time, elapsed);
  if (morphTorus) morphTorus->Morph(std::cos(0.9f * time));
  // One cosine drives both coordinates, so the eye moves on a straight line between (0, 120, -150)
  // and (0, -120, -250), looking at the origin.
  const float c = std::cos(0.6666667f * time);
  if (camera)
    camera->Apply(device, 0.0f, 120.0f * c, 50.0f * c - 200.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,
                  0.0f, 3000.0f);
}

void CMorphScreensScene::RenderMorphToTexture(IDirect3DDevice8* device) {
  D3DMATRIX savedWorld;
  // Fills savedWorld, which EndTargetPass needs. The pass sets no view or projection of its own
  // and works with those already on the device.
  BeginTargetPass(device, kSceneDarkGrey, &savedWorld);
  if (morphTorus) {
    morphTorus->SetPlacement(0.0f, 0.0f, 0.0f, 0.0f, 0.5f * time, 0.0f, 1.0f);
    ApplyMaterial(morphTorus, kRed);
    morphTorus->shadeMode = D3DSHADE_GOURAUD;
    morphTorus->cullMode = D3DCULL_CCW;
    morphTorus->Draw(210);
  }
  EndTargetPass(device, savedWorld);
}

void CMorphScreensScene::Render(IDirect3DDevice8* device) {
  RenderMorphToTexture(device);
  BeginSceneFrame(device, kSceneBlack);
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);

  if (wall) {
    wall->SetPlacement(0.0f, -70.0f, 190.0f, -1.5707964f, 0.0f, 0.0f, 1.0f);
    ApplyMaterial(wall, kPlainWhite);
    wall->cullMode = D3DCULL_CCW;
    wall->Draw();
    device->SetTransform(D3DTS_WORLD, &savedWorld);
  }
  if (rightScreen) {
    // The angles are -70 degrees about x and 40 about y; the left screen has -80 and -40. Both
    // lean away from upright and turn to opposite sides.
    rightScreen->SetPlacement(70.0f, 0.0f, 100.0f, -1.2217305f, 0.6981317f, 0.0f, 1.0f);
    ApplyMaterial(rightScreen, kPlainWhite);
    rightScreen->cullMode = D3DCULL_CCW;
    // Set at draw time because Create makes the target after the screens, when there was no
    // texture yet to hand them.
    rightScreen->texture = targetTexture;
    rightScreen->Draw();
  }
  if (leftScreen) {
    leftScreen->SetPlacement(-90.0f, -40.0f, 100.0f, -1.3962635f, -0.6981317f, 0.0f, 1.0f);
    ApplyMaterial(leftScreen, kPlainWhite);
    leftScreen->cullMode = D3DCULL_CCW;
    leftScreen->texture = targetTexture;
    leftScreen->Draw();
  }
  if (morphTorus) {
    // The same turn as in the texture pass; change both together or the screens will show another
    // pose.
    morphTorus->SetPlacement(0.0f, 0.0f, 0.0f, 0.0f, 0.5f * time, 0.0f, 1.0f);
    ApplyMaterial(morphTorus, kPlainWhite);
    morphTorus->shadeMode = D3DSHADE_GOURAUD;
    morphTorus->cullMode = D3DCULL_CCW;
    morphTorus->Draw(210);
    device->SetTransform(D3DTS_WORLD, &savedWorld);
  }

  DrawSceneOverlay(device);
  EndSceneFrame(device);
}

void CMorphScreensScene::Release() {
  ReleaseHead();
  ReleaseTarget();
  ReleaseAndDelete(wall);
  ReleaseAndDelete(rightScreen);
  ReleaseAndDelete(leftScreen);
  // The morph mesh gives its resources back in its destructor.
  delete morphTorus;
  morphTorus = nullptr;
}
