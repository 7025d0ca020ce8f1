// The star finale scene: what it builds, where its camera stands, what each frame draws and how, and that
// Release gives back what Create made.
#include <cmath>
#include <string>
#include <vector>

#include "scene_draws.h"
#include "star_finale_scene.h"

namespace {

using StarFinaleTest = SceneTest;

TEST_F(StarFinaleTest, CreatesItsObjectsAndReleasesThem) {
  auto* scene = new CStarFinaleScene(1024, 768, 512);
  Start(scene);
  ASSERT_NE(scene->star, nullptr);
  ASSERT_NE(scene->targetStar, nullptr);
  ASSERT_NE(scene->targetQuad, nullptr);
  ASSERT_NE(scene->text, nullptr);
  for (CBlendMesh* star : {scene->star, scene->targetStar}) {
    EXPECT_NE(star->mesh, nullptr) << "\"Star\" finds STAR";
    EXPECT_NE(star->texture0, nullptr);
    EXPECT_NE(star->texture1, nullptr);
  }
  EXPECT_NE(scene->star->texture0, scene->targetStar->texture0);
  EXPECT_EQ(scene->targetQuad->width, 341);
  EXPECT_EQ(scene->targetQuad->height, 256);
  EXPECT_TRUE(scene->targetQuad->textureBorrowed);
  ASSERT_NE(scene->text->quad, nullptr);
  EXPECT_NE(scene->text->quad->texture, nullptr) << "\"text5\" finds TEXT5";
  EXPECT_FLOAT_EQ(scene->text->x, 512.0f - 90.0f);
  EXPECT_FLOAT_EQ(scene->text->y, 384.0f - 20.0f);
  EXPECT_FLOAT_EQ(scene->text->holdSeconds, 20.0f);
  ASSERT_NE(scene->targetTexture, nullptr);

  RenderFrame(scene, 1.0f);
  EXPECT_EQ(scene->targetQuad->texture, scene->targetTexture);
  HeldReference target(scene->targetTexture);
  HeldReference starTexture(scene->star->texture0);
  HeldReference copyTexture(scene->targetStar->texture0);
  HeldReference textTexture(scene->text->quad->texture);
  HeldReference quadVertices(scene->targetQuad->vertexBuffer);
  scene->Release();
  EXPECT_EQ(target.Drop(), 0) << "released by the scene only, never by the quad";
  EXPECT_EQ(starTexture.Drop(), 0);
  EXPECT_EQ(copyTexture.Drop(), 0);
  EXPECT_EQ(textTexture.Drop(), 0);
  EXPECT_EQ(quadVertices.Drop(), 0);
  EXPECT_EQ(scene->star, nullptr);
  EXPECT_EQ(scene->targetQuad, nullptr);
  EXPECT_EQ(scene->text, nullptr);
  delete scene;
}

TEST_F(StarFinaleTest, EnterRestartsTheFadeUnderAWhitePointLight) {
  auto* scene = new CStarFinaleScene(640, 480, 256);
  scene->Create(device);
  scene->fadeAlpha = 40;
  ResetRenderStates();
  scene->Enter(device);
  EXPECT_EQ(scene->fadeAlpha, 255);
  D3DLIGHT8 light{};
  ASSERT_EQ(device->GetLight(0, &light), D3D_OK);
  EXPECT_EQ(light.Type, D3DLIGHT_POINT);
  EXPECT_FLOAT_EQ(light.Position.x, 10.0f);
  EXPECT_FLOAT_EQ(light.Position.y, 100.0f);
  EXPECT_FLOAT_EQ(light.Position.z, -100.0f);
  EXPECT_FLOAT_EQ(light.Range, 1000.0f);
  EXPECT_FLOAT_EQ(light.Diffuse.r, 1.0f);
  EXPECT_GT(light.Attenuation0 + light.Attenuation1 + light.Attenuation2, 0.0f)
      << "a point light needs a non-zero attenuation divisor";
  DWORD value = 0;
  device->GetRenderState(D3DRS_AMBIENT, &value);
  EXPECT_EQ(value, 0xffccccccu);
  device->GetRenderState(D3DRS_FOGENABLE, &value);
  EXPECT_EQ(value, static_cast<DWORD>(FALSE));
  scene->Release();
  delete scene;
}

// The red copy into the target on dark grey, the star on white, then the two quads showing the
// target where the slide formulas put them, the sprite, the white fade and the letterbox.
TEST_F(StarFinaleTest, FrameDrawsCopyIntoTargetThenStarAndOverlay) {
  auto* scene = new CStarFinaleScene(640, 480, 256);
  Start(scene);
  const float t = 2.0f;
  scene->Update(device, t, 0.04f, 1);
  ExpectCamera({std::cos(0.5f * t) * -150, 120, -160}, {0, 0, 0});
  scene->Update(device, 0.0f, 0.04f, 1);
  ExpectCamera({-150, 120, -160}, {0, 0, 0});
  const std::vector<std::string> log = RecordFrame(scene, t);
  EXPECT_EQ(Count(log, "Clear(0, NULL, 0x3, 0xff333333, 1, 0)"), 1u);
  EXPECT_EQ(Count(log, "Clear(0, NULL, 0x3, 0xffffffff, 1, 0)"), 1u);
  const std::vector<RecordedDraw> draws = MeshDraws(log);
  ASSERT_EQ(draws.size(), 2u);
  const std::string targetSurface = Name(scene->targetSurface);

  const RecordedDraw& copy = draws[0];
  EXPECT_EQ(copy["SetRenderTarget"].rfind(targetSurface, 0), 0u);
  EXPECT_EQ(copy["SetMaterial"], "1 0 0 1, 1 0 0 1, 0 0 0 0, 0 0 0 0, 1");
  EXPECT_EQ(copy[kTexture0], Name(scene->targetStar->texture0));
  EXPECT_EQ(copy[kVertexBlend], "1");
  EXPECT_EQ(copy[kStage0Op], "2") << "preset 300: stage 0 takes the texture alone";
  EXPECT_EQ(copy[kBlend], "0");
  EXPECT_EQ(copy[kFill], "3");

  const RecordedDraw& star = draws[1];
  EXPECT_NE(star["SetRenderTarget"].rfind(targetSurface, 0), 0u);
  EXPECT_EQ(star["SetMaterial"], kWhite);
  EXPECT_EQ(star[kTexture0], Name(scene->star->texture0));
  EXPECT_EQ(star[kVertexBlend], "1");
  EXPECT_EQ(star[kWorld1], copy[kWorld1]) << "both stars bend alike";

  // The overlay's quads after the star: two target copies, the sprite, the fade, two bars.
  std::vector<RecordedDraw> quads;
  bool afterStar = false;
  for (RecordedDraw& draw : DrawCalls(log)) {
    if (draw.call == star.call && draw[kTexture0] == star[kTexture0]) afterStar = true;
    else if (afterStar) quads.push_back(std::move(draw));
  }
  ASSERT_GE(quads.size(), 4u);
  const std::string target = Name(scene->targetTexture);
  const float phase = 0.8333333f * t;
  const int x[2] = {static_cast<int>((std::cos(phase) + 1) * 213.0f),
                    static_cast<int>((std::sin(phase) + 1) * 213.0f)};
  const int y[2] = {50, 270};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(quads[i][kTexture0], target);
    EXPECT_EQ(quads[i][kStage0Op], "2") << "the target in its own colours";
    const std::vector<float> world = Numbers(quads[i][kWorld]);
    // The quad's centre in the overlay's frame: origin at the screen centre, y up.
    EXPECT_FLOAT_EQ(world[12], static_cast<float>(x[i] + 106 - 320));
    EXPECT_FLOAT_EQ(world[13], static_cast<float>(-(y[i] + 80 - 240)));
  }
  EXPECT_EQ(quads[2][kTexture0], Name(scene->text->quad->texture));
  EXPECT_TRUE(scene->text->started);
  EXPECT_EQ(scene->fadeAlpha, 250);
  scene->Release();
  delete scene;
}

