/*
 * Checks a CGlassBoxScene that the fixture builds anew for each test: the objects it loads, the
 * device calls of Enter, the camera, the draws of a frame, the motion of morph and fountains, the
 * picture and the release. Recorded draws are traced back to scene objects through the vertex
 * stream they use, so one grid or mesh drawn several times appears under one label and its copies
 * are told apart by order and world matrix. Tests that render call EnterScene first in most cases,
 * then pass an explicit time, from which the expected angles and positions follow.
 */
#include <algorithm>

#include <cmath>

#include "glass_box_scene.h"
#include "scene_draws.h"
#include "xfile_mesh.h"

namespace {

// Holds what the tests share: the scene built in SetUp and the tables that turn a vertex stream
// back into the name of the object that drew it.
class GlassBoxTest : public SceneOnDeviceTest<CGlassBoxScene> {
 protected:
  // GoogleTest runs this before each test on a fresh fixture, so particles, fade and time from one
  // test cannot reach the next.
  void SetUp() override { Build(640, 480); }

  // The morph is drawn from its target mesh and not from one of its key meshes, so the target's
  // stream identifies it. Without a target the word "none" stands in, so the null pointer is not
  // followed.
  std::string MorphStream() const {
    return scene->lifeMorph->target ? StreamOf(scene->lifeMorph->target->deviceMesh) : "none";
  }
  // Maps a vertex stream to a readable name. It reads the buffers when called, so the scene's
  // objects must exist by then. The ceiling shares the floor's grid, and the three boxes, like the
  // three morph copies, share one mesh, so one entry serves them all.
  std::map<std::string, std::string> Labels() const {
    return {{StreamOf(scene->platformGrid->vertexBuffer), "platform"},
            {StreamOf(scene->warningGrid->vertexBuffer), "warning"},
            {StreamOf(scene->floorGrid->vertexBuffer), "floor"},
            {StreamOf(scene->wallGrid->vertexBuffer), "wall"},
            {StreamOf(scene->band->mesh), "band"},
            {StreamOf(scene->glassBox->mesh), "box"},
            {StreamOf(scene->fountain1->vertexBuffer), "fountain1"},
            {StreamOf(scene->fountain2->vertexBuffer), "fountain2"},
            {StreamOf(scene->fountain3->vertexBuffer), "fountain3"},
            {MorphStream(), "morph"}};
  }
};

TEST_F(GlassBoxTest, CreateLoadsEveryObjectWithItsLook) {
  // An ASSERT on the pointer comes before its members are read; a null grid ends the test there
  // instead of crashing it.
  for (CGridPlane* grid :
       {scene->floorGrid, scene->wallGrid, scene->platformGrid, scene->warningGrid}) {
    ASSERT_NE(grid, nullptr);
    EXPECT_NE(grid->texture, nullptr);
    EXPECT_NE(grid->vertexBuffer, nullptr);
  }
  // The platform is 80 deep and a warning plate 20 wide. The plate positions in the draw tests
  // rest on these two sizes.
  EXPECT_FLOAT_EQ(scene->platformGrid->sizeZ, 80.0f);
  EXPECT_FLOAT_EQ(scene->warningGrid->sizeX, 20.0f);
  ASSERT_NE(scene->band, nullptr);
  EXPECT_NE(scene->band->mesh, nullptr);
  EXPECT_NE(scene->band->texture0, nullptr) << "\"Restricted\" finds RESTRICTED";
  // The band uses a single texture, while the glass box and the morph are drawn with two.
  EXPECT_EQ(scene->band->texture1, nullptr);
  EXPECT_TRUE(scene->band->additive);
  EXPECT_EQ(scene->band->cullMode, D3DCULL_NONE);
  EXPECT_FLOAT_EQ(scene->band->scrollSpeed, 0.01f);
  ASSERT_NE(scene->glassBox, nullptr);
  EXPECT_NE(scene->glassBox->mesh, nullptr);
  EXPECT_NE(scene->glassBox->texture1, nullptr);
  ASSERT_NE(scene->lifeMorph, nullptr);
  ASSERT_NE(scene->lifeMorph->target, nullptr);
  EXPECT_NE(scene->lifeMorph->key01, nullptr);
  EXPECT_NE(scene->lifeMorph->key03, nullptr);
  EXPECT_NE(scene->lifeMorph->texture0, nullptr);
  // One fountain in the middle of each box.
  const float centres[] = {-60.0f, 0.0f, 60.0f};
  // Entry i belongs to centres[i], so the order of the fountains here must match the order of the
  // boxes from left to right.
  const CParticleSystem* fountains[] = {scene->fountain1, scene->fountain2, scene->fountain3};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(fountains[i], nullptr);
    EXPECT_NE(fountains[i]->texture, nullptr);
    EXPECT_NE(fountains[i]->vertexBuffer, nullptr);
    EXPECT_EQ(fountains[i]->maxParticles, 200u);
    EXPECT_FLOAT_EQ(fountains[i]->emitterPos.x, centres[i]);
    EXPECT_FLOAT_EQ(fountains[i]->emitterPos.y, 10.0f);
    EXPECT_FLOAT_EQ(fountains[i]->emitterPos.z, 50.0f);
  }
}

