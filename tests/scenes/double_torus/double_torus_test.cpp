// The double torus scene: what it builds, where its camera stands, what each frame draws and how, and that
// Release gives back what Create made.
#include <cmath>
#include <string>
#include <vector>

#include "double_torus_scene.h"
#include "scene_draws.h"

namespace {

using DoubleTorusTest = SceneTest;

// Builds a new CDoubleTorusScene in each test, sets it up, compares its members and its effect on
// the device with fixed values, then calls Release before delete. What a frame does is checked
// from recorded device calls, which are turned into draws and compared state by state, and in one
// test from the pixels of the rendered picture. Expected positions are worked out from the frame
// time, so a test that passes time t must use the same t in its cosines. The draws are matched by
// position, which makes wall, torus, text plane a fixed order.
TEST_F(DoubleTorusTest, CreatesItsObjectsAndReleasesThem) {
  auto* scene = new CDoubleTorusScene(640, 480);
  Start(scene);
  ASSERT_NE(scene->wall, nullptr);
  ASSERT_NE(scene->textPlane, nullptr);
  ASSERT_NE(scene->doubleTorus, nullptr);
  EXPECT_NE(scene->wall->texture, nullptr) << "METAL02";
  // A grid with n cells per side has n + 1 vertices per side: 9 x 9 = 81 here, and 16 x 16 = 256
  // for the 15 cells of the text plane.
  EXPECT_EQ(scene->wall->vertexCount, 81u) << "8 cells per side";
  EXPECT_FLOAT_EQ(scene->wall->scrollSpeed, -0.04f);
  EXPECT_FALSE(scene->wall->additive);
  EXPECT_NE(scene->textPlane->texture, nullptr) << "\"text1\" finds TEXT1";
  EXPECT_EQ(scene->textPlane->vertexCount, 256u) << "15 cells per side";
  EXPECT_EQ(scene->textPlane->vertexColour, 0x334d4d4du);
  EXPECT_FLOAT_EQ(scene->textPlane->scrollSpeed, 0.1f);
  EXPECT_TRUE(scene->textPlane->additive);
  EXPECT_NE(scene->doubleTorus->mesh, nullptr) << "\"2Torus\" finds 2TORUS";
  EXPECT_GT(scene->doubleTorus->faceCount, 0u);
  EXPECT_NE(scene->doubleTorus->texture0, nullptr);
  EXPECT_NE(scene->doubleTorus->texture1, nullptr);

  // One frame is drawn first, so Release is checked on a scene that has been in use and not only
  // created.
  RenderFrame(scene, 1.0f);
  // The references are taken while the members still point at the resources, because Release sets
  // wall, textPlane and doubleTorus to null. A later Drop that gives 0 shows that the test's own
  // reference was the last one.
  HeldReference wallTexture(scene->wall->texture);
  HeldReference textTexture(scene->textPlane->texture);
  HeldReference torusTexture(scene->doubleTorus->texture1);
  HeldReference torusVertices(scene->doubleTorus->vertexBuffer);
  scene->Release();
  EXPECT_EQ(wallTexture.Drop(), 0);
  EXPECT_EQ(textTexture.Drop(), 0);
  EXPECT_EQ(torusTexture.Drop(), 0);
  EXPECT_EQ(torusVertices.Drop(), 0);
  EXPECT_EQ(scene->wall, nullptr);
  EXPECT_EQ(scene->textPlane, nullptr);
  EXPECT_EQ(scene->doubleTorus, nullptr);
  delete scene;
}

// The same device state whichever scene is current, and nothing of the scene object changes.
TEST_F(DoubleTorusTest, EnterSetsLightAndFogOnly) {
  auto* scene = new CDoubleTorusScene(640, 480);
  scene->Create(device);
  std::vector<std::string> logs[2];
  for (std::vector<std::string>& log : logs) {
    // Both passes start from the same render states, so a difference between the two logs can only
    // come from Enter itself or from something it changed in the scene during the first pass.
    ResetRenderStates();
    D3D8SetCallRecording(device, true);
    scene->Enter(device);
    log = D3D8TakeCallLog(device);
    D3D8SetCallRecording(device, false);
  }
  EXPECT_EQ(logs[0], logs[1]);
  const std::vector<std::string>& log = logs[0];
  // A count of exactly one catches a state that is missing as well as one that is set twice.
  for (const char* line :
       {"LightEnable(0, 1)", "SetRenderState(D3DRS_LIGHTING, 1)",
        "SetRenderState(D3DRS_AMBIENT, 0xffcccccc)", "SetRenderState(D3DRS_FOGENABLE, 1)",
        "SetRenderState(D3DRS_FOGCOLOR, 0xff000000)", "SetRenderState(D3DRS_FOGSTART, 140)",
        "SetRenderState(D3DRS_FOGEND, 500)"})
    EXPECT_EQ(Count(log, line), 1u) << line;
  D3DLIGHT8 light{};
  ASSERT_EQ(device->GetLight(0, &light), D3D_OK);
  EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_FLOAT_EQ(light.Range, 1000.0f);
  // After two Enter calls the fade is still at 255 and the time still at 0, so entering neither
  // advances nor restarts anything visible in these members.
  EXPECT_EQ(scene->fadeAlpha, 255);
  EXPECT_EQ(scene->time, 0.0f);
  scene->Release();
  delete scene;
}

TEST_F(DoubleTorusTest, CameraSwingsOnALine) {
  auto* scene = new CDoubleTorusScene(640, 480);
  Start(scene);
  const float pi = 3.14159265f;
  // The eye is (130 cos t, 90 cos t, -230). x and y share one cosine, so it moves on a straight
  // line: one end at t = 0, the middle at pi / 2, the other end at pi. At t = 2.5 the cosine is
  // about -0.801, which gives (-104.1, -72.1, -230).
  const struct {
    float time;
    D3DXVECTOR3 eye;
  } cases[] = {{0.0f, {130, 90, -230}}, {pi / 2, {0, 0, -230}}, {pi, {-130, -90, -230}},
               {2.5f, {130 * std::cos(2.5f), 90 * std::cos(2.5f), -230}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    scene->Update(device, c.time, 0.04f, 1);
    ExpectCamera(c.eye, {0, 0, 0});
  }
  scene->Release();
  delete scene;
}

// Wall, bending torus, then the text plane: culling off, added, standing in the plane z = 0.
TEST_F(DoubleTorusTest, FrameDrawsWallTorusAndTextPlane) {
  auto* scene = new CDoubleTorusScene(640, 480);
  Start(scene);
  const std::vector<std::string> log = RecordFrame(scene, 1.5f);
  // Flags 0x3 are D3DCLEAR_TARGET and D3DCLEAR_ZBUFFER together, so colour and depth are cleared
  // in one call, once per frame.
  EXPECT_EQ(Count(log, "Clear(0, NULL, 0x3, 0xff000000, 1, 0)"), 1u);
  const std::vector<RecordedDraw> draws = MeshDraws(log);
  // This must be an ASSERT: the code below indexes draws 0 to 2 and would read past the end if
  // fewer were recorded.
  ASSERT_EQ(draws.size(), 3u);

  const RecordedDraw& wall = draws[0];
  EXPECT_EQ(wall[kTexture0], Name(scene->wall->texture));
  EXPECT_EQ(wall[kBlend], "0");
  // The log holds enum values as text. For culling, 3 is D3DCULL_CCW and 1 is D3DCULL_NONE.
  EXPECT_EQ(wall[kCull], "3");
  // The sixteen numbers are the matrix row by row, so index 13 is _42 (y), 14 is _43 (z), 1 is _12
  // and 6 is _23.
  const std::vector<float> wallWorld = Numbers(wall[kWorld]);
  EXPECT_FLOAT_EQ(wallWorld[13], -70.0f);
  EXPECT_FLOAT_EQ(wallWorld[14], 65.0f);
  EXPECT_NEAR(wallWorld[1], -1.0f, 1e-5f) << "its u direction runs vertically";
  EXPECT_NEAR(std::fabs(wallWorld[6]), 1.0f, 1e-5f) << "upright, facing along z";

  const RecordedDraw& torus = draws[1];
  // 1 is D3DVBF_1WEIGHTS: each vertex is blended between the world matrix and the second one,
  // world1, which is what bends the torus.
  EXPECT_EQ(torus[kVertexBlend], "1");
  EXPECT_EQ(torus["SetMaterial"], kWhite);
  EXPECT_EQ(torus[kTexture0], Name(scene->doubleTorus->texture0));
  EXPECT_EQ(torus[kTexture1], Name(scene->doubleTorus->texture1));
  EXPECT_EQ(torus[kStage1Op], "4") << "preset 300";
  EXPECT_EQ(torus[kBlend], "0");
  EXPECT_EQ(torus[kCull], "3");
  EXPECT_EQ(torus[kShade], "2");
  D3DXMATRIX bend;
  std::memcpy(&bend, &scene->doubleTorus->blend1, sizeof bend);
  const std::vector<float> bendWorld = Numbers(torus[kWorld1]);
  // k / 4 is the row and k % 4 the column, so k = 6 compares m[1][2]. The tolerance allows for the
  // matrix having passed through the text of the log.
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(bendWorld[k], bend.m[k / 4][k % 4], 1e-5f) << k;

  const RecordedDraw& text = draws[2];
  // Vertex blending has to be off again here, or the text plane, drawn after the torus, would be
  // transformed with the torus's blend state.
  EXPECT_EQ(text[kVertexBlend], "0");
  EXPECT_EQ(text[kTexture0], Name(scene->textPlane->texture));
  EXPECT_EQ(text[kCull], "1") << "seen from both sides";
  EXPECT_EQ(text[kBlend], "1");
  // 2 is D3DBLEND_ONE: the text is added to the picture already in the target, so the wall and the
  // torus have to be drawn before it.
  EXPECT_EQ(text[kDestBlend], "2");
  const std::vector<float> textWorld = Numbers(text[kWorld]);
  EXPECT_NEAR(textWorld[0], 1.0f, 1e-5f) << "text runs along x";
  EXPECT_NEAR(std::fabs(textWorld[6]), 1.0f, 1e-5f) << "upright in the plane z = 0";
  EXPECT_FLOAT_EQ(textWorld[13], -70.0f);
  EXPECT_FLOAT_EQ(textWorld[14], 0.0f);
  scene->Release();
  delete scene;
}

TEST_F(DoubleTorusTest, ShowsTorusWallAndTextAfterTheFade) {
  auto* scene = new CDoubleTorusScene(640, 480);
  Start(scene);
  Picture picture = RenderFrame(scene, 3.0f);
  EXPECT_EQ(scene->fadeAlpha, 250);
  // The first frame brings the alpha from 255 to 250. At 5 a frame, 49 more frames reach 5, and
  // the fiftieth is expected to leave it there, so the fade rests at 5 and not at 0.
  for (int frame = 1; frame <= 50; ++frame) picture = RenderFrame(scene, 3.0f + 0.04f * frame);
  EXPECT_EQ(scene->fadeAlpha, 5);
  EXPECT_GT(Differing(picture, 0x000000, 0, 60, 640, 420), 3000) << "wall and text fill the view";
  // Rows 0 and 479 are the outer edges of the screen, 39 and 441 lie near the inner edges of the
  // bars.
  for (int y : {0, 39, 441, 479}) EXPECT_TRUE(picture.RowIs(y, 0x000000)) << "letterbox " << y;
  scene->Release();
  delete scene;
}

// The draw table: the wall, the bending double torus at the origin and the additive text plane.
TEST_F(DoubleTorusTest, FrameDrawsItsTable) {
  auto* scene = new CDoubleTorusScene(640, 480);
  Start(scene);
  const float t = 3.0f;
  // Rows stand in draw order. The expected scroll is twice the object's scrollSpeed, not speed
  // times t: -0.04 gives -0.08 and 0.1 gives 0.2, where t = 3 would give -0.12 and 0.3.
  const std::vector<DrawRow> rows = {
      {.object = "wall",
       .world = Placement(0, -70, 65, -1.5707964f, 0, -1.5707964f, 1),
       .preset = kGridDraw,
       .texture0 = "METAL02",
       .texture1 = "none",
       .material = GridGrey(),
       .scroll = -0.08f},
      {.object = "torus",
       .world = Identity(),
       .preset = 300,
       .texture0 = "ENV03",
       .texture1 = "ENV05",
       .material = Matte(1, 1, 1, 1),
       .world1 = Bend(t, 3.1f, 3.3f, 3.5f)},
      {.object = "text plane",
       .world = Placement(0, -70, 0, -1.5707964f, 3.1415927f, 3.1415927f, 1),
       .preset = kGridDraw,
       .texture0 = "TEXT1",
       .texture1 = "none",
       .material = GridGrey(),
       .cull = D3DCULL_NONE,
       .additive = true,
       .scroll = 0.2f}};
  const std::vector<FrameDraw> draws = SceneDraws(scene, t);
  ExpectDraws(draws, rows,
              SceneObjects()
                  .Add("wall", scene->wall)
                  .Add("torus", scene->doubleTorus)
                  .Add("text plane", scene->textPlane));
  ExpectFog(draws, 140);
  // cos 3 is about -0.990, which puts the eye near (-128.7, -89.1, -230), close to the far end of
  // its line.
  const float c = std::cos(t);
  ExpectCameraAt(draws, {130 * c, 90 * c, -230}, {0, 0, 0}, {0, 1, 0}, 3000);
  scene->Release();
  delete scene;
}

// The overlay: the fade quad over the whole screen, then the two letterbox bars.
TEST_F(DoubleTorusTest, OverlayDrawsItsTable) {
  auto* scene = new CDoubleTorusScene(640, 480);
  Start(scene);
  ExpectFadeAndBarsOverlay(scene);
  scene->Release();
  delete scene;
}

}  // namespace
