/*
 * Draws a concrete hall with three glass boxes, each holding a particle fountain and a morphing
 * mesh. Update stores the time, advances the fountains and moves the camera; Render then derives
 * the morph weight and the spins from the stored time. One box mesh and one morph mesh serve all
 * three places, so the draw helpers set placement, material and flags again before each draw. The
 * world transform read at the start of Render is the common base that the helpers return to.
 */
#include "glass_box_scene.h"

#include <cmath>
#include <initializer_list>

namespace {

constexpr SceneMaterial kRoomGrey = PlainMaterial(0.5f, 0.5f, 0.5f, 1.0f);
constexpr SceneMaterial kBandWhite = PlainMaterial(1.0f, 1.0f, 1.0f, 0.5f);
constexpr SceneMaterial kFountainWhite = PlainMaterial(1.0f, 1.0f, 1.0f, 0.3f);
constexpr SceneMaterial kMorphGrey = PlainMaterial(0.8f, 0.8f, 0.8f, 0.6f);


// Every grid of this hall comes from here, so all of them stand still and none is additive. The
// caller takes ownership, and Release has to free the result.
CGridPlane* MakeGrid(IDirect3DDevice8* device, float sizeX, float sizeZ, UINT cells, INT repeat,
                     const char* texture) {
  auto* grid = new CGridPlane(device, sizeX, sizeZ, cells, repeat, 0xffffffff, texture);
  grid->scrollSpeed = 0.0f;
  grid->additive = false;
  return grid;
}

// The three fountains differ only in x. All settings are in place before CreateVertexBuffer runs,
// so it can rely on them; add new settings above that call.
CParticleSystem* MakeFountain(IDirect3DDevice8* device, float x) {
  auto* fountain = new CParticleSystem();
  fountain->LoadTexture(device, "PARTICLE01");
  fountain->maxParticles = 200;
  fountain->emitterPos = {x, 10.0f, 50.0f};
  fountain->emitCount = 2;
  fountain->emitInterval = 0.05f;
  fountain->lifetime = 8.0f;
  fountain->pointSize = 5.5f;
  fountain->colour = {0.5f, 0.2f, 0.2f, 0.3f};
  fountain->emitVelocity = {0.0f, 1.0f, 0.0f};
  fountain->acceleration = {1.0f, 1.0f, 1.0f};
  fountain->targetVelocity = {0.0f, 5.0f, 0.0f};
  fountain->spread = 8.5f;
  fountain->CreateVertexBuffer(device);
  return fountain;
}

}  // namespace

CGlassBoxScene::CGlassBoxScene(std::int32_t width, std::int32_t height)
    : SceneHead(width, height) {}

void CGlassBoxScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);
  floorGrid = MakeGrid(device, 200.0f, 200.0f, 4, 4, "CONCRETE01");
  platformGrid = MakeGrid(device, 200.0f, 80.0f, 1, 1, "CONCRETE01");
  warningGrid = MakeGrid(device, 20.0f, 5.0f, 1, 1, "WARN01");
  wallGrid = MakeGrid(device, 200.0f, 100.0f, 1, 1, "CONCRETE01");

  glassBox = NewLoadedMesh<CMeshObject>(device, "GLAS_BOX", "METAL05", "ENV05");
  glassBox->additive = false;
  glassBox->shadeMode = D3DSHADE_GOURAUD;
  glassBox->scrollSpeed = 0.0f;
  glassBox->scrollStage = 0;

  fountain1 = MakeFountain(device, -60.0f);
  fountain2 = MakeFountain(device, 0.0f);
  fountain3 = MakeFountain(device, 60.0f);

  band = NewLoadedMesh<CMeshObject>(device, "BAND01", "Restricted", nullptr);
  band->additive = true;
  band->cullMode = D3DCULL_NONE;
  band->shadeMode = D3DSHADE_GOURAUD;
  // The only moving texture among the meshes and grids here; the others get a scroll speed of 0.
  band->scrollSpeed = 0.01f;
  band->scrollStage = 0;

  lifeMorph = new CMorphMesh(device);
  lifeMorph->Load("LIFE", "LIFE_GRP");
  lifeMorph->LoadTextures("ENV03", "ENV05");
  lifeMorph->scrollSpeed = 0.0f;
}