TEST_F(GlassBoxTest, EnterSetsTheLightAndLeavesFogAlone) {
  D3D8SetCallRecording(device, true);
  // The result is dropped on purpose: calls logged before Enter must not count towards the four
  // expected below.
  D3D8TakeCallLog(device);
  scene->Enter(device);
  const std::vector<std::string> log = D3D8TakeCallLog(device);
  ASSERT_EQ(log.size(), 4u);
  // rfind with start position 0 can match only at the beginning, so this tests the prefix and
  // leaves the rest of the light's values open. Type 3 is D3DLIGHT_DIRECTIONAL.
  EXPECT_EQ(log[0].rfind("SetLight(0, type 3,", 0), 0u) << log[0];
  EXPECT_EQ(log[3], "SetRenderState(D3DRS_AMBIENT, 0xffcccccc)");
}

// The eye sways in the plane z = -90 in front of the platform, looking at height 40.
TEST_F(GlassBoxTest, CameraSwaysInFrontOfThePlatform) {
  // With a = 0.4 t the eye is (90 sin a, 60 + 30 cos a, -90) and the target (20 sin 2a, 40, 0).
  // For a = pi / 4 that is 63.64 and 60 + 21.21 = 81.21 for the eye, and x = 20 for the target.
  const struct {
    float time;
    D3DXVECTOR3 eye, at;
  } cases[] = {
      {0.0f, {0.0f, 90.0f, -90.0f}, {0.0f, 40.0f, 0.0f}},
      {3.9269908f, {90.0f, 60.0f, -90.0f}, {0.0f, 40.0f, 0.0f}},           // a = pi / 2
      {1.9634954f, {63.63961f, 81.21320f, -90.0f}, {20.0f, 40.0f, 0.0f}},  // a = pi / 4
      {11.780972f, {-90.0f, 60.0f, -90.0f}, {0.0f, 40.0f, 0.0f}},          // a = 3 pi / 2
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    scene->Update(device, c.time, 0.04f, 1);
    // In view space the camera sits at the origin and looks along +z. The expected eye must
    // therefore land on zero, and the expected target on the z axis with positive z; this checks
    // the view matrix without comparing its elements.
    const D3DXVECTOR3 eye = InView(device, c.eye);
    EXPECT_NEAR(D3DXVec3Length(&eye), 0.0f, 2e-3f);
    const D3DXVECTOR3 at = InView(device, c.at);
    EXPECT_NEAR(at.x, 0.0f, 2e-3f);
    EXPECT_NEAR(at.y, 0.0f, 2e-3f);
    EXPECT_GT(at.z, 0.0f);
  }
  D3DXMATRIX projection;
  device->GetTransform(D3DTS_PROJECTION, &projection);
  // A left-handed perspective matrix has _33 = zFar / (zFar - zNear), so 1000 / 999 means a near
  // plane at 1.
  EXPECT_NEAR(projection._33, 1000.0f / 999.0f, 1e-5f) << "zFar 1000";
}

