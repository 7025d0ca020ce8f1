/*
 * Builds the column hall on a device for each test and checks it at several levels: the objects
 * after creation, the calls that Enter makes, the states and order of a frame's draws, and the
 * finished picture. Frame tests call EnterScene first, then either replay a recorded call log into
 * draws, which are matched to objects by their vertex stream, or compare the frame with a table of
 * expected rows. Update moves the camera and the sparks, while Render also advances the fade and
 * the text sprites, so the number of Render calls decides their alpha values.
 */
#include <algorithm>
#include <set>
#include <tuple>

#include <cmath>

#include "column_hall_scene.h"
#include "scene_draws.h"
#include "win_testing.h"

namespace {

// Shared fixture: the scene is built anew before each test, so a test may change or release it
// without affecting the next one.
class ColumnHallTest : public SceneOnDeviceTest<CColumnHallScene> {
 protected:
  // The screen positions expected below depend on this 640 x 480 size, whose middle is (320, 240).
  void SetUp() override { Build(640, 480, 512); }

  // Maps the vertex stream a draw reads from to a short name. Meshes are keyed by their mesh,
  // grids and sparks by their own vertex buffer. The fade quad, bars and text sprites are left out
  // and therefore show up as "other" in DrawRuns.
  std::map<std::string, std::string> Labels() const {
    return {{StreamOf(scene->rotor->mesh), "rotor"},
            {StreamOf(scene->columnSegment->mesh), "segment"},
            {StreamOf(scene->columnBase->mesh), "base"},
            {StreamOf(scene->floorGrid->vertexBuffer), "floor"},
            {StreamOf(scene->wallGrid->vertexBuffer), "wall"},
            {StreamOf(scene->sleeve->mesh), "sleeve"},
            {StreamOf(scene->particles1->vertexBuffer), "sparks1"},
            {StreamOf(scene->particles2->vertexBuffer), "sparks2"},
            {StreamOf(scene->pipe->mesh), "pipe"}};
  }
};

TEST_F(ColumnHallTest, CreateLoadsEveryObjectWithItsLook) {
  // The pointers are asserted before use, so a failed load ends the test with a message instead of
  // a crash.
  for (CMeshObject* mesh :
       {scene->columnSegment, scene->columnBase, scene->pipe, scene->sleeve, scene->rotor}) {
    ASSERT_NE(mesh, nullptr);
    EXPECT_NE(mesh->mesh, nullptr);
    EXPECT_NE(mesh->texture0, nullptr);
  }
  // Column parts carry a single texture, so stage 1 must stay empty; the glass parts and the
  // sleeve need a second one.
  EXPECT_EQ(scene->columnSegment->texture1, nullptr);
  EXPECT_EQ(scene->columnBase->texture1, nullptr);
  for (CMeshObject* twoTextures : {scene->pipe, scene->sleeve, scene->rotor})
    EXPECT_NE(twoTextures->texture1, nullptr);
  // Flat-shaded opaque metal; additive glass pipes and rotor; the sleeve is opaque.
  EXPECT_EQ(scene->columnSegment->shadeMode, D3DSHADE_FLAT);
  EXPECT_EQ(scene->columnBase->shadeMode, D3DSHADE_FLAT);
  EXPECT_EQ(scene->pipe->shadeMode, D3DSHADE_GOURAUD);
  EXPECT_TRUE(scene->pipe->additive);
  EXPECT_TRUE(scene->rotor->additive);
  EXPECT_FALSE(scene->sleeve->additive);
  EXPECT_FALSE(scene->columnSegment->additive);
  for (CGridPlane* grid : {scene->floorGrid, scene->wallGrid}) {
    ASSERT_NE(grid, nullptr);
    EXPECT_NE(grid->texture, nullptr);
    EXPECT_NE(grid->vertexBuffer, nullptr);
  }
  // Six indices make the two triangles of a cell: the 4 x 4 floor needs 96, and a wall is one cell
  // with 6.
  EXPECT_EQ(scene->floorGrid->indexCount, 6u * 4 * 4);
  EXPECT_EQ(scene->wallGrid->indexCount, 6u);
  for (CParticleSystem* sparks : {scene->particles1, scene->particles2}) {
    ASSERT_NE(sparks, nullptr);
    EXPECT_NE(sparks->texture, nullptr);
    EXPECT_NE(sparks->vertexBuffer, nullptr);
    EXPECT_EQ(sparks->maxParticles, 300u);
    // These are the values from Create. The first Render replaces the interval with 0.05 and moves
    // the emitter up to height 10, so they hold only until a frame has been drawn.
    EXPECT_FLOAT_EQ(sparks->emitInterval, 0.0015f);
    EXPECT_FLOAT_EQ(sparks->emitterPos.y, 0.0f);
  }
  for (CFadeText* text : {scene->fadeText1, scene->fadeText2, scene->fadeText3, scene->fadeText4}) {
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->quad, nullptr);
    EXPECT_NE(text->quad->texture, nullptr);
    // Creation must not start the sprites' clocks, or loading time would count against their hold
    // times.
    EXPECT_FALSE(text->started);
  }
}