// At 5/6 t = pi the upper copy touches the left edge and the lower one stands in the middle
// third; the fade from white reaches 0 on the 51st frame and stays there.
TEST_F(StarFinaleTest, QuadsShowTheTargetAndTheFadeFromWhiteEndsAtZero) {
  auto* scene = new CStarFinaleScene(640, 480, 256);
  Start(scene);
  const float t = 3.14159265f / 0.8333333f;
  Picture picture = RenderFrame(scene, t);
  EXPECT_EQ(scene->fadeAlpha, 250);
  EXPECT_GE(picture.Rgb(20, 60) & 0xff, 0xf0u) << "white veil over the quad";
  for (int frame = 2; frame <= 52; ++frame) picture = RenderFrame(scene, t);
  EXPECT_EQ(scene->fadeAlpha, 0);
  EXPECT_EQ(scene->text->alpha, 52) << "one step a frame up to its hold";

  const Picture target = ReadTarget(scene->targetTexture);
  EXPECT_EQ(target.Rgb(2, 2), 0x333333u);
  EXPECT_GT(Differing(target, 0x333333, 0, 0, 256, 256), 50) << "the copy of the star";

  // Dark grey at 180/255 over white, in both quads; white beside them.
  const uint32_t grey = picture.Rgb(4, 54);
  EXPECT_NEAR(static_cast<int>(grey & 0xff), 0x33 * 180 / 255 + 255 * 75 / 255, 3);
  EXPECT_EQ(picture.Rgb(215, 400), grey) << "lower copy, left part";
  EXPECT_EQ(picture.Rgb(420, 425), grey) << "lower copy, right part";
  EXPECT_EQ(picture.Rgb(208, 205), grey) << "upper copy, far corner";
  EXPECT_EQ(picture.Rgb(216, 60), 0xffffffu) << "right of the upper copy";
  EXPECT_EQ(picture.Rgb(20, 400), 0xffffffu) << "left of the lower copy";
  EXPECT_EQ(picture.Rgb(630, 60), 0xffffffu);
  for (int y : {0, 39, 441, 479}) EXPECT_TRUE(picture.RowIs(y, 0x000000)) << "letterbox " << y;
  scene->Release();
  delete scene;
}