// Sets light state only. Fog is not touched, so the device keeps whatever fog state it had on
// entry.
void CGlassBoxScene::Enter(IDirect3DDevice8* device) { SetupSceneLight(device); }

// The fountains advance by the elapsed step, while the camera is worked out from the absolute
// time. The fountains come before the camera test, so they run on even when there is no camera.
void CGlassBoxScene::Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  for (CParticleSystem* fountain : {fountain1, fountain2, fountain3})
    if (fountain) fountain->Update(elapsed);
  if (!camera) return;
  // Sways side to side and up and down in front of the platform.
  const float a = 0.4f * time;
  // The eye stays inside the hall: x runs from -90 to 90 between walls at -100 and 100, y from 30
  // to 90 under the ceiling at 95, and z stays 10 in front of the near wall. The aim point swings
  // 20 to each side at twice the eye's rate. At time 0 the eye is at (0, 90, -90) and looks at (0,
  // 40, 0).
  camera->Apply(device, 90.0f * std::sin(a), 30.0f * std::cos(a) + 60.0f, -90.0f,
                20.0f * std::sin(a + a), 40.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1000.0f);
}

void CGlassBoxScene::Render(IDirect3DDevice8* device) {
  BeginSceneFrame(device, kSceneDarkGrey);
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  DrawRoom(device);
  // The band is additive, so the room must already be in the frame for it to add to. At z = 99 it
  // hangs one unit before the wall at z = 100.
  if (band) {
    band->SetPlacement(0.0f, 10.0f, 99.0f, -kHalfPi, 0.0f, 0.0f, 1.0f);
    ApplyMaterial(band, kBandWhite);
    band->Draw(20);
  }
  // One shape for the three copies of a frame.
  const float weight = std::cos(0.9f * time);
  DrawGlassBox(device, -60.0f, savedWorld);
  // A fountain sets no placement of its own and draws under the current world transform.
  // DrawGlassBox has just put the saved one back, so keep the box before its fountain.
  DrawParticles1(device);
  // The copies share a weight but not a spin: the left one turns faster than the middle one, and
  // the right one turns the other way.
  DrawLifeMorph(-83.0f, 0.71428573f * time, weight);
  DrawGlassBox(device, 0.0f, savedWorld);
  DrawParticles2(device);
  device->SetTransform(D3DTS_WORLD, &savedWorld);
  DrawLifeMorph(0.0f, 0.5f * time, weight);
  DrawGlassBox(device, 60.0f, savedWorld);
  DrawParticles3(device);
  device->SetTransform(D3DTS_WORLD, &savedWorld);
  DrawLifeMorph(83.0f, -0.5f * time, weight);
  DrawSceneOverlay(device);
  EndSceneFrame(device);
}

// Opaque, with back faces culled. The saved world transform is set again at the end because what
// follows may draw without a placement.
void CGlassBoxScene::DrawGlassBox(IDirect3DDevice8* device, float x, const D3DMATRIX& savedWorld) {
  if (!glassBox) return;
  glassBox->SetPlacement(x, 10.0f, 50.0f, 0.0f, 0.0f, 0.0f, 1.0f);
  ApplyMaterial(glassBox, kPlainWhite);
  glassBox->additive = false;
  glassBox->cullMode = D3DCULL_CCW;
  glassBox->Draw(200);
  device->SetTransform(D3DTS_WORLD, &savedWorld);
}

// Additive and from both sides: back faces first, then front faces. The scale 0.7 also scales
// the position, which puts each copy inside its box.
void CGlassBoxScene::DrawLifeMorph(float x, float spin, float weight) {
  if (!lifeMorph) return;
  // For the left copy, -83 * 0.7 = -58.1 and 73 * 0.7 = 51.1, close to its box at x = -60, z = 50.
  // A change of scale therefore moves the copies too, and x and z must be adjusted with it.
  lifeMorph->SetPlacement(x, 10.0f, 73.0f, 0.0f, spin, 0.0f, 0.7f);
  ApplyMaterial(lifeMorph, kMorphGrey);
  lifeMorph->Morph(weight);
  lifeMorph->shadeMode = D3DSHADE_GOURAUD;
  lifeMorph->additive = true;
  lifeMorph->fillMode = D3DFILL_SOLID;
  // Each call ends with counter-clockwise culling, so the first pass has to set clockwise again
  // for the next copy.
  lifeMorph->cullMode = D3DCULL_CW;
  lifeMorph->Draw(300);
  lifeMorph->fillMode = D3DFILL_SOLID;
  lifeMorph->cullMode = D3DCULL_CCW;
  lifeMorph->Draw(300);
}