// Centres (180, 240), (320, 240), (460, 240) and (320, 280) on a 640 x 480 screen; the
// sprites are 180 x 40, so their corners sit 90 and 20 pixels up and left of that.
TEST_F(ColumnHallTest, TextSpritesSitAroundTheMiddleWithTheirHoldTimes) {
  // Expected top-left corner and hold time in seconds for each sprite. The hold times differ, so
  // the texts leave one after another, the lower one last.
  const std::tuple<CFadeText*, float, float, float> cases[] = {
      {scene->fadeText1, 90.0f, 220.0f, 7.0f},
      {scene->fadeText2, 230.0f, 220.0f, 8.0f},
      {scene->fadeText3, 370.0f, 220.0f, 9.0f},
      {scene->fadeText4, 230.0f, 260.0f, 12.0f},
  };
  for (const auto& [text, x, y, hold] : cases) {
    EXPECT_FLOAT_EQ(text->x, x);
    EXPECT_FLOAT_EQ(text->y, y);
    EXPECT_FLOAT_EQ(text->holdSeconds, hold);
  }
}

// Halving the screen size is integer division. The first sprite therefore starts at x = 281 and
// the fourth at y = 403; halves kept as 511.5 and 383.5 would shift both by half a pixel.
TEST_F(ColumnHallTest, OddScreenSizesTruncateTheCentres) {
  // A second scene next to the fixture's, so it needs its own Create and Release.
  CColumnHallScene odd(1023, 767, 256);
  odd.Create(device);
  // 1023 / 2 = 511 and 767 / 2 = 383.
  EXPECT_FLOAT_EQ(odd.fadeText1->x, 511.0f - 140.0f - 90.0f);
  EXPECT_FLOAT_EQ(odd.fadeText4->y, 383.0f + 40.0f - 20.0f);
  odd.Release();
}

TEST_F(ColumnHallTest, EnterSetsTheLightAndFogFrom90) {
  D3D8SetCallRecording(device, true);
  // Empties the log first, so that the count below covers only the calls made by Enter.
  D3D8TakeCallLog(device);
  scene->Enter(device);
  const std::vector<std::string> log = D3D8TakeCallLog(device);
  // The exact count guards the fixed indices used below and also catches an added or dropped call.
  ASSERT_EQ(log.size(), 10u);
  // Type 3 is D3DLIGHT_DIRECTIONAL. Only the start of the entry is compared, which leaves the
  // light's other values open.
  EXPECT_EQ(log[0].rfind("SetLight(0, type 3,", 0), 0u) << log[0];
  EXPECT_EQ(log[3], "SetRenderState(D3DRS_AMBIENT, 0xffcccccc)");
  EXPECT_EQ(log[4], "SetRenderState(D3DRS_FOGENABLE, 1)");
  EXPECT_EQ(log[7], "SetRenderState(D3DRS_FOGSTART, 90)");
  EXPECT_EQ(log[8], "SetRenderState(D3DRS_FOGEND, 500)");
}