// The draw table: the red-lit copy of the star into the target, then the star on white; both bend
// alike at the origin.
TEST_F(StarFinaleTest, FrameDrawsItsTable) {
  auto* scene = new CStarFinaleScene(640, 480, 256);
  Start(scene);
  const float t = 3.0f;
  const DrawRow star = {.object = "target star",
                        .world = Identity(),
                        .preset = 300,
                        .texture0 = "ENV03",
                        .texture1 = "ENV05",
                        .material = Matte(1, 0, 0, 1),
                        .world1 = Bend(t, 3.1f, 3.3f, 3.5f)};
  std::vector<DrawRow> rows = {star, star};
  rows[1].object = "star";
  rows[1].texture0 = "ENV01";
  rows[1].material = Matte(1, 1, 1, 1);
  const std::vector<FrameDraw> draws = SceneDraws(scene, t);
  ExpectDraws(draws, rows,
              SceneObjects()
                  .Add("target star", scene->targetStar)
                  .Add("star", scene->star));
  ExpectFog(draws, 0);
  ExpectCameraAt(draws, {std::cos(0.5f * t) * -150, 120, -160}, {0, 0, 0}, {0, 1, 0}, 3000);
  scene->Release();
  delete scene;
}

// The overlay: the two copies of the target sliding a quarter period apart, 10 rows inside the
// bars, the text sprite in the middle, then the white fade and the bars.
TEST_F(StarFinaleTest, OverlayDrawsItsTable) {
  auto* scene = new CStarFinaleScene(640, 480, 256);
  Start(scene);
  const float t = 3.0f;
  const int w = 213, h = 160;  // a third of the screen
  std::vector<QuadRow> rows = {
      {"copy", w, h, static_cast<int>((std::cos(0.8333333f * t) + 1) * w), 50, "render target"},
      {"copy", w, h, static_cast<int>((std::sin(0.8333333f * t) + 1) * w), 270, "render target"},
      {"text", 180, 40, 230, 220, "text5"}};
  for (const QuadRow& row : FadeAndBars()) rows.push_back(row);
  ExpectOverlay(SceneDraws(scene, t, true), rows,
                SceneObjects()
                    .Overlay(scene->fader, scene->letterbox)
                    .Add("copy", scene->targetQuad)
                    .Add("text", scene->text)
                    .Target(scene->targetTexture));
  scene->Release();
  delete scene;
}

}  // namespace