TEST_F(GlassBoxTest, FrameDrawsTheHallThenEachBoxWithItsFountainAndMorph) {
  EnterScene();
  scene->Update(device, 0.0f, 0.1f, 1);  // long enough for a first emission
  const std::vector<RecordedDraw> draws = ReplayDraws(RecordFrame(0.0f));
  using Runs = std::vector<std::pair<std::string, int>>;
  // Consecutive draws with the same label are joined into one run with a count, so the list checks
  // order and number together. The two floor draws are floor and ceiling. In each group the opaque
  // box comes before the morph, which is added to what is already in the target.
  EXPECT_EQ(DrawRuns(draws, Labels()), (Runs{{"platform", 1},
                                             {"warning", 10},
                                             {"floor", 2},
                                             {"wall", 4},
                                             {"band", 1},
                                             {"box", 1},
                                             {"fountain1", 1},
                                             {"morph", 2},
                                             {"box", 1},
                                             {"fountain2", 1},
                                             {"morph", 2},
                                             {"box", 1},
                                             {"fountain3", 1},
                                             {"morph", 2},
                                             {"other", 3}}));  // fader and two bars
}

TEST_F(GlassBoxTest, PlacesAndStatesOfTheDraws) {
  EnterScene();
  const std::vector<RecordedDraw> draws = ReplayDraws(RecordFrame(0.0f));
  // Ten warning plates, x = -90 to 90, along the platform's front.
  std::vector<float> plates;
  // Plates 20 wide at a spacing of 20 touch edge to edge from x = -100 to 100. z = 10 is the
  // platform's front edge, its centre 50 less half its depth of 80, and y = -2.5 is halfway
  // between the floor at -5 and the platform at 0.
  for (const RecordedDraw& d : DrawsOf(draws, StreamOf(scene->warningGrid->vertexBuffer))) {
    plates.push_back(d.world._41);
    EXPECT_FLOAT_EQ(d.world._42, -2.5f);
    EXPECT_FLOAT_EQ(d.world._43, 10.0f);
  }
  EXPECT_EQ(plates, (std::vector<float>{-90, -70, -50, -30, -10, 10, 30, 50, 70, 90}));
  // Floor at -5 seen from above, ceiling at 95 seen from below.
  const auto floors = DrawsOf(draws, StreamOf(scene->floorGrid->vertexBuffer));
  // Floor and ceiling are the same grid at two heights. The ceiling is not turned over; its
  // culling is switched from 3 (CCW) to 2 (CW), so the side facing down into the hall is the one
  // drawn.
  ASSERT_EQ(floors.size(), 2u);
  EXPECT_FLOAT_EQ(floors[0].world._42, -5.0f);
  EXPECT_EQ(floors[0].State("D3DRS_CULLMODE"), "3");
  EXPECT_FLOAT_EQ(floors[1].world._42, 95.0f);
  EXPECT_EQ(floors[1].State("D3DRS_CULLMODE"), "2");
  // Opaque boxes at x = -60, 0, 60.
  std::vector<float> boxes;
  for (const RecordedDraw& d : DrawsOf(draws, StreamOf(scene->glassBox->mesh))) {
    boxes.push_back(d.world._41);
    EXPECT_EQ(d.State("D3DRS_ALPHABLENDENABLE"), "0");
    EXPECT_EQ(d.State("D3DRS_CULLMODE"), "3");
  }
  EXPECT_EQ(boxes, (std::vector<float>{-60, 0, 60}));
  // The band: additive, two-sided, upright before the far wall.
  const auto band = DrawsOf(draws, StreamOf(scene->band->mesh));
  ASSERT_EQ(band.size(), 1u);
  EXPECT_EQ(band[0].State("D3DRS_ALPHABLENDENABLE"), "1");
  EXPECT_EQ(band[0].State("D3DRS_CULLMODE"), "1");
  EXPECT_FLOAT_EQ(band[0].world._43, 99.0f);
  // The morph copies, scaled with their positions into the boxes, additive, back faces first.
  const auto morphs = DrawsOf(draws, MorphStream());
  ASSERT_EQ(morphs.size(), 6u);
  // The scale of 0.7 is applied after the move, so it shrinks the position too: (83, 10, 73)
  // becomes (58.1, 7, 51.1). Changing the scale therefore also shifts the copies relative to their
  // boxes.
  const float xs[] = {-58.1f, 0.0f, 58.1f};
  for (size_t i = 0; i < morphs.size(); ++i) {
    SCOPED_TRACE(i);
    // Each box has two morph draws, so i / 2 is the box and i % 2 the pass: i = 3 is the second
    // pass in the middle box, at x = 0 with culling 3.
    EXPECT_NEAR(morphs[i].world._41, xs[i / 2], 1e-4f);
    EXPECT_NEAR(morphs[i].world._42, 7.0f, 1e-4f);
    EXPECT_NEAR(morphs[i].world._43, 51.1f, 1e-4f);
    EXPECT_NEAR(morphs[i].world._11, 0.7f, 1e-5f) << "no turn at time 0";
    EXPECT_EQ(morphs[i].State("D3DRS_CULLMODE"), i % 2 == 0 ? "2" : "3");
    EXPECT_EQ(morphs[i].State("D3DRS_ALPHABLENDENABLE"), "1");
    EXPECT_EQ(morphs[i].State("D3DRS_DESTBLEND"), "2");
    EXPECT_EQ(morphs[i].material.rfind("0.8 0.8 0.8 0.6,", 0), 0u);
  }
  // The fountains in world coordinates.
  for (CParticleSystem* fountain : {scene->fountain1, scene->fountain2, scene->fountain3})
    for (const RecordedDraw& d : DrawsOf(draws, StreamOf(fountain->vertexBuffer))) {
      // The particles carry world positions themselves, starting from emitterPos, so their world
      // matrix must stay the identity; a move here would be applied on top of the emitter's place.
      EXPECT_FLOAT_EQ(d.world._11, 1.0f);
      EXPECT_FLOAT_EQ(d.world._41, 0.0f);
      EXPECT_FLOAT_EQ(d.world._43, 0.0f);
    }
}

