// The morph screens scene: what it builds, where its camera stands, what each frame draws and how, and that
// Release gives back what Create made.
#include <cmath>
#include <string>
#include <vector>

#include "morph_screens_scene.h"
#include "scene_draws.h"
#include "xfile_mesh.h"

namespace {

using MorphScreensTest = SceneTest;

// The scene is a local object here, so the test itself has to call Release and then delete it.
TEST_F(MorphScreensTest, CreatesItsObjectsAndReleasesThem) {
  auto* scene = new CMorphScreensScene(640, 480, 256);
  Start(scene);
  ASSERT_NE(scene->wall, nullptr);
  ASSERT_NE(scene->rightScreen, nullptr);
  ASSERT_NE(scene->leftScreen, nullptr);
  ASSERT_NE(scene->morphTorus, nullptr);
  EXPECT_NE(scene->wall->texture, nullptr) << "METAL05";
  EXPECT_FLOAT_EQ(scene->wall->scrollSpeed, 0.04f);
  // Each screen is a single cell with four corners. It starts without a texture and is marked as
  // borrowing one, because it shows the scene's render target, which the scene must release
  // itself.
  for (CGridPlane* screen : {scene->rightScreen, scene->leftScreen}) {
    EXPECT_TRUE(screen->additive);
    EXPECT_TRUE(screen->textureBorrowed);
    EXPECT_EQ(screen->texture, nullptr);
    EXPECT_EQ(screen->vertexCount, 4u);
  }
  // The key meshes are the shapes to blend between, and target is the mesh that receives the
  // result.
  EXPECT_NE(scene->morphTorus->target, nullptr);
  EXPECT_NE(scene->morphTorus->key01, nullptr);
  EXPECT_NE(scene->morphTorus->key03, nullptr);
  EXPECT_NE(scene->morphTorus->texture0, nullptr);
  EXPECT_NE(scene->morphTorus->texture1, nullptr);
  ASSERT_NE(scene->targetTexture, nullptr);
  ASSERT_NE(scene->renderToSurface, nullptr);

  // After a frame the screens hold the target; they must not give it back.
  RenderFrame(scene, 1.0f);
  // The extra references keep both textures alive through Release, so their counts can still be
  // read. A count of 0 after dropping ours means nobody else holds one; a screen releasing the
  // target as well would upset that count.
  HeldReference target(scene->targetTexture);
  HeldReference wallTexture(scene->wall->texture);
  scene->Release();
  EXPECT_EQ(target.Drop(), 0) << "render target released once, by the scene";
  EXPECT_EQ(wallTexture.Drop(), 0);
  EXPECT_EQ(scene->wall, nullptr);
  EXPECT_EQ(scene->morphTorus, nullptr);
  EXPECT_EQ(scene->targetTexture, nullptr);
  delete scene;
}

// The blend weight is cos(0.9 t): 1 gives the first key, 0 the second and -1 the third. The camera
// runs on its own angle, t times two thirds, so eye and shape do not repeat together.
TEST_F(MorphScreensTest, MorphsAndMovesTheCameraWithTime) {
  auto* scene = new CMorphScreensScene(640, 480, 256);
  Start(scene);
  CMorphMesh* torus = scene->morphTorus;
  ASSERT_TRUE(torus->target && torus->key01 && torus->key02 && torus->key03);
  struct Case {
    float time;
    CXFileMesh* key;
    D3DXVECTOR3 eye;
  };
  // At quarter / 0.9 = 1.745 seconds the weight is 0. The camera angle is then 1.164 with cosine
  // 0.396, which puts the eye at y = 47.5 and z = -180.2.
  const float quarter = 1.5707964f;
  const Case cases[] = {
      {0.0f, torus->key01, {0, 120, -150}},                        // weight 1
      {quarter / 0.9f, torus->key02, {0, 120 * std::cos(quarter / 0.9f * 0.6666667f),
                                      50 * std::cos(quarter / 0.9f * 0.6666667f) - 200}},
      {2 * quarter / 0.9f, torus->key03, {0, 120 * std::cos(2 * quarter / 0.9f * 0.6666667f),
                                          50 * std::cos(2 * quarter / 0.9f * 0.6666667f) - 200}},
      {2 * quarter / 0.6666667f, torus->key03, {0, -120, -250}},  // cos(0.9 t) is near -1 here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    // No Render follows before the vertices are read, so Update alone must both move the camera
    // and write the blended shape.
    scene->Update(device, c.time, 0.04f, 1);
    ExpectCamera(c.eye, {0, 0, 0});
    // At 4.71 seconds 0.9 t is 4.24 and its cosine about -0.45, a shape between two keys, so this
    // case checks only the camera at its lowest point. The test for equality repeats the
    // expression of the table row exactly; change both together.
    if (c.time == 2 * quarter / 0.6666667f) continue;
    // Three vertices spread through the mesh stand for all. The comparison by index works because
    // the blended mesh keeps the vertex order of its keys.
    for (DWORD i : {0u, 17u, 100u}) {
      const D3DXVECTOR3 got = Position(torus->target->deviceMesh, i);
      const D3DXVECTOR3 want = Position(c.key->sysMemMesh, i);
      EXPECT_NEAR(got.x, want.x, 1e-3f);
      EXPECT_NEAR(got.y, want.y, 1e-3f);
      EXPECT_NEAR(got.z, want.z, 1e-3f);
    }
  }
  scene->Release();
  delete scene;
}

// The target pass draws the torus red on dark grey; then the wall, the two screens showing this
// frame's target, and the torus again.
TEST_F(MorphScreensTest, FrameDrawsTargetThenTableInOrder) {
  auto* scene = new CMorphScreensScene(640, 480, 256);
  Start(scene);
  const std::vector<std::string> log = RecordFrame(scene, 0.0f);
  const std::vector<RecordedDraw> draws = MeshDraws(log);
  // One torus in the target pass, then wall, two screens and torus in the main pass. The overlay's
  // quads are not counted among these draws.
  ASSERT_EQ(draws.size(), 5u);
  const std::string target = Name(scene->targetTexture);
  const std::string torusTexture = Name(scene->morphTorus->texture0);

  // Target pass.
  EXPECT_EQ(draws[0]["SetRenderTarget"].rfind(Name(scene->targetSurface), 0), 0u);
  // Red diffuse and ambient mark the torus of the target pass; the one in the main pass is white.
  EXPECT_EQ(draws[0]["SetMaterial"], "1 0 0 1, 1 0 0 1, 0 0 0 0, 0 0 0 0, 1");
  EXPECT_EQ(draws[0][kTexture0], torusTexture);
  EXPECT_EQ(draws[0][kStage1Op], "5") << "preset 210: two-fold modulation on stage 1";
  // Flags 0x3 clear colour and depth together. Only the target pass uses this grey, so it must
  // appear exactly once in the frame.
  EXPECT_EQ(std::count(log.begin(), log.end(), "Clear(0, NULL, 0x3, 0xff333333, 1, 0)"), 1);

  // Main pass.
  for (size_t i = 1; i < 5; ++i) {
    // A search from position 0 returns 0 only when the text starts with the surface's name. Any
    // other result shows that the main pass has left the target, which the screens are about to
    // read as a texture.
    EXPECT_NE(draws[i]["SetRenderTarget"].rfind(Name(scene->targetSurface), 0), 0u) << i;
    EXPECT_EQ(draws[i][kCull], "3") << i;
  }
  EXPECT_EQ(draws[1][kTexture0], Name(scene->wall->texture));
  EXPECT_EQ(draws[1][kBlend], "0");
  // Elements 12, 13 and 14 of the flattened matrix are the x, y and z of the translation.
  EXPECT_EQ(Numbers(draws[1][kWorld])[13], -70.0f);
  EXPECT_EQ(Numbers(draws[1][kWorld])[14], 190.0f);
  for (size_t i : {2u, 3u}) {
    EXPECT_EQ(draws[i][kTexture0], target) << i;
    EXPECT_EQ(draws[i][kBlend], "1") << i;
    // Blend factor 2 is D3DBLEND_ONE, so the screens add their light to the wall behind them.
    EXPECT_EQ(draws[i][kDestBlend], "2") << "additive";
  }
  EXPECT_EQ(Numbers(draws[2][kWorld])[12], 70.0f);
  EXPECT_EQ(Numbers(draws[3][kWorld])[12], -90.0f);
  EXPECT_EQ(draws[4]["SetMaterial"], kWhite);
  EXPECT_EQ(draws[4][kTexture0], torusTexture);
  EXPECT_EQ(draws[4][kBlend], "0");
  EXPECT_EQ(draws[4][kStage1Op], "5");
  scene->Release();
  delete scene;
}

TEST_F(MorphScreensTest, TargetShowsTheTorusAndTheFrameFadesFromBlack) {
  auto* scene = new CMorphScreensScene(640, 480, 256);
  Start(scene);
  const Picture first = RenderFrame(scene, 0.0f);
  EXPECT_EQ(scene->fadeAlpha, 250);
  // The torus scrolls at each of its two draws, the wall once, the screens not at all.
  EXPECT_NEAR(scene->morphTorus->scrollOffset, 0.1f, 1e-6f);
  // The offset grows by the scroll speed at each draw and not with time, so drawing an object once
  // more in a frame makes its texture run faster.
  EXPECT_NEAR(scene->wall->scrollOffset, 0.04f, 1e-6f);
  EXPECT_EQ(scene->rightScreen->scrollOffset, 0.0f);
  // Alpha 250 of black leaves at most 2% of anything drawn.
  for (int y : {100, 240, 380}) EXPECT_LE(first.Rgb(320, y) & 0xff, 6u) << y;
  Picture target;
  ASSERT_TRUE(D3D8ReadRenderTarget(device, scene->targetTexture, &target.argb, &target.width,
                                   &target.height));
  // A corner pixel lies outside the torus and still has the clear colour, which the count below
  // uses to tell torus from background.
  EXPECT_EQ(target.Rgb(2, 2), 0x333333u);
  int torusPixels = 0;
  // Every fourth pixel of 256 x 256 gives 4096 samples, so 100 of them ask for little more than 2
  // percent.
  for (int y = 0; y < 256; y += 4)
    for (int x = 0; x < 256; x += 4) torusPixels += target.Rgb(x, y) != 0x333333u;
  EXPECT_GT(torusPixels, 100) << "the torus is drawn into the target";

  // The fade counts frames, not seconds, so it comes to rest at 5 although the time stays at 0.
  for (int i = 0; i < 60; ++i) RenderFrame(scene, 0.0f);
  const Picture rested = RenderFrame(scene, 0.0f);
  EXPECT_EQ(scene->fadeAlpha, 5);
  EXPECT_GT(rested.Rgb(320, 240) & 0xff, 0x20u) << "the torus shows once the fade has gone";
  for (int y : {0, 43, 440, 479}) EXPECT_TRUE(rested.RowIs(y, 0x000000)) << "letterbox row " << y;
  scene->Release();
  delete scene;
}

// The draw table: the morphing torus into the target, then the wall, the two screens showing the
// target and the torus again.
TEST_F(MorphScreensTest, FrameDrawsItsTable) {
  auto* scene = new CMorphScreensScene(640, 480, 256);
  Start(scene);
  const float t = 3.0f;
  // The expected offsets belong to a second frame: the first leaves the torus at 0.1, and the two
  // draws of the next take it to 0.15 and 0.2. The wall, drawn once a frame, goes from 0.04 to
  // 0.08 in the same way.
  const DrawRow torus = {.object = "torus",
                         .world = Placement(0, 0, 0, 0, 0.5f * t, 0, 1),
                         .preset = 210,
                         .texture0 = "METAL01",
                         .texture1 = "ENV03",
                         .material = Matte(1, 0, 0, 1),
                         .scrollStage = 0,
                         .scroll = 0.15f};  // two draws a frame at 0.05
  std::vector<DrawRow> rows = {torus,
                               {.object = "wall",
                                .world = Placement(0, -70, 190, -1.5707964f, 0, 0, 1),
                                .preset = kGridDraw,
                                .texture0 = "METAL05",
                                .texture1 = "none",
                                .material = GridGrey(),
                                .scroll = 0.08f}};
  // The angles are -70 and 40 degrees for the right screen, -80 and -40 for the left, so the two
  // turn opposite ways about y.
  for (const D3DXMATRIX& place : {Placement(70, 0, 100, -1.2217305f, 0.6981317f, 0, 1),
                                  Placement(-90, -40, 100, -1.3962635f, -0.6981317f, 0, 1)})
    rows.push_back({.object = "screen",
                    .world = place,
                    .preset = kGridDraw,
                    .texture0 = "render target",
                    .texture1 = "none",
                    .material = GridGrey(),
                    .additive = true,
                    .scroll = 0.0f});
  // The main pass repeats the torus row, with white in place of red and one more scroll step of
  // 0.05.
  rows.push_back(torus);
  rows.back().material = Matte(1, 1, 1, 1);
  rows.back().scroll = 0.2f;
  const std::vector<FrameDraw> draws = SceneDraws(scene, t);
  // Both screens share one name, so only their world matrices tell the two rows apart.
  ExpectDraws(draws, rows,
              SceneObjects()
                  .Add("torus", scene->morphTorus)
                  .Add("wall", scene->wall)
                  .Add("screen", scene->rightScreen)
                  .Add("screen", scene->leftScreen)
                  .Target(scene->targetTexture));
  ExpectFog(draws, 300);
  // At 3 seconds the angle is 2 and its cosine -0.416, so the eye is at y = -49.9 and z = -220.8.
  const float c = std::cos(0.6666667f * t);
  ExpectCameraAt(draws, {0, 120 * c, 50 * c - 200}, {0, 0, 0}, {0, 1, 0}, 3000);
  scene->Release();
  delete scene;
}

// The overlay: the fade quad over the whole screen, then the two letterbox bars.
TEST_F(MorphScreensTest, OverlayDrawsItsTable) {
  auto* scene = new CMorphScreensScene(640, 480, 256);
  Start(scene);
  ExpectFadeAndBarsOverlay(scene);
  scene->Release();
  delete scene;
}

}  // namespace
