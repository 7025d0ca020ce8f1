// The rounded box scene: what it builds, where its camera stands, what each frame draws and how, and that
// Release gives back what Create made.
#include <cmath>
#include <string>
#include <vector>

#include "round_box_scene.h"
#include "scene_draws.h"

namespace {

using RoundBoxTest = SceneTest;

// A frame has to be rendered before Release, because rendering is what puts the target texture
// into the box's first slot. Only then can the test show that the target, now reachable from both
// the scene and the box, is given back once.
TEST_F(RoundBoxTest, ReleasesTheTargetOnceAndTheBoxTexturesItLoaded) {
  auto* scene = new CRoundBoxScene(640, 480, 256);
  Start(scene);
  for (CMeshObject* object : {scene->torus, scene->box, scene->wireBox, scene->sky}) {
    ASSERT_NE(object, nullptr);
    EXPECT_NE(object->mesh, nullptr);
    EXPECT_NE(object->texture0, nullptr);
    EXPECT_NE(object->texture1, nullptr);
  }
  EXPECT_EQ(scene->torus->shadeMode, D3DSHADE_FLAT);
  EXPECT_EQ(scene->box->shadeMode, D3DSHADE_FLAT);
  EXPECT_EQ(scene->wireBox->shadeMode, D3DSHADE_GOURAUD);
  // The box's first slot changes hands during a frame, so the mesh must not release whatever its
  // slots hold at the end. The two textures loaded for it still have to be given back, which the
  // drops below check.
  EXPECT_FALSE(scene->box->ownsTextures);
  ASSERT_NE(scene->targetTexture, nullptr);
  // Held before the first frame: after it, texture0 is the target and the loaded texture can no
  // longer be reached through the box.
  HeldReference boxTexture0(scene->box->texture0);
  HeldReference boxTexture1(scene->box->texture1);

  RenderFrame(scene, 3.0f);
  EXPECT_EQ(scene->box->texture0, scene->targetTexture);
  HeldReference target(scene->targetTexture);
  HeldReference skyTexture(scene->sky->texture1);
  // Release clears the object pointers but leaves the scene itself alive, so its members can still
  // be read until the delete. A drop to 0 means that the test's own hold was the last reference
  // left.
  scene->Release();
  EXPECT_EQ(target.Drop(), 0) << "released by the scene only, never by the box";
  EXPECT_EQ(boxTexture0.Drop(), 0);
  EXPECT_EQ(boxTexture1.Drop(), 0);
  EXPECT_EQ(skyTexture.Drop(), 0);
  EXPECT_EQ(scene->box, nullptr);
  EXPECT_EQ(scene->sky, nullptr);
  delete scene;
}

TEST_F(RoundBoxTest, FrameDrawsTorusIntoTargetThenSkyBoxAndWireframe) {
  auto* scene = new CRoundBoxScene(640, 480, 256);
  Start(scene);
  scene->Update(device, 2.0f, 0.04f, 1);
  // The camera angle is 0.4 times the time, so 2 s gives 0.8. With cos 0.8 about 0.697 the eye
  // stands near (0, 83.6, -165.2).
  ExpectCamera({0, 120 * std::cos(0.8f), 50 * std::cos(0.8f) - 200}, {-30, 20, 0});
  const std::vector<std::string> log = RecordFrame(scene, 2.0f);
  const std::vector<RecordedDraw> draws = MeshDraws(log);
  ASSERT_EQ(draws.size(), 4u);
  const std::string targetSurface = Name(scene->targetSurface);

  const RecordedDraw& torus = draws[0];
  // rfind with start 0 finds a match only at the very beginning, so 0 means that the recorded
  // arguments start with the target's surface. For the sky below, the same call must give
  // something other than 0.
  EXPECT_EQ(torus["SetRenderTarget"].rfind(targetSurface, 0), 0u);
  EXPECT_EQ(torus[kTexture0], Name(scene->torus->texture0));
  // Recorded states are the numbers of the Direct3D enums: shade 1 is flat and 2 Gouraud, cull 2
  // is clockwise and 3 counter-clockwise, fill 2 is wireframe and 3 solid.
  EXPECT_EQ(torus[kShade], "1");
  EXPECT_EQ(torus[kBlend], "0");
  EXPECT_EQ(torus[kCull], "3");
  EXPECT_EQ(torus[kStage1Op], "5");
  // Flag 0x3 clears colour and depth together. The count covers clears to this grey alone; a clear
  // with other arguments would not fail it.
  EXPECT_EQ(std::count(log.begin(), log.end(), "Clear(0, NULL, 0x3, 0xff7f7f7f, 1, 0)"), 1);

  const RecordedDraw& sky = draws[1];
  EXPECT_NE(sky["SetRenderTarget"].rfind(targetSurface, 0), 0u);
  EXPECT_EQ(sky[kTexture1], Name(scene->sky->texture1));
  EXPECT_EQ(sky[kCull], "2") << "the inside of the sphere";
  EXPECT_EQ(sky[kBlend], "1");
  EXPECT_EQ(sky[kShade], "2");
  // The sky turns about y, so the first row of its matrix is scale times (cos, 0, -sin). The
  // length of elements 0 and 2 is therefore the scale, 4, whatever the angle.
  EXPECT_NEAR(std::hypot(Numbers(sky[kWorld])[0], Numbers(sky[kWorld])[2]), 4.0f, 1e-4f);

  const RecordedDraw& box = draws[2];
  EXPECT_EQ(box[kTexture0], Name(scene->targetTexture)) << "this frame's torus picture";
  EXPECT_EQ(box[kTexture1], Name(scene->box->texture1));
  EXPECT_EQ(box[kShade], "1");
  EXPECT_EQ(box[kBlend], "0");
  EXPECT_EQ(box[kFill], "3");
  EXPECT_EQ(box["SetMaterial"], kWhite);

  const RecordedDraw& wire = draws[3];
  EXPECT_EQ(wire[kFill], "2");
  EXPECT_EQ(wire[kBlend], "1");
  EXPECT_EQ(wire[kShade], "2");
  EXPECT_EQ(wire["SetMaterial"], "0.3 0.3 0.3 0.3, 0.3 0.3 0.3 0.3, 0 0 0 0, 0 0 0 0, 1");
  EXPECT_EQ(wire[kWorld], box[kWorld]) << "the wireframe lies on the solid box";
  EXPECT_EQ(wire[kStage1Op], "4");
  scene->Release();
  delete scene;
}

TEST_F(RoundBoxTest, FadesFromWhiteInStepsOfTwo) {
  auto* scene = new CRoundBoxScene(640, 480, 256);
  Start(scene);
  const Picture first = RenderFrame(scene, 0.0f);
  EXPECT_EQ(scene->fadeAlpha, 253);
  EXPECT_NEAR(scene->torus->scrollOffset, 0.05f, 1e-6f) << "once per target pass";
  // A white veil at alpha 253 gives at least 253 even over black, so the floor of 0xf9, which is
  // 249, leaves a little room for rounding.
  for (int y : {100, 240, 380}) EXPECT_GE(first.Rgb(320, y) & 0xff, 0xf9u) << y;
  EXPECT_TRUE(first.RowIs(20, 0x000000)) << "the letterbox lies over the fade";
  int frames = 1;
  // Frame 1 leaves 253, and frame n leaves 253 - 2 * (n - 1), which is 5 at n = 125. The cap of
  // 200 ends the loop if the fade ever stops short.
  while (scene->fadeAlpha > 5 && frames < 200) {
    RenderFrame(scene, 0.0f);
    ++frames;
  }
  EXPECT_EQ(frames, 125);
  // One more frame shows that the fade rests at 5 and does not run on to 3 or wrap around.
  RenderFrame(scene, 0.0f);
  EXPECT_EQ(scene->fadeAlpha, 5);
  scene->Release();
  delete scene;
}

// The draw table: the torus into the target, then the sky from inside, the box carrying the
// target and its wireframe copy.
TEST_F(RoundBoxTest, FrameDrawsItsTable) {
  auto* scene = new CRoundBoxScene(640, 480, 256);
  Start(scene);
  const float t = 3.0f, eighth = 0.785398185f;
  // Turned by pi/4 about x and z and by 1.5 rad about y at t = 3, at twice the size. The solid box
  // and the wireframe share this one matrix, so a change to either placement alone shows up as a
  // mismatch.
  const D3DXMATRIX box = Placement(0, 0, 0, eighth, 0.5f * t, eighth, 2);
  // Row order is draw order: the torus has to be in the target before the box shows it. The torus
  // scroll of 0.1 is two steps of 0.05, so the recorded draw is the torus's second.
  const std::vector<DrawRow> rows = {{.object = "torus",
                                      .world = Placement(0, 0, 0, 0, 0.5f * t, 0, 1),
                                      .preset = 210,
                                      .texture0 = "METAL01",
                                      .texture1 = "ENV03",
                                      .material = Matte(1, 1, 1, 1),
                                      .shade = D3DSHADE_FLAT,
                                      .scrollStage = 0,
                                      .scroll = 0.1f},
                                     {.object = "sky",
                                      .world = Placement(0, 0, 0, 0, 0.25f * t, 0, 4),
                                      .preset = 310,
                                      .texture0 = "ENV03",
                                      .texture1 = "TEKNO01",
                                      .material = Matte(1, 1, 1, 1),
                                      .cull = D3DCULL_CW,
                                      .additive = true},
                                     {.object = "box",
                                      .world = box,
                                      .preset = 210,
                                      .texture0 = "render target",
                                      .texture1 = "ENV06",
                                      .material = Matte(1, 1, 1, 1),
                                      .shade = D3DSHADE_FLAT},
                                     {.object = "wire box",
                                      .world = box,
                                      .preset = 300,
                                      .texture0 = "ENV05",
                                      .texture1 = "ENV05",
                                      .material = Matte(0.3f, 0.3f, 0.3f, 0.3f),
                                      .fill = D3DFILL_WIREFRAME,
                                      .additive = true}};
  const std::vector<FrameDraw> draws = SceneDraws(scene, t);
  // The names tie the rows to live objects, and the target is passed separately so that "render
  // target" in the box's row can be matched to this scene's own texture.
  ExpectDraws(draws, rows,
              SceneObjects()
                  .Add("torus", scene->torus)
                  .Add("sky", scene->sky)
                  .Add("box", scene->box)
                  .Add("wire box", scene->wireBox)
                  .Target(scene->targetTexture));
  ExpectFog(draws, 0);
  // At t = 3 the angle is 1.2 and c about 0.362, which puts the eye near (0, 43.5, -181.9).
  const float c = std::cos(0.4f * t);
  ExpectCameraAt(draws, {0, 120 * c, c * 50 - 200}, {-30, 20, 0}, {0, 1, 0}, 3000);
  scene->Release();
  delete scene;
}

// The overlay: the fade quad over the whole screen, then the two letterbox bars.
TEST_F(RoundBoxTest, OverlayDrawsItsTable) {
  auto* scene = new CRoundBoxScene(640, 480, 256);
  Start(scene);
  ExpectFadeAndBarsOverlay(scene);
  scene->Release();
  delete scene;
}

}  // namespace