// The copies spin at 5/7, 1/2 and -1/2 radians a second.
TEST_F(GlassBoxTest, MorphCopiesSpinEachAtItsOwnSpeed) {
  EnterScene();
  const std::vector<RecordedDraw> draws = ReplayDraws(RecordFrame(2.0f));
  const auto morphs = DrawsOf(draws, MorphStream());
  ASSERT_EQ(morphs.size(), 6u);
  // Angles at t = 2: 2 x 5/7 = 10/7, then 1 and -1.
  const float spins[] = {10.0f / 7.0f, 1.0f, -1.0f};
  for (int i = 0; i < 3; ++i) {
    // Row-vector RotationY scaled by 0.7: _11 = 0.7 cos, _13 = -0.7 sin.
    EXPECT_NEAR(morphs[2 * i].world._11, 0.7f * std::cos(spins[i]), 1e-5f);
    // The cosine is the same for 1 and -1, about 0.378 after scaling, so _11 cannot tell the last
    // two copies apart. The sign of _13 does: about -0.589 for the middle copy and 0.589 for the
    // right one.
    EXPECT_NEAR(morphs[2 * i].world._13, -0.7f * std::sin(spins[i]), 1e-5f);
  }
}

// Positions of a mesh's vertices (position first in every vertex).
std::vector<D3DXVECTOR3> Positions(ID3DXMesh* mesh) {
  std::vector<D3DXVECTOR3> positions;
  IDirect3DVertexBuffer8* buffer = nullptr;
  // A missing mesh or buffer gives an empty list and not a failure, so callers have to check for
  // that themselves.
  if (!mesh || FAILED(mesh->GetVertexBuffer(&buffer)) || !buffer) return positions;
  BYTE* data = nullptr;
  // The step is the mesh's full vertex size, as normals or other data may follow the position.
  const DWORD stride = mesh->GetNumBytesPerVertex();
  if (SUCCEEDED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY))) {
    for (DWORD i = 0; i < mesh->GetNumVertices(); ++i)
      positions.push_back(*reinterpret_cast<const D3DXVECTOR3*>(data + i * stride));
    buffer->Unlock();
  }
  // GetVertexBuffer adds a reference, which must be given back on the path where Lock failed as
  // well.
  buffer->Release();
  return positions;
}

