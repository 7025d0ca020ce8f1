/*
 * Draws a closed room with four column stacks, a spinning rotor, a sleeve, two tilted pipes and
 * two particle streams, then lays four fading texts over it. Update advances the particles and the
 * camera, and Render sets the particle values that the next Update works with. The Draw helpers
 * take the world matrix they find as their base, so Render has to restore it before calling them.
 * Few meshes serve many places: one segment makes all the columns, and two grids make the six room
 * surfaces.
 */
#include "column_hall_scene.h"

#include <cmath>
#include <initializer_list>

namespace {

constexpr SceneMaterial kGrey = PlainMaterial(0.5f, 0.5f, 0.5f, 1.0f);
// Same grey as kGrey; only the fourth value, the alpha, is lower.
constexpr SceneMaterial kDim = PlainMaterial(0.5f, 0.5f, 0.5f, 0.2f);
constexpr SceneMaterial kGlass = PlainMaterial(0.8f, 0.8f, 0.8f, 0.6f);
constexpr SceneMaterial kSparks = PlainMaterial(1.0f, 1.0f, 1.0f, 0.5f);

constexpr float kPipeTilt = -0.57595867f;  // -33 degrees

// The four stacks, in drawing order.
constexpr float kStacks[4][2] = {
    {-20.0f, 20.0f}, {20.0f, 20.0f}, {-20.0f, -20.0f}, {20.0f, -20.0f}};

// The cull mode is not set here. Create sets it for the column meshes, and the sleeve and pipe get
// theirs right before drawing.
CMeshObject* MakeMesh(IDirect3DDevice8* device, const char* mesh, const char* texture0,
                      const char* texture1, bool additive, INT shadeMode) {
  auto* object = NewLoadedMesh<CMeshObject>(device, mesh, texture0, texture1);
  object->additive = additive;
  object->shadeMode = shadeMode;
  object->scrollSpeed = 0.0f;
  object->scrollStage = 0;
  return object;
}

// Both grids share the texture, the white vertex colour and a scroll speed of zero, so they differ
// only in size, cell count and texture repeat.
CGridPlane* MakeGrid(IDirect3DDevice8* device, float sizeX, float sizeZ, UINT cells, INT repeat) {
  auto* grid = new CGridPlane(device, sizeX, sizeZ, cells, repeat, 0xffffffff, "CONCRETE01");
  grid->scrollSpeed = 0.0f;
  grid->additive = false;
  return grid;
}

// The values the first update after the switch runs with; the draws overwrite them.
CParticleSystem* MakeStream(IDirect3DDevice8* device) {
  auto* stream = new CParticleSystem();
  stream->LoadTexture(device, "PARTICLE01");
  // The particle limit and the texture are set only here; SetStreamFrameValues leaves both
  // unchanged.
  stream->maxParticles = 300;
  stream->emitCount = 2;
  stream->emitInterval = 0.0015f;
  stream->lifetime = 2.0f;
  stream->pointSize = 5.5f;
  stream->colour = {1.0f, 0.2f, 0.2f, 0.5f};
  stream->emitterPos = {0.0f, 0.0f, 0.0f};
  stream->emitVelocity = {0.0f, 1.0f, 0.0f};
  stream->acceleration = {1.0f, 1.0f, 0.0f};
  stream->targetVelocity = {1.0f, 0.0f, 0.0f};
  stream->spread = 1.5f;
  stream->CreateVertexBuffer(device);
  return stream;
}

// Called while drawing, after this frame's Update, so changes to the emission reach the simulation
// one frame later. The two streams differ only in driftX, 15 and -15, which sends them to opposite
// sides.
void SetStreamFrameValues(CParticleSystem* stream, float driftX) {
  stream->emitCount = 2;
  stream->emitInterval = 0.05f;
  stream->lifetime = 8.0f;
  stream->pointSize = 5.5f;
  stream->colour = {0.8f, 0.2f, 0.2f, 0.3f};
  stream->emitterPos = {5.0f, 10.0f, 0.0f};
  stream->emitVelocity = {0.0f, 1.0f, 0.0f};
  stream->acceleration = {1.0f, 1.0f, 0.0f};
  stream->targetVelocity = {driftX, 10.0f, 0.0f};
  stream->spread = 8.5f;
}

}  // namespace

// The third argument, the render target size, is ignored because this scene draws straight into
// the frame.
CColumnHallScene::CColumnHallScene(std::int32_t width, std::int32_t height, std::int32_t)
    : SceneHead(width, height) {}

void CColumnHallScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);
  columnSegment = MakeMesh(device, "SAUELE01", "METAL07", nullptr, false, D3DSHADE_FLAT);
  columnSegment->cullMode = D3DCULL_CCW;
  columnBase = MakeMesh(device, "SAUELE02", "METAL05", nullptr, false, D3DSHADE_FLAT);
  columnBase->cullMode = D3DCULL_CCW;
  pipe = MakeMesh(device, "ROHR01", "ENV05", "ENV05", true, D3DSHADE_GOURAUD);
  sleeve = MakeMesh(device, "HUELSE01", "ENV03", "ENV05", false, D3DSHADE_GOURAUD);
  rotor = MakeMesh(device, "Rotor", "ENV03", "ENV03", true, D3DSHADE_GOURAUD);
  // Floor and ceiling share the 200 by 200 grid; the four walls share the 200 by 100 one.
  floorGrid = MakeGrid(device, 200.0f, 200.0f, 4, 4);
  wallGrid = MakeGrid(device, 200.0f, 100.0f, 1, 1);
  particles1 = MakeStream(device);
  particles2 = MakeStream(device);
  // Three texts sit in a row around the screen centre and the fourth 40 lower. At 640 by 480 the
  // row is at x 180, 320 and 460 with y 240, and the last is at 320, 280.
  const std::int32_t cx = width / 2;
  const std::int32_t cy = height / 2;
  fadeText1 = new CFadeText(device, width, height, static_cast<float>(cx - 140),
                            static_cast<float>(cy), 7.0f, "text1");
  fadeText2 = new CFadeText(device, width, height, static_cast<float>(cx), static_cast<float>(cy),
                            8.0f, "text2");
  fadeText3 = new CFadeText(device, width, height, static_cast<float>(cx + 140),
                            static_cast<float>(cy), 9.0f, "text3");
  fadeText4 = new CFadeText(device, width, height, static_cast<float>(cx),
                            static_cast<float>(cy + 40), 12.0f, "text4");
}

// Sets device state only, so it has to run again whenever another scene has changed the light or
// fog.
void CColumnHallScene::Enter(IDirect3DDevice8* device) {
  SetupSceneLight(device);
  SetupSceneFog(device, 90.0f);
}

void CColumnHallScene::Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  // The particles come before the camera test, so they keep moving even without a camera.
  if (particles1) particles1->Update(elapsed);
  if (particles2) particles2->Update(elapsed);
  if (!camera) return;
  // Back and forth along a diagonal just above the floor, looking up into the hall.
  const float a = time * 0.22222222f;
  // A full trip takes 2 pi / 0.2222, about 28 time units. The eye runs from (-90, 1, -20) at s =
  // -1 to (90, 1, 100) at s = 1, passing (0, 1, 40) in the middle. The x of the target swings at
  // twice that rate, between -20 and 20.
  const float s = std::sin(a);
  camera->Apply(device, 90.0f * s, 1.0f, 60.0f * s + 40.0f, 20.0f * std::sin(a + a), 20.0f, 0.0f,
                0.0f, 1.0f, 0.0f, 1000.0f);
}

void CColumnHallScene::Render(IDirect3DDevice8* device) {
  BeginSceneFrame(device, kSceneDarkGrey);
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  if (rotor) {
    const float spin = 1.8f * time;
    // The same mesh is drawn twice, a quarter turn apart, which forms the cross. One revolution
    // takes 2 pi / 1.8, about 3.5 time units.
    for (float turn : {spin, spin + kHalfPi}) {
      rotor->SetPlacement(15.0f, 35.0f, 0.0f, 0.0f, turn, kHalfPi, 0.6f);
      ApplyMaterial(rotor, kDim);
      rotor->additive = true;
      rotor->Draw(300);
    }
  }
  // The rotor loop does not restore the matrix. Without this line the helpers below would save the
  // rotor's placement as their base, and the particles would be drawn under it.
  device->SetTransform(D3DTS_WORLD, &savedWorld);
  DrawColumns(device);
  DrawRoom(device);
  DrawSleeve(device);
  DrawParticles(device);
  DrawPipes(device);
  // Needed after DrawPipes, which leaves the placement of its second pipe behind.
  device->SetTransform(D3DTS_WORLD, &savedWorld);
  // The common overlay, with the four text sprites over the bars.
  DrawSceneOverlay(device, 5, kSceneBlack, [this, device] {
    for (CFadeText* text : {fadeText1, fadeText2, fadeText3, fadeText4}) {
      if (!text) continue;
      // Starting on the first drawn frame ties the fade to the moment the scene appears and not to
      // Create, which may run much earlier.
      if (!text->started) text->Start();
      text->Draw(device, 0.0f, 0.0f, 3);
    }
  });
  EndSceneFrame(device);
}

// Makes 40 segment draws and 4 base draws, each followed by a restore so that no placement carries
// over to the next one.
void CColumnHallScene::DrawColumns(IDirect3DDevice8* device) {
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  if (columnSegment) {
    for (const auto& stack : kStacks) {
      // Ten segments at a spacing of 10 are placed at y -5, 5 and so on up to 85. The lowest one
      // is placed below the floor, which lies at y 0.
      float y = -5.0f;
      for (int i = 0; i < 10; ++i) {
        columnSegment->SetPlacement(stack[0], y, stack[1], 0.0f, 0.0f, 0.0f, 1.0f);
        ApplyMaterial(columnSegment, kGrey);
        columnSegment->Draw(20);
        y += 10.0f;
        device->SetTransform(D3DTS_WORLD, &savedWorld);
      }
    }
  }
  if (columnBase) {
    for (const auto& stack : kStacks) {
      columnBase->SetPlacement(stack[0], 0.0f, stack[1], 0.0f, 0.0f, 0.0f, 1.0f);
      ApplyMaterial(columnBase, kGrey);
      columnBase->Draw(20);
      device->SetTransform(D3DTS_WORLD, &savedWorld);
    }
  }
}