// The eye runs along a line one unit above the floor and looks up at height 20.
TEST_F(ColumnHallTest, CameraTravelsTheDiagonal) {
  // The angle a is the time times 2/9, the eye is (90 sin a, 1, 60 sin a + 40) and the look-at x
  // is 20 sin 2a. In the first three cases sin 2a is 0, so only the last, with a = pi / 4, shows
  // the look-at point moving: it reaches 20 while the eye is at 63.64 and 82.43.
  const struct {
    float time;
    D3DXVECTOR3 eye, at;
  } cases[] = {
      {0.0f, {0.0f, 1.0f, 40.0f}, {0.0f, 20.0f, 0.0f}},
      {7.0685835f, {90.0f, 1.0f, 100.0f}, {0.0f, 20.0f, 0.0f}},          // sin a = 1
      {21.205750f, {-90.0f, 1.0f, -20.0f}, {0.0f, 20.0f, 0.0f}},         // sin a = -1
      {3.5342917f, {63.63961f, 1.0f, 82.42641f}, {20.0f, 20.0f, 0.0f}},  // a = pi / 4
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    scene->Update(device, c.time, 0.04f, 1);
    // The view matrix takes the eye to the origin, so the length of the transformed point is the
    // position error.
    const D3DXVECTOR3 eye = InView(device, c.eye);
    EXPECT_NEAR(D3DXVec3Length(&eye), 0.0f, 2e-3f);
    const D3DXVECTOR3 at = InView(device, c.at);
    EXPECT_NEAR(at.x, 0.0f, 2e-3f);
    EXPECT_NEAR(at.y, 0.0f, 2e-3f);
    // A point on the view axis has x and y of 0 even when it lies behind the camera; a positive z
    // shows that the camera faces it.
    EXPECT_GT(at.z, 0.0f);
  }
  EXPECT_FLOAT_EQ(scene->time, 3.5342917f);
  D3DXMATRIX projection;
  device->GetTransform(D3DTS_PROJECTION, &projection);
  // In a left-handed projection _33 is far / (far - near), so 1000 / 999 means a near plane of 1
  // and a far plane of 1000.
  EXPECT_NEAR(projection._33, 1000.0f / 999.0f, 1e-5f) << "zFar 1000";
}

TEST_F(ColumnHallTest, FrameDrawsTheHallInOrder) {
  EnterScene();
  const std::vector<RecordedDraw> draws = ReplayDraws(RecordFrame(0.0f));
  // Neighbouring draws of the same object are merged into one run with a count, so the list checks
  // both the order and the number of draws.
  const auto runs = DrawRuns(draws, Labels());
  // Particles draw one batch per system once the first update has emitted.
  using Runs = std::vector<std::pair<std::string, int>>;
  // Forty segments are four stacks of ten, the floor grid is drawn again as the ceiling, and four
  // pipe draws are two pipes with two passes each. The pipes come after the room and the sleeve,
  // so their additive light falls on surfaces already drawn.
  EXPECT_EQ(runs, (Runs{{"rotor", 2},
                        {"segment", 40},
                        {"base", 4},
                        {"floor", 2},
                        {"wall", 4},
                        {"sleeve", 1},
                        {"sparks1", 1},
                        {"sparks2", 1},
                        {"pipe", 4},
                        {"other", 7}}));  // fader, two bars, four text sprites
}

