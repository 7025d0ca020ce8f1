// The bending torus scene: what it builds, where its camera stands, what each frame draws and how, and that
// Release gives back what Create made.
#include <cmath>
#include <string>
#include <vector>

#include "bend_torus_scene.h"
#include "scene_draws.h"

namespace {

using BendTorusTest = SceneTest;

TEST_F(BendTorusTest, CreatesItsObjectsWithoutTheMissingTexture) {
  auto* scene = new CBendTorusScene(640, 480);
  EXPECT_FLOAT_EQ(scene->pulseScale, 5.5f);
  Start(scene);
  ASSERT_NE(scene->torus, nullptr);
  ASSERT_NE(scene->solidQuad, nullptr);
  ASSERT_NE(scene->wireQuad, nullptr);
  EXPECT_NE(scene->torus->vertexBuffer, nullptr) << "\"Torus01\" finds TORUS01";
  EXPECT_NE(scene->torus->texture0, nullptr);
  EXPECT_EQ(scene->torus->texture1, nullptr) << "there is no METAL04";
  EXPECT_NE(scene->solidQuad->texture0, nullptr);
  EXPECT_EQ(scene->solidQuad->texture1, nullptr);
  EXPECT_NE(scene->wireQuad->texture1, nullptr);
  EXPECT_FLOAT_EQ(scene->solidQuad->material.Diffuse.a, 0.4f);
  EXPECT_FLOAT_EQ(scene->wireQuad->material.Diffuse.a, 0.3f);

  HeldReference torusTexture(scene->torus->texture0);
  HeldReference wireTexture(scene->wireQuad->texture1);
  scene->Release();
  EXPECT_EQ(torusTexture.Drop(), 0);
  EXPECT_EQ(wireTexture.Drop(), 0);
  EXPECT_EQ(scene->torus, nullptr);
  EXPECT_EQ(scene->wireQuad, nullptr);
  delete scene;
}

// Torus bent at the origin; each quad twice, back faces first; the wireframe quad already one
// pulse step up on the first frame.
TEST_F(BendTorusTest, FrameDrawsTorusAndEachQuadTwice) {
  auto* scene = new CBendTorusScene(640, 480);
  Start(scene);
  const float pi = 3.14159265f;
  scene->Update(device, pi, 0.04f, 1);
  ExpectCamera({0, -360, -450}, {0, 0, 0});
  const std::vector<std::string> log = RecordFrame(scene, pi);
  const std::vector<RecordedDraw> draws = MeshDraws(log);
  ASSERT_EQ(draws.size(), 5u);

  const RecordedDraw& torus = draws[0];
  EXPECT_EQ(torus["SetRenderState(D3DRS_VERTEXBLEND"], "1");
  EXPECT_EQ(torus[kTexture0], Name(scene->torus->texture0));
  EXPECT_EQ(torus[kTexture1], "(unset)") << "nothing binds stage 1 before the torus";
  EXPECT_EQ(torus[kStage1Op], "5") << "preset 310";
  EXPECT_EQ(torus[kBlend], "0");
  EXPECT_EQ(torus["SetMaterial"], kWhite);

  const char* expected[][4] = {
      // cull, fill, stage-1 op, material alpha
      {"2", "3", "6", "0.4"},
      {"3", "3", "6", "0.4"},
      {"2", "2", "4", "0.3"},
      {"3", "2", "4", "0.3"},
  };
  for (size_t i = 1; i < 5; ++i) {
    SCOPED_TRACE(i);
    const RecordedDraw& quad = draws[i];
    EXPECT_EQ(quad["SetRenderState(D3DRS_VERTEXBLEND"], "0");
    EXPECT_EQ(quad[kCull], expected[i - 1][0]);
    EXPECT_EQ(quad[kFill], expected[i - 1][1]);
    EXPECT_EQ(quad[kStage1Op], expected[i - 1][2]);
    EXPECT_EQ(quad["SetMaterial"].substr(12, 3), expected[i - 1][3]);
    EXPECT_EQ(quad[kBlend], "1");
    EXPECT_EQ(quad[kDestBlend], "2");
    // Scale after translation: the quads sink with their scale, and turn by -0.5 time.
    const std::vector<float> world = Numbers(quad[kWorld]);
    const float scale = i < 3 ? 5.5f : 5.6f;
    EXPECT_NEAR(world[13], -30.0f * scale, 1e-3f);
    EXPECT_NEAR(world[0], scale * std::cos(-0.5f * pi), 1e-3f);
    EXPECT_NEAR(world[2], -scale * std::sin(-0.5f * pi), 1e-3f);
  }
  scene->Release();
  delete scene;
}

TEST_F(BendTorusTest, PulseCyclesEveryFortySixFrames) {
  auto* scene = new CBendTorusScene(640, 480);
  Start(scene);
  std::vector<float> scales;
  for (int frame = 0; frame < 100; ++frame) {
    scene->Update(device, 0.04f * static_cast<float>(frame), 0.04f, 1);
    scene->Render(device);
    scales.push_back(scene->pulseScale);
  }
  EXPECT_FLOAT_EQ(scales[0], 5.6f);
  EXPECT_FLOAT_EQ(scales[44], 10.000005f);
  for (int frame = 0; frame < 100; ++frame) {
    EXPECT_LE(scales[frame], 10.000005f) << frame;
    EXPECT_EQ(scales[frame] == 5.5f, frame % 46 == 45) << frame;
  }
  EXPECT_EQ(scene->fadeAlpha, 5) << "the common black fade";
  scene->Release();
  delete scene;
}

TEST_F(BendTorusTest, ShowsTheTorusAtTheCentre) {
  auto* scene = new CBendTorusScene(640, 480);
  Start(scene);
  Picture picture;
  for (int frame = 0; frame < 60; ++frame) picture = RenderFrame(scene, 3.0f);
  // The torus's ring crosses the middle column above and below its hole.
  int lit = 0;
  for (int y = 150; y < 300; ++y) lit += (picture.Rgb(320, y) & 0xff) > 0x40;
  EXPECT_GT(lit, 10);
  EXPECT_EQ(picture.Rgb(40, 100), 0x000000u) << "black sky around it, no fog";
  scene->Release();
  delete scene;
}

// The draw table: the bending torus at the origin (its placement has no effect), the solid quad
// twice and the pulsing wireframe quad twice, back faces first.
TEST_F(BendTorusTest, FrameDrawsItsTable) {
  auto* scene = new CBendTorusScene(640, 480);
  Start(scene);
  const float t = 3.0f;
  float pulse = 5.5f;
  pulse = pulse + 0.1f;  // the first of the two frames
  pulse = pulse + 0.1f;  // the frame compared
  std::vector<DrawRow> rows = {{.object = "torus",
                                .world = Identity(),
                                .preset = 310,
                                .texture0 = "ENV03",
                                .texture1 = "none",
                                .material = Matte(1, 1, 1, 1),
                                .world1 = Bend(t, 3.1f, 3.3f, 3.5f)}};
  for (int cull : {D3DCULL_CW, D3DCULL_CCW})
    rows.push_back({.object = "solid quad",
                    .world = Placement(0, -30, 0, 0, -0.5f * t, 0, 5.5f),
                    .preset = 320,
                    .texture0 = "ENV06",
                    .texture1 = "none",
                    .material = Matte(0.8f, 0.8f, 0.8f, 0.4f),
                    .cull = cull,
                    .additive = true});
  for (int cull : {D3DCULL_CW, D3DCULL_CCW})
    rows.push_back({.object = "wire quad",
                    .world = Placement(0, -30, 0, 0, -0.5f * t, 0, pulse),
                    .preset = 300,
                    .texture0 = "ENV06",
                    .texture1 = "ENV05",
                    .material = Matte(0.8f, 0.8f, 0.8f, 0.3f),
                    .cull = cull,
                    .fill = D3DFILL_WIREFRAME,
                    .additive = true});
  const std::vector<FrameDraw> draws = SceneDraws(scene, t);
  ExpectDraws(draws, rows,
              SceneObjects()
                  .Add("torus", scene->torus)
                  .Add("solid quad", scene->solidQuad)
                  .Add("wire quad", scene->wireQuad));
  ExpectFog(draws, 0);
  const float c = std::cos(t);
  ExpectCameraAt(draws, {0, 120 * c - 240, 50 * c - 400}, {0, 0, 0}, {0, 1, 0}, 3000);
  scene->Release();
  delete scene;
}

// The overlay: the fade quad over the whole screen, then the two letterbox bars.
TEST_F(BendTorusTest, OverlayDrawsItsTable) {
  auto* scene = new CBendTorusScene(640, 480);
  Start(scene);
  ExpectFadeAndBarsOverlay(scene);
  scene->Release();
  delete scene;
}

}  // namespace
