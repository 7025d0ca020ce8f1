/*
 * Draws extruded letters and their reflection in a foggy concrete room. Render draws both copies
 * of the letters first and the room after them, because the additive floor has to blend over a
 * reflection that is already in the frame. Enter sets the light and fog, and Update places the
 * camera for the frame. Each object is reused for several draws, so its material, culling and
 * blending are set again on the way.
 */
#include "logo_scene.h"

#include <cmath>

namespace {

// For the ceiling and walls. The floor sets its own material, with 0.4 in place of the last value
// 1.
void SetRoomMaterial(CGridPlane* grid) {
  ApplyMaterial(grid, PlainMaterial(0.5f, 0.5f, 0.5f, 1));
}

}  // namespace

// The third argument is ignored: this scene draws straight to the frame and has no render target.
CLogoScene::CLogoScene(std::int32_t width, std::int32_t height, std::int32_t)
    : SceneHead(width, height) {}

void CLogoScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);

  floorGrid = new CGridPlane(device, 200.0f, 200.0f, 4, 4, 0xffffffff, "CONCRETE01");
  floorGrid->scrollSpeed = 0.0f;
  floorGrid->additive = false;

  wallGrid = new CGridPlane(device, 200.0f, 100.0f, 1, 1, 0xffffffff, "CONCRETE01");
  wallGrid->scrollSpeed = 0.0f;
  wallGrid->additive = false;

  logoText = new CShapeMesh(device);
  logoText->CreateText(18, "KESTRIN");
  logoText->LoadTextures("ENV01", "ENV01");
  logoText->additive = true;
  logoText->shadeMode = D3DSHADE_GOURAUD;
  logoText->scrollSpeed = 0.0f;
  logoText->scrollStage = 0;
}

void CLogoScene::Enter(IDirect3DDevice8* device) {
  SetupSceneLight(device);
  // Fog grows from 90 to the common end at 500. At a depth of 110, about that of the far wall,
  // (500 - 110) / (500 - 90) leaves some 95% of the surface colour.
  SetupSceneFog(device, 90.0f);
}

void CLogoScene::Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  const float eyeX = 7.0f * std::sin(time * 0.4f);
  // Create must have run, since the camera is used without a test. The aim point moves with the
  // eye, so the view direction stays (6, -5, 10) and the camera slides up to 7 units each way
  // without turning.
  camera->Apply(device, eyeX, 5.0f, -10.0f, eyeX + 6.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1000.0f);
}

void CLogoScene::Render(IDirect3DDevice8* device) {
  BeginSceneFrame(device, kSceneDarkGrey);
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  if (logoText) {
    // The letters, then their mirror copy hanging under the floor; back faces first.
    ApplyMaterial(logoText, PlainMaterial(1, 1, 1, 0.5f));
    logoText->SetPlacement(0.0f, -0.01f, 0.0f, 0.0f, 0.0f, 0.0f, 5.0f);
    logoText->cullMode = D3DCULL_CW;
    logoText->Draw(310);
    // This mode stays on the object, so the mirror copy below has to start by setting clockwise
    // culling again.
    logoText->cullMode = D3DCULL_CCW;
    logoText->Draw(310);
    device->SetTransform(D3DTS_WORLD, &savedWorld);

    ApplyMaterial(logoText, PlainMaterial(0.8f, 0.8f, 0.8f, 0.2f));
    // The half turn about x sends y to -y and z to -z. Being a rotation and not a true reflection,
    // it keeps the winding of the triangles, so the same order of cull modes still gives back
    // faces first.
    logoText->SetPlacement(0.0f, -0.01f, -0.4f, kPi, 0.0f, 0.0f, 5.0f);
    logoText->cullMode = D3DCULL_CW;
    logoText->Draw(310);
    logoText->cullMode = D3DCULL_CCW;
    logoText->Draw(310);
  }
  DrawRoom(device);
  DrawSceneOverlay(device);
  EndSceneFrame(device);
}

// Floor (additive, so the mirror copy shows through), ceiling and four walls, all unculled.
void CLogoScene::DrawRoom(IDirect3DDevice8* device) {
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  if (floorGrid) {
    floorGrid->SetPlacement(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    ApplyMaterial(floorGrid, PlainMaterial(0.5f, 0.5f, 0.5f, 0.4f));
    // The same grid becomes the opaque ceiling a few lines on, so both draws must set this flag
    // themselves.
    floorGrid->additive = true;
    floorGrid->cullMode = D3DCULL_NONE;
    floorGrid->Draw();
    device->SetTransform(D3DTS_WORLD, &savedWorld);

    floorGrid->SetPlacement(0.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    SetRoomMaterial(floorGrid);
    floorGrid->additive = false;
    floorGrid->cullMode = D3DCULL_NONE;
    floorGrid->Draw();
    device->SetTransform(D3DTS_WORLD, &savedWorld);
  }
  if (wallGrid) {
    struct Wall {
      float x, z, rx, ry;
    };
    // Each wall is 100 high around y = 50 and so spans floor to ceiling. The turn about x stands
    // it up, and the turn about y swings the side walls round.
    const Wall walls[4] = {{0.0f, -100.0f, kHalfPi, 0.0f},
                           {0.0f, 100.0f, -kHalfPi, 0.0f},
                           {100.0f, 0.0f, -kHalfPi, kHalfPi},
                           {-100.0f, 0.0f, -kHalfPi, -kHalfPi}};
    for (const Wall& wall : walls) {
      wallGrid->SetPlacement(wall.x, 50.0f, wall.z, wall.rx, wall.ry, 0.0f, 1.0f);
      SetRoomMaterial(wallGrid);
      wallGrid->cullMode = D3DCULL_NONE;
      wallGrid->Draw();
      device->SetTransform(D3DTS_WORLD, &savedWorld);
    }
  }
}

void CLogoScene::Release() {
  ReleaseHead();
  ReleaseAndDelete(floorGrid);
  ReleaseAndDelete(wallGrid);
  ReleaseAndDelete(logoText);
}