TEST_F(ColumnHallTest, StatesOfTheDraws) {
  EnterScene();
  const std::vector<RecordedDraw> draws = ReplayDraws(RecordFrame(0.0f));
  // Additive rotor in the dim material, pipes back faces first.
  for (const RecordedDraw& d : DrawsOf(draws, StreamOf(scene->rotor->mesh))) {
    EXPECT_EQ(d.State("D3DRS_ALPHABLENDENABLE"), "1");
    // Destination factor 2 is D3DBLEND_ONE: the rotor's colour is added to the picture and does
    // not cover it.
    EXPECT_EQ(d.State("D3DRS_DESTBLEND"), "2");
    EXPECT_EQ(d.material.rfind("0.5 0.5 0.5 0.2,", 0), 0u) << d.material;
  }
  std::vector<std::string> pipeCulls;
  for (const RecordedDraw& d : DrawsOf(draws, StreamOf(scene->pipe->mesh))) {
    pipeCulls.push_back(d.State("D3DRS_CULLMODE"));
    EXPECT_EQ(d.State("D3DRS_ALPHABLENDENABLE"), "1");
    EXPECT_EQ(d.material.rfind("0.8 0.8 0.8 0.6,", 0), 0u) << d.material;
  }
  // Value 2 culls clockwise faces and leaves the back ones, value 3 leaves the front ones. Each
  // pipe must finish both passes before the next begins; "2 2 3 3" would fail.
  EXPECT_EQ(pipeCulls, (std::vector<std::string>{"2", "3", "2", "3"}));
  // The room: both sides of every surface, opaque.
  for (CGridPlane* grid : {scene->floorGrid, scene->wallGrid})
    for (const RecordedDraw& d : DrawsOf(draws, StreamOf(grid->vertexBuffer))) {
      // Value 1 is D3DCULL_NONE. The same grid serves as floor seen from above and ceiling seen
      // from below, so culling either side would make one of them vanish.
      EXPECT_EQ(d.State("D3DRS_CULLMODE"), "1");
      EXPECT_EQ(d.State("D3DRS_ALPHABLENDENABLE"), "0");
    }
  for (CMeshObject* opaque : {scene->columnSegment, scene->columnBase, scene->sleeve})
    for (const RecordedDraw& d : DrawsOf(draws, StreamOf(opaque->mesh))) {
      EXPECT_EQ(d.State("D3DRS_ALPHABLENDENABLE"), "0");
      // Value 3, D3DCULL_CCW, draws front faces only, which is enough for closed opaque shapes.
      EXPECT_EQ(d.State("D3DRS_CULLMODE"), "3");
    }
  // Sparks in world coordinates: the world matrix is the identity the camera left.
  for (CParticleSystem* sparks : {scene->particles1, scene->particles2})
    for (const RecordedDraw& d : DrawsOf(draws, StreamOf(sparks->vertexBuffer))) {
      // Particle positions are already world coordinates, so a matrix left over from a mesh would
      // move the whole stream. Exact comparison works because identity elements are plain ones and
      // zeros.
      const D3DXMATRIX& w = d.world;
      EXPECT_TRUE(w._11 == 1 && w._22 == 1 && w._33 == 1 && w._41 == 0 && w._42 == 0 && w._43 == 0);
    }
}

TEST_F(ColumnHallTest, FourStacksOfTenSegmentsOnTheirBases) {
  EnterScene();
  const std::vector<RecordedDraw> draws = ReplayDraws(RecordFrame(0.0f));
  // Multisets ignore the order of the draws but still count duplicates, so a segment drawn twice
  // in one place would not pass for a missing one.
  std::multiset<std::tuple<float, float, float>> segments, bases, expectedSegments, expectedBases;
  for (const RecordedDraw& d : DrawsOf(draws, StreamOf(scene->columnSegment->mesh)))
    segments.insert({d.world._41, d.world._42, d.world._43});
  for (const RecordedDraw& d : DrawsOf(draws, StreamOf(scene->columnBase->mesh)))
    bases.insert({d.world._41, d.world._42, d.world._43});
  for (float x : {-20.0f, 20.0f})
    for (float z : {-20.0f, 20.0f}) {
      expectedBases.insert({x, 0.0f, z});
      // The heights run from -5 for i = 0 to 85 for i = 9. They are whole numbers that a float
      // holds exactly, so comparing without a tolerance works.
      for (int i = 0; i < 10; ++i) expectedSegments.insert({x, -5.0f + 10.0f * i, z});
    }
  EXPECT_EQ(segments, expectedSegments);
  EXPECT_EQ(bases, expectedBases);
}

// Update emits and Render sets the stream values, so the first particles still use what Create set
// and the values from the draw take effect from the next Update on.
TEST_F(ColumnHallTest, SparksTakeTheirFrameValuesAtTheDraw) {
  EnterScene();
  // Called without a Render, so that the particles can be examined before the frame values replace
  // those from Create.
  scene->Update(device, 0.0f, 0.04f, 1);
  // The first update emits at the origin with the Create values.
  ASSERT_GT(scene->particles1->liveCount, 0u);
  // The later emitter at x = 5, y = 10 is more than 11 units from the origin, so the limit of 3
  // tells the two settings apart. The assertion above keeps an empty list from passing unnoticed.
  for (const Particle* p = scene->particles1->liveList; p; p = p->next)
    EXPECT_LT(D3DXVec3Length(&p->position), 3.0f);
  scene->Render(device);
  // The two streams share the values in the loop below and differ here in the sign of x, which
  // drives them apart.
  EXPECT_FLOAT_EQ(scene->particles1->targetVelocity.x, 15.0f);
  EXPECT_FLOAT_EQ(scene->particles2->targetVelocity.x, -15.0f);
  for (CParticleSystem* sparks : {scene->particles1, scene->particles2}) {
    EXPECT_FLOAT_EQ(sparks->emitInterval, 0.05f);
    EXPECT_FLOAT_EQ(sparks->lifetime, 8.0f);
    EXPECT_FLOAT_EQ(sparks->spread, 8.5f);
    EXPECT_FLOAT_EQ(sparks->emitterPos.x, 5.0f);
    EXPECT_FLOAT_EQ(sparks->emitterPos.y, 10.0f);
    EXPECT_FLOAT_EQ(sparks->colour.a, 0.3f);
    EXPECT_EQ(sparks->maxParticles, 300u);
  }
}

