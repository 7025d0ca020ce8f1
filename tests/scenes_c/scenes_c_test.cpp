// The morph screens, rounded box and bending torus scenes: what they build, where their cameras
// stand, what each frame draws in which order and with which key states, their fades, and that
// Release gives back what Create made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bend_torus_scene.h"
#include "d3dx8_math.h"
#include "demo_shell.h"
#include "morph_screens_scene.h"
#include "round_box_scene.h"
#include "scene_draws.h"
#include "schedule.h"
#include "xfile_mesh.h"

namespace {

// Adds the near-plane check to the base fixture's camera check. The method hides the base one of
// the same name, hence the qualified call inside it.
class ScenesCTest : public SceneTest {
 protected:
  // The camera as SceneTest checks it; the near plane at 1.
  void ExpectCamera(const D3DXVECTOR3& eye, const D3DXVECTOR3& at) {
    SceneTest::ExpectCamera(eye, at);
    D3DXMATRIX projection;
    device->GetTransform(D3DTS_PROJECTION, &projection);
    // A left-handed perspective matrix holds zf/(zf-zn) in _33 and -zn times that in _43, so the
    // negated quotient gives back zn whatever the far plane is. With planes 1 and 1000, _33 is
    // 1.001 and _43 is -1.001, which yields 1.
    EXPECT_NEAR(-projection._43 / projection._33, 1.0f, 1e-3f);
  }
};

// ---- Morph screens -------------------------------------------------------------------------

TEST_F(ScenesCTest, MorphScreensCreatesItsObjectsAndReleasesThem) {
  auto* scene = new CMorphScreensScene(640, 480, 256);
  Start(scene);
  ASSERT_NE(scene->wall, nullptr);
  ASSERT_NE(scene->rightScreen, nullptr);
  ASSERT_NE(scene->leftScreen, nullptr);
  ASSERT_NE(scene->morphTorus, nullptr);
  EXPECT_NE(scene->wall->texture, nullptr) << "METAL05";
  EXPECT_FLOAT_EQ(scene->wall->scrollSpeed, 0.04f);
  // The screens borrow the render target, so they have no texture of their own after Create; the
  // pointer is filled in while a frame is drawn. Four vertices make a single cell.
  for (CGridPlane* screen : {scene->rightScreen, scene->leftScreen}) {
    EXPECT_TRUE(screen->additive);
    EXPECT_TRUE(screen->textureBorrowed);
    EXPECT_EQ(screen->texture, nullptr);
    EXPECT_EQ(screen->vertexCount, 4u);
  }
  EXPECT_NE(scene->morphTorus->target, nullptr);
  EXPECT_NE(scene->morphTorus->key01, nullptr);
  EXPECT_NE(scene->morphTorus->key03, nullptr);
  EXPECT_NE(scene->morphTorus->texture0, nullptr);
  EXPECT_NE(scene->morphTorus->texture1, nullptr);
  ASSERT_NE(scene->targetTexture, nullptr);
  ASSERT_NE(scene->renderToSurface, nullptr);

  // After a frame the screens hold the target; they must not give it back.
  RenderFrame(scene, 1.0f);
  // The references are taken before Release because Release nulls the scene's pointers. A result
  // of 0 from Drop then means that the test held the last reference: more would be a leak, and a
  // release too many would have freed the object early.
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

// Checks two independent cosines of time: cos(0.9 t) is the morph weight and cos(2t/3) moves the
// eye. Weights 1, 0 and -1 correspond to the pure shapes key01, key02 and key03, so the blended
// mesh can be compared with one key directly.
TEST_F(ScenesCTest, MorphScreensMorphsAndMovesTheCameraWithTime) {
  auto* scene = new CMorphScreensScene(640, 480, 256);
  Start(scene);
  CMorphMesh* torus = scene->morphTorus;
  ASSERT_TRUE(torus->target && torus->key01 && torus->key02 && torus->key03);
  struct Case {
    float time;
    CXFileMesh* key;
    D3DXVECTOR3 eye;
  };
  // A quarter turn, pi/2. Dividing it by 0.9 gives the time, about 1.745, at which 0.9 t reaches
  // it and the weight passes through 0; twice that time gives weight -1.
  const float quarter = 1.5707964f;
  // The last row is there for the camera: at t = 4.712 the angle 2t/3 is pi, so the eye stands at
  // its lowest and farthest point, y = -120 and z = -50 - 200 = -250.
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
    // No Render follows before the vertices are read, so the blended shape has to be in the device
    // mesh when Update returns.
    scene->Update(device, c.time, 0.04f, 1);
    ExpectCamera(c.eye, {0, 0, 0});
    // At this time 0.9 t is about 4.24 and its cosine about -0.45, which lies between two keys, so
    // there is no single shape to compare with. The exact float comparison works because the table
    // computes the time with the same expression.
    if (c.time == 2 * quarter / 0.6666667f) continue;
    // A few vertices stand for the whole mesh. The indices must stay below the vertex count of
    // both meshes.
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
TEST_F(ScenesCTest, MorphScreensFrameDrawsTargetThenTableInOrder) {
  auto* scene = new CMorphScreensScene(640, 480, 256);
  Start(scene);
  const std::vector<std::string> log = RecordFrame(scene, 0.0f);
  const std::vector<RecordedDraw> draws = MeshDraws(log);
  ASSERT_EQ(draws.size(), 5u);
  const std::string target = Name(scene->targetTexture);
  const std::string torusTexture = Name(scene->morphTorus->texture0);

  // Target pass.
  EXPECT_EQ(draws[0]["SetRenderTarget"].rfind(Name(scene->targetSurface), 0), 0u);
  // The numbers follow D3DMATERIAL8: diffuse, ambient, specular and emissive as r g b a, then the
  // power.
  EXPECT_EQ(draws[0]["SetMaterial"], "1 0 0 1, 1 0 0 1, 0 0 0 0, 0 0 0 0, 1");
  EXPECT_EQ(draws[0][kTexture0], torusTexture);
  EXPECT_EQ(draws[0][kStage1Op], "5") << "preset 210: two-fold modulation on stage 1";
  EXPECT_EQ(std::count(log.begin(), log.end(), "Clear(0, NULL, 0x3, 0xff333333, 1, 0)"), 1);

  // Main pass.
  for (size_t i = 1; i < 5; ++i) {
    // The same prefix test turned round: these draws must have gone back to a surface other than
    // the target.
    EXPECT_NE(draws[i]["SetRenderTarget"].rfind(Name(scene->targetSurface), 0), 0u) << i;
    EXPECT_EQ(draws[i][kCull], "3") << i;
  }
  EXPECT_EQ(draws[1][kTexture0], Name(scene->wall->texture));
  EXPECT_EQ(draws[1][kBlend], "0");
  // World matrices are logged row by row, so elements 12, 13 and 14 are the x, y and z of the
  // translation.
  EXPECT_EQ(Numbers(draws[1][kWorld])[13], -70.0f);
  EXPECT_EQ(Numbers(draws[1][kWorld])[14], 190.0f);
  for (size_t i : {2u, 3u}) {
    EXPECT_EQ(draws[i][kTexture0], target) << i;
    EXPECT_EQ(draws[i][kBlend], "1") << i;
    // 2 is D3DBLEND_ONE: the screen is added to what is already there, so it can brighten the wall
    // but not darken it.
    EXPECT_EQ(draws[i][kDestBlend], "2") << "additive";
  }
  EXPECT_EQ(Numbers(draws[2][kWorld])[12], 70.0f);
  EXPECT_EQ(Numbers(draws[3][kWorld])[12], -90.0f);
  EXPECT_EQ(draws[4]["SetMaterial"], kWhite);
  EXPECT_EQ(draws[4][kTexture0], torusTexture);
  // The screens leave blending on, so the torus has to turn it off again to come out opaque.
  EXPECT_EQ(draws[4][kBlend], "0");
  EXPECT_EQ(draws[4][kStage1Op], "5");
  scene->Release();
  delete scene;
}

TEST_F(ScenesCTest, MorphScreensTargetShowsTheTorusAndTheFrameFadesFromBlack) {
  auto* scene = new CMorphScreensScene(640, 480, 256);
  Start(scene);
  const Picture first = RenderFrame(scene, 0.0f);
  EXPECT_EQ(scene->fadeAlpha, 250);
  // The torus scrolls at each of its two draws, the wall once, the screens not at all.
  EXPECT_NEAR(scene->morphTorus->scrollOffset, 0.1f, 1e-6f);
  // Scroll offsets advance per draw and not by elapsed time, so an extra draw of the wall in a
  // frame would show up here as 0.08.
  EXPECT_NEAR(scene->wall->scrollOffset, 0.04f, 1e-6f);
  EXPECT_EQ(scene->rightScreen->scrollOffset, 0.0f);
  // Alpha 250 of black leaves at most 2% of anything drawn.
  for (int y : {100, 240, 380}) EXPECT_LE(first.Rgb(320, y) & 0xff, 6u) << y;
  Picture target;
  ASSERT_TRUE(D3D8ReadRenderTarget(device, scene->targetTexture, &target.argb, &target.width,
                                   &target.height));
  EXPECT_EQ(target.Rgb(2, 2), 0x333333u);
  int torusPixels = 0;
  // Looks at every fourth pixel in both directions, 64 by 64 samples, and counts those that are
  // not the clear colour.
  for (int y = 0; y < 256; y += 4)
    for (int x = 0; x < 256; x += 4) torusPixels += target.Rgb(x, y) != 0x333333u;
  EXPECT_GT(torusPixels, 100) << "the torus is drawn into the target";

  // The fade falls by 5 a frame from 255 and reaches its resting value 5 after 50 frames. These 60
  // frames go well past that, which also shows that it stays there.
  for (int i = 0; i < 60; ++i) RenderFrame(scene, 0.0f);
  const Picture rested = RenderFrame(scene, 0.0f);
  EXPECT_EQ(scene->fadeAlpha, 5);
  EXPECT_GT(rested.Rgb(320, 240) & 0xff, 0x20u) << "the torus shows once the fade has gone";
  for (int y : {0, 43, 440, 479}) EXPECT_TRUE(rested.RowIs(y, 0x000000)) << "letterbox row " << y;
  scene->Release();
  delete scene;
}

// ---- Rounded box ---------------------------------------------------------------------------

TEST_F(ScenesCTest, RoundBoxReleasesTheTargetOnceAndTheBoxTexturesItLoaded) {
  auto* scene = new CRoundBoxScene(640, 480, 256);
  Start(scene);
  for (CMeshObject* object : {scene->torus, scene->box, scene->wireBox, scene->sky}) {
    ASSERT_NE(object, nullptr);
    EXPECT_NE(object->mesh, nullptr);
    EXPECT_NE(object->texture0, nullptr);
    EXPECT_NE(object->texture1, nullptr);
  }
  // The solid torus and box are flat shaded while the wireframe copy is smooth; the frame test
  // below finds the same modes as 1 and 2 in the device log.
  EXPECT_EQ(scene->torus->shadeMode, D3DSHADE_FLAT);
  EXPECT_EQ(scene->box->shadeMode, D3DSHADE_FLAT);
  EXPECT_EQ(scene->wireBox->shadeMode, D3DSHADE_GOURAUD);
  EXPECT_FALSE(scene->box->ownsTextures);
  ASSERT_NE(scene->targetTexture, nullptr);
  // Taken before the first frame, because rendering puts the target into box->texture0. After that
  // the loaded texture can no longer be reached through the box, and the scene still has to free
  // it.
  HeldReference boxTexture0(scene->box->texture0);
  HeldReference boxTexture1(scene->box->texture1);

  RenderFrame(scene, 3.0f);
  EXPECT_EQ(scene->box->texture0, scene->targetTexture);
  HeldReference target(scene->targetTexture);
  HeldReference skyTexture(scene->sky->texture1);
  scene->Release();
  EXPECT_EQ(target.Drop(), 0) << "released by the scene only, never by the box";
  EXPECT_EQ(boxTexture0.Drop(), 0);
  EXPECT_EQ(boxTexture1.Drop(), 0);
  EXPECT_EQ(skyTexture.Drop(), 0);
  EXPECT_EQ(scene->box, nullptr);
  EXPECT_EQ(scene->sky, nullptr);
  delete scene;
}

TEST_F(ScenesCTest, RoundBoxFrameDrawsTorusIntoTargetThenSkyBoxAndWireframe) {
  auto* scene = new CRoundBoxScene(640, 480, 256);
  Start(scene);
  scene->Update(device, 2.0f, 0.04f, 1);
  // The eye swings with cos(0.4 t): at t = 2 the cosine is 0.697, which puts it at about (0, 83.6,
  // -165.2).
  ExpectCamera({0, 120 * std::cos(0.8f), 50 * std::cos(0.8f) - 200}, {-30, 20, 0});
  const std::vector<std::string> log = RecordFrame(scene, 2.0f);
  const std::vector<RecordedDraw> draws = MeshDraws(log);
  ASSERT_EQ(draws.size(), 4u);
  const std::string targetSurface = Name(scene->targetSurface);

  const RecordedDraw& torus = draws[0];
  EXPECT_EQ(torus["SetRenderTarget"].rfind(targetSurface, 0), 0u);
  EXPECT_EQ(torus[kTexture0], Name(scene->torus->texture0));
  EXPECT_EQ(torus[kShade], "1");
  EXPECT_EQ(torus[kBlend], "0");
  EXPECT_EQ(torus[kCull], "3");
  EXPECT_EQ(torus[kStage1Op], "5");
  EXPECT_EQ(std::count(log.begin(), log.end(), "Clear(0, NULL, 0x3, 0xff7f7f7f, 1, 0)"), 1);

  const RecordedDraw& sky = draws[1];
  EXPECT_NE(sky["SetRenderTarget"].rfind(targetSurface, 0), 0u);
  EXPECT_EQ(sky[kTexture1], Name(scene->sky->texture1));
  EXPECT_EQ(sky[kCull], "2") << "the inside of the sphere";
  EXPECT_EQ(sky[kBlend], "1");
  EXPECT_EQ(sky[kShade], "2");
  // A turn about y with scale s puts s cos and -s sin into elements 0 and 2, so their hypotenuse
  // is the scale for any angle.
  EXPECT_NEAR(std::hypot(Numbers(sky[kWorld])[0], Numbers(sky[kWorld])[2]), 4.0f, 1e-4f);

  const RecordedDraw& box = draws[2];
  EXPECT_EQ(box[kTexture0], Name(scene->targetTexture)) << "this frame's torus picture";
  EXPECT_EQ(box[kTexture1], Name(scene->box->texture1));
  EXPECT_EQ(box[kShade], "1");
  EXPECT_EQ(box[kBlend], "0");
  EXPECT_EQ(box[kFill], "3");
  EXPECT_EQ(box["SetMaterial"], kWhite);

  const RecordedDraw& wire = draws[3];
  // Fill mode 2 is wireframe and 3 is solid.
  EXPECT_EQ(wire[kFill], "2");
  EXPECT_EQ(wire[kBlend], "1");
  EXPECT_EQ(wire[kShade], "2");
  EXPECT_EQ(wire["SetMaterial"], "0.3 0.3 0.3 0.3, 0.3 0.3 0.3 0.3, 0 0 0 0, 0 0 0 0, 1");
  // Equal matrices keep the lines on the box's edges; a difference in angle or scale would pull
  // the two apart.
  EXPECT_EQ(wire[kWorld], box[kWorld]) << "the wireframe lies on the solid box";
  EXPECT_EQ(wire[kStage1Op], "4");
  scene->Release();
  delete scene;
}

TEST_F(ScenesCTest, RoundBoxFadesFromWhiteInStepsOfTwo) {
  auto* scene = new CRoundBoxScene(640, 480, 256);
  Start(scene);
  const Picture first = RenderFrame(scene, 0.0f);
  EXPECT_EQ(scene->fadeAlpha, 253);
  EXPECT_NEAR(scene->torus->scrollOffset, 0.05f, 1e-6f) << "once per target pass";
  // With white at alpha 253, even black beneath comes out at 253, so the limit 0xf9 (249) leaves
  // room for rounding.
  for (int y : {100, 240, 380}) EXPECT_GE(first.Rgb(320, y) & 0xff, 0xf9u) << y;
  EXPECT_TRUE(first.RowIs(20, 0x000000)) << "the letterbox lies over the fade";
  int frames = 1;
  // The cap of 200 frames ends the loop if the fade gets stuck; the count check after it then
  // fails.
  while (scene->fadeAlpha > 5 && frames < 200) {
    RenderFrame(scene, 0.0f);
    ++frames;
  }
  // From 255 to 5 in steps of 2 is 250 / 2 = 125 frames, counting the one rendered before the
  // loop.
  EXPECT_EQ(frames, 125);
  RenderFrame(scene, 0.0f);
  EXPECT_EQ(scene->fadeAlpha, 5);
  scene->Release();
  delete scene;
}

// ---- Bending torus -------------------------------------------------------------------------

TEST_F(ScenesCTest, BendTorusCreatesItsObjectsWithoutTheMissingTexture) {
  auto* scene = new CBendTorusScene(640, 480);
  // Checked before Start, so the value must come from the constructor.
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
TEST_F(ScenesCTest, BendTorusFrameDrawsTorusAndEachQuadTwice) {
  auto* scene = new CBendTorusScene(640, 480);
  Start(scene);
  const float pi = 3.14159265f;
  // At t = pi the eye is at (0, -360, -450), a point that tells the sign of its vertical swing.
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

  // One row for each quad draw. Cull 2 drops clockwise faces and 3 counter-clockwise ones, so a
  // pair of rows covers both sides. Stage operation 6 is four-fold modulation on the solid quad, 4
  // plain modulation on the wireframe.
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
    // Picks the diffuse alpha out of the text. It starts at index 12 only while red, green and
    // blue print as three characters each, as in "0.5 0.5 0.5 0.4".
    EXPECT_EQ(quad["SetMaterial"].substr(12, 3), expected[i - 1][3]);
    EXPECT_EQ(quad[kBlend], "1");
    EXPECT_EQ(quad[kDestBlend], "2");
    // Scale after translation: the quads sink with their scale, and turn by -0.5 time.
    const std::vector<float> world = Numbers(quad[kWorld]);
    // Draws 1 and 2 are the solid quad at the fixed scale 5.5; draws 3 and 4 are the wireframe one
    // after a pulse step of 0.1.
    const float scale = i < 3 ? 5.5f : 5.6f;
    // Scaling after the translation multiplies the offset as well: -30 becomes -165 for the solid
    // quad and -168 for the wireframe.
    EXPECT_NEAR(world[13], -30.0f * scale, 1e-3f);
    // At t = pi the angle is -pi/2, so element 0 is about 0 and element 2 equals the scale; a
    // wrong turning direction would flip the sign of element 2.
    EXPECT_NEAR(world[0], scale * std::cos(-0.5f * pi), 1e-3f);
    EXPECT_NEAR(world[2], -scale * std::sin(-0.5f * pi), 1e-3f);
  }
  scene->Release();
  delete scene;
}

// The pulse adds 0.1 a frame to 5.5. Frame 44 has made 45 steps and stands at 10, frame 45 falls
// back to 5.5 and frame 46 begins again at 5.6, hence a period of 46. The odd looking 10.000005 is
// the rounding error of repeated float addition.
TEST_F(ScenesCTest, BendTorusPulseCyclesEveryFortySixFrames) {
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
    // Tests both directions: the scale is exactly 5.5 on frames 45 and 91 and on no other frame of
    // the hundred.
    EXPECT_EQ(scales[frame] == 5.5f, frame % 46 == 45) << frame;
  }
  EXPECT_EQ(scene->fadeAlpha, 5) << "the common black fade";
  scene->Release();
  delete scene;
}

TEST_F(ScenesCTest, BendTorusShowsTheTorusAtTheCentre) {
  auto* scene = new CBendTorusScene(640, 480);
  Start(scene);
  Picture picture;
  // Time is held at 3 so that the fade can run down to its rest while camera and torus stay put.
  for (int frame = 0; frame < 60; ++frame) picture = RenderFrame(scene, 3.0f);
  // The torus's ring crosses the middle column above and below its hole.
  int lit = 0;
  // Counts bright pixels down the middle column. More than 10 of 150 is a loose limit that asks
  // for a visible ring, not for an exact outline.
  for (int y = 150; y < 300; ++y) lit += (picture.Rgb(320, y) & 0xff) > 0x40;
  EXPECT_GT(lit, 10);
  EXPECT_EQ(picture.Rgb(40, 100), 0x000000u) << "black sky around it, no fog";
  scene->Release();
  delete scene;
}

}  // namespace