void CColumnHallScene::DrawRoom(IDirect3DDevice8* device) {
  struct Surface {
    CGridPlane* grid;
    float x, y, z, rx, ry;
  };
  // The room spans -100 to 100 in x and z and 0 to 100 in y. A quarter turn about x stands a wall
  // grid up, so its side of 100 fills the height around y 50; the turn about y then faces it along
  // x for the last two.
  const Surface surfaces[] = {
      {floorGrid, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},                       // floor
      {floorGrid, 0.0f, 100.0f, 0.0f, 0.0f, 0.0f},                     // ceiling
      {wallGrid, 0.0f, 50.0f, -100.0f, kHalfPi, 0.0f},            // z -100
      {wallGrid, 0.0f, 50.0f, 100.0f, -kHalfPi, 0.0f},            // z +100
      {wallGrid, 100.0f, 50.0f, 0.0f, -kHalfPi, kHalfPi},    // x +100
      {wallGrid, -100.0f, 50.0f, 0.0f, -kHalfPi, -kHalfPi},  // x -100
  };
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  for (const Surface& s : surfaces) {
    if (!s.grid) continue;
    s.grid->SetPlacement(s.x, s.y, s.z, s.rx, s.ry, 0.0f, 1.0f);
    ApplyMaterial(s.grid, kGrey);
    // Without culling, one grid can serve as a floor seen from above and a ceiling seen from
    // below, and the walls show whichever way their faces point.
    s.grid->cullMode = D3DCULL_NONE;
    s.grid->Draw();
    device->SetTransform(D3DTS_WORLD, &savedWorld);
  }
}

void CColumnHallScene::DrawSleeve(IDirect3DDevice8* device) {
  if (!sleeve) return;
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  ApplyMaterial(sleeve, kPlainWhite);
  // Turned a quarter about y, close to the pipes, which are placed at (10, 18, 0).
  sleeve->SetPlacement(13.0f, 18.5f, 0.0f, 0.0f, kHalfPi, 0.0f, 1.0f);
  sleeve->cullMode = D3DCULL_CCW;
  sleeve->Draw(300);
  device->SetTransform(D3DTS_WORLD, &savedWorld);
}

// No placement: the particles are world positions under the world matrix Render saved.
void CColumnHallScene::DrawParticles(IDirect3DDevice8* device) {
  if (particles1) {
    ApplyMaterial(particles1, kSparks);
    // Both streams share the emitter position (5, 10, 0) and part only through their target
    // velocity.
    SetStreamFrameValues(particles1, 15.0f);
    particles1->Draw(device);
  }
  if (particles2) {
    SetStreamFrameValues(particles2, -15.0f);
    particles2->Draw(device);
  }
}

// Each pipe back faces first; the world matrix is left for Render to restore.
void CColumnHallScene::DrawPipes(IDirect3DDevice8* device) {
  if (!pipe) return;
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  ApplyMaterial(pipe, kGlass);
  bool first = true;
  // Both pipes share position and tilt; the opposite quarter turns about y make them lean opposite
  // ways.
  for (float turn : {kHalfPi, -kHalfPi}) {
    // The first pipe already starts from the saved matrix, so only the second needs it put back.
    if (!first) device->SetTransform(D3DTS_WORLD, &savedWorld);
    first = false;
    pipe->SetPlacement(10.0f, 18.0f, 0.0f, kPipeTilt, turn, 0.0f, 1.0f);
    pipe->cullMode = D3DCULL_CW;
    pipe->Draw(300);
    pipe->cullMode = D3DCULL_CCW;
    pipe->Draw(300);
  }
}

// Create allocates all of these anew without checking the old pointers, so a second Create has to
// be preceded by this call. An object added to Create needs its line here too.
void CColumnHallScene::Release() {
  ReleaseHead();
  ReleaseAndDelete(columnSegment);
  ReleaseAndDelete(columnBase);
  ReleaseAndDelete(floorGrid);
  ReleaseAndDelete(wallGrid);
  ReleaseAndDelete(pipe);
  ReleaseAndDelete(particles1);
  ReleaseAndDelete(particles2);
  ReleaseAndDelete(sleeve);
  ReleaseAndDelete(fadeText1);
  ReleaseAndDelete(fadeText2);
  ReleaseAndDelete(fadeText3);
  ReleaseAndDelete(fadeText4);
  ReleaseAndDelete(rotor);
}