// The time lives in a global because the clock source takes a plain function, which cannot carry
// state of its own.
DWORD g_milliseconds = 0;
DWORD FakeMilliseconds() { return g_milliseconds; }

// The sprites start their clocks in the first rendered frame, fade in by 1 a frame and fade out
// by 3 once their hold time has passed on the millisecond clock.
TEST_F(ColumnHallTest, OverlayFadesAndRunsTheSpritesOnTheMillisecondClock) {
  // Static, because the clock is handed over by pointer and has to exist for as long as it is in
  // use.
  static const WinClockSource clock = {nullptr, nullptr, FakeMilliseconds};
  WinSetClockSource(&clock);
  // A start far from zero shows that hold times count from the first frame: measured from zero, 50
  // s would already be past each of them and the sprites would fade out at once.
  g_milliseconds = 50000;
  EnterScene();
  // Each frame moves both clocks by 40 ms. Ten frames take the black fade from 255 to 205 and
  // raise each sprite's alpha to 10.
  for (int i = 0; i < 10; ++i) {
    scene->Update(device, 0.04f * i, 0.04f, 1);
    scene->Render(device);
    g_milliseconds += 40;
  }
  EXPECT_EQ(scene->fadeAlpha, 205);
  for (CFadeText* text : {scene->fadeText1, scene->fadeText2, scene->fadeText3, scene->fadeText4}) {
    EXPECT_TRUE(text->started);
    EXPECT_FLOAT_EQ(text->startTime, 50000.0f) << "started once, in the first frame";
    EXPECT_EQ(text->alpha, 10);
  }
  // Exactly 7 s after the start the first sprite already turns, so the limit is inclusive: 10 - 3
  // = 7, while the others still rise to 11. Render alone is enough, as the sprites do not depend
  // on Update.
  g_milliseconds = 50000 + 7000;
  scene->Render(device);
  EXPECT_EQ(scene->fadeText1->alpha, 7) << "held 7 s";
  EXPECT_EQ(scene->fadeText2->alpha, 11);
  EXPECT_EQ(scene->fadeText4->alpha, 11);
  // One millisecond before the fourth sprite's limit. The first goes on from 7 to 4, the second
  // and third lose their first 3 from 11, and the fourth gains one more step to 12.
  g_milliseconds = 50000 + 11999;
  scene->Render(device);
  EXPECT_EQ(scene->fadeText1->alpha, 4);
  EXPECT_EQ(scene->fadeText2->alpha, 8);
  EXPECT_EQ(scene->fadeText3->alpha, 8);
  EXPECT_EQ(scene->fadeText4->alpha, 12) << "held 12 s";
  g_milliseconds = 50000 + 12000;
  scene->Render(device);
  EXPECT_EQ(scene->fadeText4->alpha, 9);
  // The fourth sprite falls from 9 to 6 to 3 and stays there, and the screen fade rests at 5. The
  // extra frames show that neither value runs below zero or wraps round.
  for (int i = 0; i < 50; ++i) scene->Render(device);
  EXPECT_EQ(scene->fadeAlpha, 5);
  EXPECT_EQ(scene->fadeText4->alpha, 3) << "rests above 0 and is still drawn";
  // Takes the fake clock away again; tests that run later in the same process would otherwise see
  // a time that stands still.
  WinSetClockSource(nullptr);
}

// The hall's grey concrete fills the picture between the black bars.
TEST_F(ColumnHallTest, PictureShowsTheHallBetweenTheBars) {
  EnterScene();
  Frame frame;
  // The fade needs 50 frames to come down to 5, so the sixtieth picture shows the hall almost
  // undimmed.
  for (int i = 0; i < 60; ++i) frame = RenderPicture(0.04f * i);
  ASSERT_EQ(frame.width, 640u);
  ExpectBlackBars(frame);
  EXPECT_GT(CoveredBetweenBars(frame), 500) << "the room covers the clear colour";
}