void CGlassBoxScene::DrawRoom(IDirect3DDevice8* device) {
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  // Sets everything a grid needs for one draw, because floorGrid appears twice with different
  // culling and wallGrid four times with different turns. The world transform is restored after
  // each draw.
  const auto draw = [&](CGridPlane* grid, float x, float y, float z, float rx, float ry,
                        INT cullMode) {
    if (!grid) return;
    grid->SetPlacement(x, y, z, rx, ry, 0.0f, 1.0f);
    ApplyMaterial(grid, kRoomGrey);
    grid->cullMode = cullMode;
    grid->Draw();
    device->SetTransform(D3DTS_WORLD, &savedWorld);
  };
  draw(platformGrid, 0.0f, 0.0f, 50.0f, 0.0f, 0.0f, D3DCULL_CCW);
  // The platform's front face: ten plates side by side at z = 10.
  float x = -90.0f;
  // Centres run from -90 to 90 in steps of 20, so plates 20 wide cover the platform's full width
  // from -100 to 100. Each is 5 high around y = -2.5 and closes the gap between the floor at -5
  // and the platform at 0.
  for (int i = 0; i < 10; ++i) {
    draw(warningGrid, x, -2.5f, 10.0f, -kHalfPi, 0.0f, D3DCULL_CCW);
    x += 20.0f;
  }
  draw(floorGrid, 0.0f, -5.0f, 0.0f, 0.0f, 0.0f, D3DCULL_CCW);
  draw(floorGrid, 0.0f, 95.0f, 0.0f, 0.0f, 0.0f, D3DCULL_CW);  // ceiling, seen from below
  // Walls 100 high centred at y = 45 reach from the floor at -5 to the ceiling at 95. The quarter
  // turn about x stands the flat grid up; the side walls need a further quarter turn about y.
  draw(wallGrid, 0.0f, 45.0f, -100.0f, kHalfPi, 0.0f, D3DCULL_CCW);
  draw(wallGrid, 0.0f, 45.0f, 100.0f, -kHalfPi, 0.0f, D3DCULL_CCW);
  draw(wallGrid, 100.0f, 45.0f, 0.0f, -kHalfPi, kHalfPi, D3DCULL_CCW);
  draw(wallGrid, -100.0f, 45.0f, 0.0f, -kHalfPi, -kHalfPi, D3DCULL_CCW);
}

void CGlassBoxScene::DrawFountain(IDirect3DDevice8* device, CParticleSystem* fountain) {
  if (!fountain) return;
  ApplyMaterial(fountain, kFountainWhite);
  fountain->Draw(device);
}

void CGlassBoxScene::DrawParticles1(IDirect3DDevice8* device) { DrawFountain(device, fountain1); }
void CGlassBoxScene::DrawParticles2(IDirect3DDevice8* device) { DrawFountain(device, fountain2); }
void CGlassBoxScene::DrawParticles3(IDirect3DDevice8* device) { DrawFountain(device, fountain3); }

void CGlassBoxScene::Release() {
  ReleaseHead();
  ReleaseAndDelete(band);
  ReleaseAndDelete(floorGrid);
  ReleaseAndDelete(platformGrid);
  ReleaseAndDelete(warningGrid);
  ReleaseAndDelete(glassBox);
  ReleaseAndDelete(wallGrid);
  ReleaseAndDelete(fountain1);
  ReleaseAndDelete(fountain2);
  ReleaseAndDelete(fountain3);
  delete lifeMorph;  // its destructor releases it
  // A plain delete leaves the pointer dangling, and DrawLifeMorph relies on null to skip the mesh.
  lifeMorph = nullptr;
}