// The shape follows cos(0.9 t): Object01 at 1, the rest shape Object02 at 0, Object03 at -1.
TEST_F(GlassBoxTest, MorphSwingsThroughItsKeysWithTime) {
  EnterScene();
  CMorphMesh* morph = scene->lifeMorph;
  // The loop follows these pointers, so a key that did not load ends the test here.
  ASSERT_TRUE(morph->target && morph->key01 && morph->key02 && morph->key03);
  const struct {
    float time;
    CXFileMesh* key;
  } cases[] = {{0.0f, morph->key01}, {1.7453293f, morph->key02}, {3.4906585f, morph->key03}};
  // The times solve cos(0.9 t) = 1, 0 and -1: 0, then (pi / 2) / 0.9 = 1.7453 and pi / 0.9 =
  // 3.4907. At these points the shape should equal one key alone, with no share of another.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    scene->Update(device, c.time, 0.04f, 1);
    scene->Render(device);
    // The target is read only after both Update and Render have run for this time, otherwise it
    // could still hold the shape of the previous case.
    const std::vector<D3DXVECTOR3> shape = Positions(morph->target->deviceMesh);
    const std::vector<D3DXVECTOR3> key = Positions(c.key->sysMemMesh);
    // Two empty lists would be equal in size and pass the loop without a single comparison.
    ASSERT_FALSE(shape.empty());
    ASSERT_EQ(shape.size(), key.size());
    for (size_t i = 0; i < shape.size(); ++i) {
      // Vertex i is compared with vertex i, which needs target and keys to have the same vertices
      // in the same order.
      const D3DXVECTOR3 d = shape[i] - key[i];
      ASSERT_LT(D3DXVec3Length(&d), 1e-4f) << "vertex " << i;
    }
  }
}

TEST_F(GlassBoxTest, FountainsRiseOutOfTheirBoxes) {
  EnterScene();
  scene->Update(device, 0.0f, 0.1f, 1);
  const float centres[] = {-60.0f, 0.0f, 60.0f};
  const CParticleSystem* fountains[] = {scene->fountain1, scene->fountain2, scene->fountain3};
  for (int i = 0; i < 3; ++i) {
    // Without this check an empty list would skip the loop below and the positions would go
    // untested.
    ASSERT_GT(fountains[i]->liveCount, 0u);
    for (const Particle* p = fountains[i]->liveList; p; p = p->next) {
      EXPECT_NEAR(p->position.x, centres[i], 2.0f);
      EXPECT_NEAR(p->position.y, 10.0f, 2.0f);
      EXPECT_NEAR(p->position.z, 50.0f, 2.0f);
    }
  }
  // Twelve seconds of 0.06 s updates, each with an emission: more than 200 would live 8 s.
  UINT most[3] = {0, 0, 0};
  // 199 updates of 0.06 s come to about 11.9 s. The highest count is kept instead of the last,
  // since particles also die along the way. Expecting exactly 200 shows that maxParticles is
  // reached and not passed.
  for (int i = 1; i < 200; ++i) {
    scene->Update(device, 0.06f * i, 0.06f, 1);
    for (int f = 0; f < 3; ++f) most[f] = std::max(most[f], fountains[f]->liveCount);
  }
  for (UINT m : most) EXPECT_EQ(m, 200u);
}