TEST_F(ColumnHallTest, ReleaseGivesBackWhatCreateMade) {
  // The raw pointers are saved and given a reference before Release, because afterwards their
  // owners are gone. The last Release then returns 0 only if the scene has dropped its own
  // references.
  IDirect3DTexture8* concrete = scene->floorGrid->texture;
  IDirect3DTexture8* metal = scene->columnSegment->texture0;
  concrete->AddRef();
  metal->AddRef();
  scene->Release();
  EXPECT_EQ(concrete->Release(), 0u);
  EXPECT_EQ(metal->Release(), 0u);
  // The casts give pointers of different classes one common type, which the braced list needs. The
  // members are read here, after Release, so the loop sees their new values.
  for (const void* member :
       {static_cast<const void*>(scene->columnSegment), static_cast<const void*>(scene->columnBase),
        static_cast<const void*>(scene->pipe), static_cast<const void*>(scene->sleeve),
        static_cast<const void*>(scene->rotor), static_cast<const void*>(scene->floorGrid),
        static_cast<const void*>(scene->wallGrid), static_cast<const void*>(scene->particles1),
        static_cast<const void*>(scene->particles2), static_cast<const void*>(scene->fadeText1),
        static_cast<const void*>(scene->fadeText4), static_cast<const void*>(scene->camera),
        static_cast<const void*>(scene->fader), static_cast<const void*>(scene->letterbox)})
    EXPECT_EQ(member, nullptr);
}

