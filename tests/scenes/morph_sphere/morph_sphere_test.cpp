// The morph sphere scene: what it builds, where its camera stands, what each frame draws and how, and that
// Release gives back what Create made.
#include <cmath>
#include <string>
#include <vector>

#include "double_torus_scene.h"
#include "morph_sphere_scene.h"
#include "scene_draws.h"
#include "xfile_mesh.h"

namespace {

// The shells' material as the call log writes it: grey diffuse and ambient with alpha 0.3, no
// specular or emissive, power 1.
const char* kShell = "0.5 0.5 0.5 0.3, 0.5 0.5 0.5 0.3, 0 0 0 0, 0 0 0 0, 1";

// Declaring Start in the fixture makes the tests below find this one before any other function of
// that name.
class MorphSphereTest : public SceneTest {
 protected:
  // The scene has no Enter of its own: the schedule runs the double torus scene's.
  void Start(CMorphSphereScene* scene) {
    // The states are reset after Create and before Enter, so that what Create leaves behind is
    // wiped and what Enter sets survives into the first frame.
    scene->Create(device);
    ResetRenderStates();
    // The other scene is a temporary that only runs Enter and is gone after this statement. It is
    // never created, so its Enter must work without any of that scene's own objects.
    CDoubleTorusScene(640, 480).Enter(device);
  }
};

TEST_F(MorphSphereTest, CreatesItsObjectsAndReleasesThem) {
  auto* scene = new CMorphSphereScene(640, 480);
  Start(scene);
  ASSERT_NE(scene->wall, nullptr);
  ASSERT_NE(scene->sphere, nullptr);
  ASSERT_NE(scene->particles, nullptr);
  EXPECT_NE(scene->wall->texture, nullptr) << "METAL02";
  EXPECT_EQ(scene->wall->vertexCount, 25u) << "4 cells per side";
  EXPECT_FLOAT_EQ(scene->wall->scrollSpeed, -0.04f);
  EXPECT_FALSE(scene->wall->additive);
  CMorphMesh* sphere = scene->sphere;
  EXPECT_TRUE(sphere->target && sphere->key01 && sphere->key02 && sphere->key03);
  EXPECT_NE(sphere->texture0, nullptr);
  EXPECT_NE(sphere->texture1, nullptr);
  EXPECT_TRUE(sphere->additive);
  CParticleSystem* swarm = scene->particles;
  EXPECT_NE(swarm->texture, nullptr) << "PARTICLE01";
  EXPECT_NE(swarm->vertexBuffer, nullptr);
  // Two births per update and a life of 8 seconds keep about 400 particles alive at 25 updates a
  // second, so the limit of 600 is not reached at that rate.
  EXPECT_EQ(swarm->maxParticles, 600u);
  EXPECT_EQ(swarm->emitCount, 2u);
  EXPECT_FLOAT_EQ(swarm->lifetime, 8.0f);
  EXPECT_FLOAT_EQ(swarm->spread, 60.5f);
  EXPECT_FLOAT_EQ(swarm->targetVelocity.z, -40.0f);
  EXPECT_FLOAT_EQ(swarm->acceleration.x, 1.0f);
  EXPECT_TRUE(swarm->relax);

  // One frame runs first, so the counts checked after Release also cover references taken while
  // drawing.
  RenderFrame(scene, 1.0f);
  // Our own references keep these objects readable after Release; each must be the last one left,
  // so dropping it has to give 0.
  HeldReference wallTexture(scene->wall->texture);
  HeldReference spriteTexture(swarm->texture);
  HeldReference sphereTexture(sphere->texture1);
  HeldReference sprites(swarm->vertexBuffer);
  scene->Release();
  EXPECT_EQ(wallTexture.Drop(), 0);
  EXPECT_EQ(spriteTexture.Drop(), 0);
  EXPECT_EQ(sphereTexture.Drop(), 0) << "the sphere goes through its destructor";
  EXPECT_EQ(sprites.Drop(), 0);
  EXPECT_EQ(scene->wall, nullptr);
  EXPECT_EQ(scene->sphere, nullptr);
  EXPECT_EQ(scene->particles, nullptr);
  EXPECT_EQ(scene->camera, nullptr);
  delete scene;
}

// The eye bobs on an ellipse about (0, 0, -180); the weight cos(0.9 t) picks the key shapes.
TEST_F(MorphSphereTest, CameraAndMorphFollowTime) {
  auto* scene = new CMorphSphereScene(640, 480);
  Start(scene);
  CMorphMesh* sphere = scene->sphere;
  ASSERT_TRUE(sphere->target && sphere->key01 && sphere->key02 && sphere->key03);
  const float pi = 3.14159265f;
  struct Case {
    float time;
    CXFileMesh* key;
  };
  const Case cases[] = {
      {0.0f, sphere->key01},             // weight 1
      {pi / 2 / 0.9f, sphere->key02},    // weight 0
      {pi / 0.9f, sphere->key03},        // weight -1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    scene->Update(device, c.time, 0.04f, 1);
    // The ellipse has half axes of 10 in y and 30 in z. At 1.745 seconds the angle is 150 degrees,
    // so the eye is at y = -8.66 and z = 15 - 180 = -165.
    ExpectCamera({0, 10 * std::cos(1.5f * c.time), 30 * std::sin(1.5f * c.time) - 180}, {0, 0, 0});
    // The shape is compared after a full Update and Render, while the camera was already checked
    // after Update.
    scene->Render(device);
    for (DWORD i : {0u, 33u, 150u}) {
      const D3DXVECTOR3 got = Position(sphere->target->deviceMesh, i);
      const D3DXVECTOR3 want = Position(c.key->sysMemMesh, i);
      EXPECT_NEAR(got.x, want.x, 1e-3f) << i;
      EXPECT_NEAR(got.y, want.y, 1e-3f) << i;
      EXPECT_NEAR(got.z, want.z, 1e-3f) << i;
    }
  }
  scene->Update(device, 0.0f, 0.04f, 1);
  ExpectCamera({0, 10, -180}, {0, 0, 0});
  scene->Update(device, pi / 3, 0.04f, 1);
  // At pi / 3 seconds the angle is a quarter turn: the cosine drops out of y and the sine brings
  // the eye to its nearest point, -180 + 30 = -150.
  ExpectCamera({0, 0, -150}, {0, 0, 0});
  scene->Release();
  delete scene;
}

// Wall, solid sphere, two wireframe shells, then the swarm under the identity world matrix. The
// second frame is recorded: the sphere is solid again although the shells left it in wireframe.
TEST_F(MorphSphereTest, FrameDrawsWallSphereShellsAndSwarm) {
  auto* scene = new CMorphSphereScene(640, 480);
  Start(scene);
  const float t = 2.0f;
  // This unrecorded frame leaves the device as the shells and the swarm left it, so the recorded
  // one must set solid fill again by itself.
  RenderFrame(scene, t - 0.04f);
  const std::vector<std::string> log = RecordFrame(scene, t);
  EXPECT_EQ(Count(log, "Clear(0, NULL, 0x3, 0xff000000, 1, 0)"), 1u);
  // The swarm is a point list and does not show up among the mesh draws, so the full list is kept
  // as well to find it and its place in the order.
  const std::vector<RecordedDraw> all = DrawCalls(log);
  const std::vector<RecordedDraw> draws = MeshDraws(log);
  ASSERT_EQ(draws.size(), 4u);

  const RecordedDraw& wall = draws[0];
  EXPECT_EQ(wall[kTexture0], Name(scene->wall->texture));
  EXPECT_EQ(wall[kBlend], "0");
  EXPECT_EQ(wall[kCull], "3");
  const std::vector<float> wallWorld = Numbers(wall[kWorld]);
  EXPECT_FLOAT_EQ(wallWorld[13], -70.0f);
  EXPECT_FLOAT_EQ(wallWorld[14], 160.0f);
  // Element 6 is row 1, column 2: the z part of where the grid's y axis ends up. A turn of -90
  // degrees about x sends y to -z.
  EXPECT_NEAR(wallWorld[6], -1.0f, 1e-5f) << "the grid's normal turns towards the camera";

  // Fill mode 3 is solid and 2 is wireframe, in the order solid sphere, inner shell, outer shell.
  const char* fills[] = {"3", "2", "2"};
  const float scales[] = {1.2f, 1.25f, 1.4f};
  const char* materials[] = {kWhite, kShell, kShell};
  for (size_t i = 1; i < 4; ++i) {
    SCOPED_TRACE(i);
    const RecordedDraw& sphere = draws[i];
    EXPECT_EQ(sphere[kFill], fills[i - 1]);
    EXPECT_NEAR(Scale(sphere, kWorld), scales[i - 1], 1e-5f);
    // For a turn about y, element 2 is minus the scale times the sine of the angle. At 2 seconds
    // the angle is 1, so the solid sphere gives -1.2 x 0.841 = -1.01.
    EXPECT_NEAR(Numbers(sphere[kWorld])[2], -scales[i - 1] * std::sin(0.5f * t), 1e-4f)
        << "turned by 0.5 time about y";
    EXPECT_EQ(sphere["SetMaterial"], materials[i - 1]);
    EXPECT_EQ(sphere[kBlend], "1");
    EXPECT_EQ(sphere[kSrcBlend], "5") << "source alpha";
    EXPECT_EQ(sphere[kDestBlend], "2") << "one";
    EXPECT_EQ(sphere[kShade], "2");
    EXPECT_EQ(sphere[kCull], "3");
    EXPECT_EQ(sphere[kTexture0], Name(scene->sphere->texture0));
    EXPECT_EQ(sphere[kTexture1], Name(scene->sphere->texture1));
    EXPECT_EQ(sphere[kStage1Op], "4") << "preset 300: texture 1 modulates texture 0";
  }

  // The swarm follows the last sphere shell, before the overlay's quads.
  auto swarm = std::find_if(all.begin(), all.end(), [](const RecordedDraw& d) {
    // Primitive type 1 is D3DPT_POINTLIST, which singles out the particles from the overlay's
    // quads.
    return d.call.rfind("DrawPrimitive(1,", 0) == 0;
  });
  ASSERT_NE(swarm, all.end());
  EXPECT_GT(swarm - all.begin(),
            std::find_if(all.begin(), all.end(),
                         [&](const RecordedDraw& d) { return d.call == draws[3].call; }) -
                all.begin());
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  const std::vector<float> swarmWorld = Numbers((*swarm)[kWorld]);
  // The log holds the matrix as 16 numbers row by row, so number k belongs to row k / 4 and column
  // k % 4.
  for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(swarmWorld[k], identity.m[k / 4][k % 4]) << k;
  EXPECT_EQ((*swarm)[kSrcBlend], "5") << "left by the additive sphere";
  EXPECT_EQ((*swarm)[kDestBlend], "2");
  // This is the second frame, and the fade stands at 250 after the first, so it drops by 5 a
  // frame.
  EXPECT_EQ(scene->fadeAlpha, 245);
  scene->Release();
  delete scene;
}

TEST_F(MorphSphereTest, SwarmStartsWithTwoParticlesAndBuildsUp) {
  auto* scene = new CMorphSphereScene(640, 480);
  Start(scene);
  const std::vector<std::string> first = RecordFrame(scene, 100.0f);
  EXPECT_EQ(scene->particles->liveCount, 2u);
  ASSERT_NE(scene->particles->liveList, nullptr);
  const D3DXVECTOR3 born = scene->particles->liveList->position;
  // In one step of 0.04 seconds a particle at the full spread of 60.5 moves 2.42 units; the extra
  // 0.1 leaves room for the other forces.
  EXPECT_LT(D3DXVec3Length(&born), 60.5f * 0.04f + 0.1f) << "one step from the centre";
  bool drewTwo = false;
  // The last argument of DrawPrimitive is the primitive count, and the four characters ", 2)"
  // match a count of exactly 2. The prefix is tested first, so the tail is only cut from lines
  // long enough to have one.
  for (const std::string& line : first) drewTwo |= line.rfind("DrawPrimitive(1,", 0) == 0 &&
                                                   line.substr(line.size() - 4) == ", 2)";
  EXPECT_TRUE(drewTwo);
  // 25 updates a second, two births each, eight seconds of life: about 400 alive, under 600.
  for (int frame = 1; frame < 300; ++frame) {
    // Together with the first frame this makes 300 updates or 12 seconds, longer than a particle's
    // life, so births and deaths have come into balance. Rendering is not needed to age the swarm.
    scene->Update(device, 100.0f + 0.04f * frame, 0.04f, 1);
  }
  // The balance is 2 x 200 = 400. One more update's births give 402 and two fewer give 396, which
  // allows for rounding in the ages.
  EXPECT_GE(scene->particles->liveCount, 396u);
  EXPECT_LE(scene->particles->liveCount, 402u);
  // The swarm drifts towards the viewer.
  float meanZ = 0.0f;
  for (Particle* p = scene->particles->liveList; p; p = p->next) meanZ += p->position.z;
  EXPECT_LT(meanZ / static_cast<float>(scene->particles->liveCount), -50.0f);
  scene->Release();
  delete scene;
}

TEST_F(MorphSphereTest, ShowsTheSphereOverTheWallAfterTheFade) {
  auto* scene = new CMorphSphereScene(640, 480);
  Start(scene);
  const Picture first = RenderFrame(scene, 5.0f);
  EXPECT_EQ(scene->fadeAlpha, 250);
  EXPECT_LE(first.Rgb(320, 240) & 0xff, 8u) << "fading in from black";
  Picture picture;
  // From 250 at 5 a frame the fade needs 49 more frames to reach 5, so 50 are just enough.
  for (int frame = 1; frame <= 50; ++frame) picture = RenderFrame(scene, 5.0f + 0.04f * frame);
  EXPECT_EQ(scene->fadeAlpha, 5);
  // The first box surrounds the middle of the screen, where the camera looks at the sphere; the
  // second is a strip along the left edge, clear of the letterbox rows.
  EXPECT_GT(Differing(picture, 0x000000, 200, 150, 440, 330), 500) << "the sphere";
  EXPECT_GT(Differing(picture, 0x000000, 0, 60, 40, 420), 50) << "the wall beside it";
  for (int y : {0, 39, 441, 479}) EXPECT_TRUE(picture.RowIs(y, 0x000000)) << "letterbox " << y;
  scene->Release();
  delete scene;
}

// The draw table: the wall, the solid sphere, its two wireframe shells and the swarm.
TEST_F(MorphSphereTest, FrameDrawsItsTable) {
  auto* scene = new CMorphSphereScene(640, 480);
  Start(scene);
  const float t = 3.0f;
  // The offset of -0.08 is two draws at the wall's speed of -0.04, so the table describes the
  // second frame.
  std::vector<DrawRow> rows = {{.object = "wall",
                                .world = Placement(0, -70, 160, -1.5707964f, 0, 0, 1),
                                .preset = kGridDraw,
                                .texture0 = "METAL02",
                                .texture1 = "none",
                                .material = GridGrey(),
                                .scroll = -0.08f}};
  const struct {
    float scale;
    int fill;
    D3DMATERIAL8 material;
  } copies[] = {{1.2f, D3DFILL_SOLID, Matte(1, 1, 1, 1)},
                {1.25f, D3DFILL_WIREFRAME, Matte(0.5f, 0.5f, 0.5f, 0.3f)},
                {1.4f, D3DFILL_WIREFRAME, Matte(0.5f, 0.5f, 0.5f, 0.3f)}};
  // The three copies are one mesh under growing scales, so each shell lies outside the one before.
  // They differ only in scale, fill and material.
  for (const auto& c : copies)
    rows.push_back({.object = "sphere",
                    .world = Placement(0, 0, 0, 0, 0.5f * t, 0, c.scale),
                    .preset = 300,
                    .texture0 = "ENV03",
                    .texture1 = "ENV01",
                    .material = c.material,
                    .fill = c.fill,
                    .additive = true});
  // The identity matrix means the particles' positions are already world coordinates. Without it
  // the swarm would inherit the turn and scale of the last shell.
  rows.push_back({.object = "swarm",
                  .world = Identity(),
                  .preset = kParticleDraw,
                  .texture0 = "PARTICLE01",
                  .texture1 = "none"});
  const std::vector<FrameDraw> draws = SceneDraws(scene, t);
  ExpectDraws(draws, rows,
              SceneObjects()
                  .Add("wall", scene->wall)
                  .Add("sphere", scene->sphere)
                  .Add("swarm", scene->particles));
  ExpectFog(draws, 140);
  // At 3 seconds the angle is 4.5, with cosine -0.211 and sine -0.978, so the eye is at y = -2.1
  // and z = -209.3.
  ExpectCameraAt(draws, {0, 10 * std::cos(1.5f * t), 30 * std::sin(1.5f * t) - 180}, {0, 0, 0}, {0, 1, 0}, 3000);
  scene->Release();
  delete scene;
}

// The overlay: the fade quad over the whole screen, then the two letterbox bars.
TEST_F(MorphSphereTest, OverlayDrawsItsTable) {
  auto* scene = new CMorphSphereScene(640, 480);
  Start(scene);
  ExpectFadeAndBarsOverlay(scene);
  scene->Release();
  delete scene;
}

}  // namespace