TEST_F(GlassBoxTest, PictureShowsTheHallBetweenTheBars) {
  EnterScene();
  Frame frame;
  // Only the last of the sixty pictures, at 2.36 s, is examined; the earlier frames let the scene
  // run on from its start.
  for (int i = 0; i < 60; ++i) frame = RenderPicture(0.04f * i);
  ASSERT_EQ(frame.width, 640u);
  ExpectBlackBars(frame);
  EXPECT_GT(CoveredBetweenBars(frame), 500) << "the hall covers the clear colour";
}

TEST_F(GlassBoxTest, ReleaseGivesBackWhatCreateMade) {
  // The pointers are copied out before Release because the members that hold them are null
  // afterwards.
  IDirect3DTexture8* warning = scene->warningGrid->texture;
  IDirect3DTexture8* restricted = scene->band->texture0;
  IDirect3DTexture8* env = scene->lifeMorph->texture0;
  // The extra reference keeps each texture alive through the scene's Release. If the test's own
  // Release then returns 0, the scene has kept none.
  for (IDirect3DTexture8* t : {warning, restricted, env}) t->AddRef();
  scene->Release();
  for (IDirect3DTexture8* t : {warning, restricted, env}) EXPECT_EQ(t->Release(), 0u);
  // The objects have different types, so the casts to const void* let one list hold them all.
  for (const void* member :
       {static_cast<const void*>(scene->floorGrid), static_cast<const void*>(scene->wallGrid),
        static_cast<const void*>(scene->platformGrid), static_cast<const void*>(scene->warningGrid),
        static_cast<const void*>(scene->band), static_cast<const void*>(scene->glassBox),
        static_cast<const void*>(scene->fountain1), static_cast<const void*>(scene->fountain2),
        static_cast<const void*>(scene->fountain3), static_cast<const void*>(scene->lifeMorph),
        static_cast<const void*>(scene->camera), static_cast<const void*>(scene->fader),
        static_cast<const void*>(scene->letterbox)})
    EXPECT_EQ(member, nullptr);
}