// The draw table: the rotor's two copies, four stacks of ten segments, the bases, the room, the
// sleeve, both spark streams and the two pipes, each twice with back faces first.
TEST_F(ColumnHallTest, FrameDrawsItsTable) {
  EnterScene();
  // The first angle of a rotor copy is 1.8 times 3, or 5.4; the second copy is a quarter turn
  // ahead, so the two cross at right angles.
  const float t = 3.0f, quarter = 1.5707964f;
  std::vector<DrawRow> rows;
  for (float turn : {1.8f * t, 1.8f * t + quarter})
    rows.push_back({.object = "rotor",
                    .world = Placement(15, 35, 0, 0, turn, quarter, 0.6f),
                    .preset = 300,
                    .texture0 = "ENV03",
                    .texture1 = "ENV03",
                    .material = Matte(0.5f, 0.5f, 0.5f, 0.2f),
                    .additive = true});
  // Here the order of the stacks matters, because the rows are compared with the draws one by one,
  // unlike the multisets in the stack test.
  const float stacks[4][2] = {{-20, 20}, {20, 20}, {-20, -20}, {20, -20}};
  for (const auto& s : stacks)
    for (int i = 0; i < 10; ++i)
      rows.push_back({.object = "segment",
                      .world = Placement(s[0], -5.0f + 10.0f * i, s[1], 0, 0, 0, 1),
                      .preset = 20,
                      .texture0 = "METAL07",
                      .material = Matte(0.5f, 0.5f, 0.5f, 1),
                      .shade = D3DSHADE_FLAT});
  for (const auto& s : stacks)
    rows.push_back({.object = "base",
                    .world = Placement(s[0], 0, s[1], 0, 0, 0, 1),
                    .preset = 20,
                    .texture0 = "METAL05",
                    .material = Matte(0.5f, 0.5f, 0.5f, 1),
                    .shade = D3DSHADE_FLAT});
  // The grid lies flat when it is not turned, as floor at height 0 and ceiling at 100. Walls are
  // tilted upright by a quarter turn and centred at height 50, 100 units from the middle; the side
  // walls also turn about the vertical axis.
  const std::pair<const char*, D3DXMATRIX> room[] = {
      {"floor", Placement(0, 0, 0, 0, 0, 0, 1)},
      {"floor", Placement(0, 100, 0, 0, 0, 0, 1)},
      {"wall", Placement(0, 50, -100, quarter, 0, 0, 1)},
      {"wall", Placement(0, 50, 100, -quarter, 0, 0, 1)},
      {"wall", Placement(100, 50, 0, -quarter, quarter, 0, 1)},
      {"wall", Placement(-100, 50, 0, -quarter, -quarter, 0, 1)}};
  for (const auto& [grid, place] : room)
    rows.push_back({.object = grid,
                    .world = place,
                    .preset = kGridDraw,
                    .texture0 = "CONCRETE01",
                    .texture1 = "none",
                    .material = GridGrey(),
                    .cull = D3DCULL_NONE,
                    .scroll = 0.0f});
  rows.push_back({.object = "sleeve",
                  .world = Placement(13, 18.5f, 0, 0, quarter, 0, 1),
                  .preset = 300,
                  .texture0 = "ENV03",
                  .texture1 = "ENV05",
                  .material = Matte(1, 1, 1, 1)});
  // Only the first stream's row names a material; the second's is left empty. The name is compared
  // through std::string because comparing two char pointers would compare addresses, not text.
  for (const char* sparks : {"sparks1", "sparks2"})
    rows.push_back({.object = sparks,
                    .world = Identity(),
                    .preset = kParticleDraw,
                    .texture0 = "PARTICLE01",
                    .texture1 = "none",
                    .material = sparks == std::string("sparks1")
                                    ? std::optional(Matte(1, 1, 1, 0.5f))
                                    : std::nullopt});
  // The loops are nested in draw order: both passes of one pipe, then both of the other, which
  // points the opposite way. The tilt of -0.57595867 is 33 degrees.
  for (float turn : {quarter, -quarter})
    for (int cull : {D3DCULL_CW, D3DCULL_CCW})
      rows.push_back({.object = "pipe",
                      .world = Placement(10, 18, 0, -0.57595867f, turn, 0, 1),
                      .preset = 300,
                      .texture0 = "ENV05",
                      .texture1 = "ENV05",
                      .material = Matte(0.8f, 0.8f, 0.8f, 0.6f),
                      .cull = cull,
                      .additive = true});
  const std::vector<FrameDraw> draws = SceneDraws(scene, t);
  // The names given here must match the object names in the rows, since they are what links a
  // recorded draw to its expected row.
  ExpectDraws(draws, rows,
              SceneObjects()
                  .Add("rotor", scene->rotor)
                  .Add("segment", scene->columnSegment)
                  .Add("base", scene->columnBase)
                  .Add("floor", scene->floorGrid)
                  .Add("wall", scene->wallGrid)
                  .Add("sleeve", scene->sleeve)
                  .Add("sparks1", scene->particles1)
                  .Add("sparks2", scene->particles2)
                  .Add("pipe", scene->pipe));
  ExpectFog(draws, 90);
  // At t = 3 the angle is about 0.667, which puts the eye near (55.7, 1, 77.1) and the look-at
  // point near x = 19.4.
  const float a = t * 0.22222222f;
  ExpectCameraAt(draws, {90 * std::sin(a), 1, 60 * std::sin(a) + 40}, {20 * std::sin(a + a), 20, 0}, {0, 1, 0}, 1000);
}

// The overlay: the fade quad, the bars, then the four text sprites over them, 180 x 40 each with
// their top-left corners 90 left of and 20 above their centres.
TEST_F(ColumnHallTest, OverlayDrawsItsTable) {
  EnterScene();
  // The common rows come first and the texts are appended, because the list is in draw order and
  // the sprites lie on top.
  std::vector<QuadRow> rows = FadeAndBars();
  const struct {
    const char* name;
    int cx, cy;
  } texts[] = {{"text1", 180, 240}, {"text2", 320, 240}, {"text3", 460, 240}, {"text4", 320, 280}};
  // One name serves as both the object and its texture. For text1 the corner is 180 - 90 = 90 and
  // 240 - 20 = 220, the same values the sprite holds after Create.
  for (const auto& text : texts)
    rows.push_back({.object = text.name,
                    .width = 180,
                    .height = 40,
                    .x = text.cx - 90,
                    .y = text.cy - 20,
                    .texture = text.name});
  // The extra true selects the overlay quads, where the table test above takes the scene's own
  // draws.
  ExpectOverlay(SceneDraws(scene, 3.0f, true), rows,
                SceneObjects()
                    .Overlay(scene->fader, scene->letterbox)
                    .Add("text1", scene->fadeText1)
                    .Add("text2", scene->fadeText2)
                    .Add("text3", scene->fadeText3)
                    .Add("text4", scene->fadeText4));
}

}  // namespace