// The draw table: the hall (platform, ten warning plates, floor, ceiling from below, four walls),
// the band, then per box the box, its fountain and the morph copy from both sides.
TEST_F(GlassBoxTest, FrameDrawsItsTable) {
  EnterScene();
  const float t = 3.0f, quarter = 1.5707964f;
  std::vector<DrawRow> rows;
  // Adds one row for a grid; place, culling and texture are all that differ between the hall's
  // grids. Rows are appended in call order, so the calls below must follow the order of drawing.
  auto grid = [&](const char* object, const D3DXMATRIX& place, int cull, const char* texture) {
    rows.push_back({.object = object,
                    .world = place,
                    .preset = kGridDraw,
                    .texture0 = texture,
                    .texture1 = "none",
                    .material = GridGrey(),
                    .cull = cull,
                    .scroll = 0.0f});
  };
  grid("platform", Placement(0, 0, 50, 0, 0, 0, 1), D3DCULL_CCW, "CONCRETE01");
  for (int i = 0; i < 10; ++i)
    grid("warning", Placement(-90.0f + 20.0f * i, -2.5f, 10, -quarter, 0, 0, 1), D3DCULL_CCW,
         "WARN01");
  grid("floor", Placement(0, -5, 0, 0, 0, 0, 1), D3DCULL_CCW, "CONCRETE01");
  grid("floor", Placement(0, 95, 0, 0, 0, 0, 1), D3DCULL_CW, "CONCRETE01");
  // The four walls are one grid turned upright and placed at 100 from the centre on each side.
  // Their height of 45 is the middle between floor -5 and ceiling 95.
  grid("wall", Placement(0, 45, -100, quarter, 0, 0, 1), D3DCULL_CCW, "CONCRETE01");
  grid("wall", Placement(0, 45, 100, -quarter, 0, 0, 1), D3DCULL_CCW, "CONCRETE01");
  grid("wall", Placement(100, 45, 0, -quarter, quarter, 0, 1), D3DCULL_CCW, "CONCRETE01");
  grid("wall", Placement(-100, 45, 0, -quarter, -quarter, 0, 1), D3DCULL_CCW, "CONCRETE01");
  // At z = 99 the band hangs one unit in front of the far wall at 100, so the two do not share a
  // plane. Its scroll of 0.02 is twice its scrollSpeed of 0.01.
  rows.push_back({.object = "band",
                  .world = Placement(0, 10, 99, -quarter, 0, 0, 1),
                  .preset = 20,
                  .texture0 = "RESTRICTED",
                  .material = Matte(1, 1, 1, 0.5f),
                  .cull = D3DCULL_NONE,
                  .additive = true,
                  .scrollStage = 0,
                  .scroll = 0.02f});
  // morphX is the place before scaling: 83 x 0.7 = 58.1, just inside the box centre at 60. spin is
  // in radians per second, so at t = 3 the three angles are about 2.14, 1.5 and -1.5.
  const struct {
    float x, morphX, spin;
    const char* fountain;
  } boxes[] = {{-60, -83, 0.71428573f, "fountain1"},
               {0, 0, 0.5f, "fountain2"},
               {60, 83, -0.5f, "fountain3"}};
  for (const auto& b : boxes) {
    rows.push_back({.object = "box",
                    .world = Placement(b.x, 10, 50, 0, 0, 0, 1),
                    .preset = 200,
                    .texture0 = "METAL05",
                    .texture1 = "ENV05",
                    .material = Matte(1, 1, 1, 1)});
    rows.push_back({.object = b.fountain,
                    .world = Identity(),
                    .preset = kParticleDraw,
                    .texture0 = "PARTICLE01",
                    .texture1 = "none",
                    .material = Matte(1, 1, 1, 0.3f)});
    // Culling CW leaves the back faces and CCW the front faces, so each copy takes two rows that
    // differ in nothing else.
    for (int cull : {D3DCULL_CW, D3DCULL_CCW})
      rows.push_back({.object = "morph",
                      .world = Placement(b.morphX, 10, 73, 0, b.spin * t, 0, 0.7f),
                      .preset = 300,
                      .texture0 = "ENV03",
                      .texture1 = "ENV05",
                      .material = Matte(0.8f, 0.8f, 0.8f, 0.6f),
                      .cull = cull,
                      .additive = true});
  }
  // The table has 30 rows: 18 for the hall with its band and 4 for each of the three boxes. The
  // fader and the two bars are not in it; the overlay test covers them.
  const std::vector<FrameDraw> draws = SceneDraws(scene, t);
  ExpectDraws(draws, rows,
              SceneObjects()
                  .Add("platform", scene->platformGrid)
                  .Add("warning", scene->warningGrid)
                  .Add("floor", scene->floorGrid)
                  .Add("wall", scene->wallGrid)
                  .Add("band", scene->band)
                  .Add("box", scene->glassBox)
                  .Add("fountain1", scene->fountain1)
                  .Add("fountain2", scene->fountain2)
                  .Add("fountain3", scene->fountain3)
                  .Add("morph", scene->lifeMorph));
  ExpectFog(draws, 0);
  // At t = 3, a = 1.2: the eye is near (83.9, 70.9, -90) and the target near (13.5, 40, 0). The
  // target swings at twice the eye's rate.
  const float a = 0.4f * t;
  ExpectCameraAt(draws, {90 * std::sin(a), 30 * std::cos(a) + 60, -90}, {20 * std::sin(a + a), 40, 0}, {0, 1, 0}, 1000);
}

// The overlay: the fade quad over the whole screen, then the two letterbox bars.
TEST_F(GlassBoxTest, OverlayDrawsItsTable) {
  // Uses the scene as SetUp left it, with no EnterScene call in the test itself.
  ExpectFadeAndBarsOverlay(scene);
}

}  // namespace
