/*
 * Checks a scene that draws a turning star and a lattice of additive bands under a fade and
 * letterbox bars, on a Direct3D 8 device. The fixture builds and enters the scene before a test
 * body runs. Tests then set the time with Update and call for a render, and judge the result from
 * recorded calls, device state or pixels. The fade level and the band's texture offset carry over
 * from frame to frame, so an expected value depends on how many frames came before it.
 */
#include <cmath>

#include "scene_draws.h"
#include "star_intro_scene.h"

namespace {

class StarIntroTest : public SceneOnDeviceTest<CStarIntroScene> {
 protected:
  // Build has to come first, since EnterScene works on the scene it made. A test that calls Enter
  // again is therefore entering for the second time.
  void SetUp() override {
    Build(640, 480);
    EnterScene();
  }
};

TEST_F(StarIntroTest, CreateLoadsTheBandAndTheStar) {
  ASSERT_NE(scene->logoBand, nullptr);
  ASSERT_NE(scene->star, nullptr);
  EXPECT_NE(scene->logoBand->mesh, nullptr);
  EXPECT_NE(scene->logoBand->texture0, nullptr);
  // The band uses a single texture, and its rows in the draw table name no second one either.
  EXPECT_EQ(scene->logoBand->texture1, nullptr);
  EXPECT_TRUE(scene->logoBand->additive);
  EXPECT_EQ(scene->logoBand->cullMode, D3DCULL_NONE);
  EXPECT_FLOAT_EQ(scene->logoBand->scrollSpeed, 0.00005f);
  EXPECT_NE(scene->star->mesh, nullptr);
  EXPECT_NE(scene->star->texture0, nullptr);
  EXPECT_NE(scene->star->texture1, nullptr);
  // Both slots come from ENV03, as the draw table shows, yet they must be two separate objects.
  // The release test relies on this: one shared object held twice would not drop to 0 the first
  // time.
  EXPECT_NE(scene->star->texture0, scene->star->texture1);
}

// The eye swings between (100, 370, -100) and (200, -10, -100), looking at the origin.
TEST_F(StarIntroTest, CameraSwingsWithTime) {
  // The eye is (150 - 50c, 180 + 190c, -100) with c = cos(0.25 t). Half a turn takes pi / 0.25,
  // about 12.57 s, where c = -1; half of that gives c = 0 and the midpoint (150, 180, -100).
  const float halfTurn = 3.14159265f / 0.25f;
  const struct {
    float time;
    D3DXVECTOR3 eye;
  } cases[] = {
      {0.0f, {100, 370, -100}}, {halfTurn, {200, -10, -100}}, {halfTurn / 2, {150, 180, -100}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    scene->Update(device, c.time, 0.04f, 1);
    EXPECT_FLOAT_EQ(scene->time, c.time);
    EXPECT_FLOAT_EQ(scene->elapsed, 0.04f);
    ExpectMatrixNear(Transform(D3DTS_VIEW), LookAt(c.eye, {0, 0, 0}, {0, 1, 0}), 1e-3f);
  }
  D3DXMATRIX projection;
  D3DXMatrixPerspectiveFovLH(&projection, 0.78539819f, 640.0f / 480.0f, 1.0f, 3000.0f);
  ExpectMatrixNear(Transform(D3DTS_PROJECTION), projection);
}

// The star first, opaque and culled, then ten layers of ten bands along x and ten along z,
// additive and unculled, then the fade quad and the letterbox.
TEST_F(StarIntroTest, RenderDrawsStarThenTheLattice) {
  const float time = 3.0f;
  scene->Update(device, time, 0.04f, 1);
  const std::vector<RecordedDraw> draws = ReplayDraws(RecordRender(scene));
  // One star and 10 * 20 bands make 201, the least the indexing below needs. The exact total is
  // checked after the loop, once the lattice is known to be right.
  ASSERT_GE(draws.size(), 201u);
  // The vertex buffer tells which mesh a draw used, so the order can be checked without relying on
  // textures.
  const std::string starVb = StreamOf(scene->star->mesh);
  const std::string bandVb = StreamOf(scene->logoBand->mesh);

  const RecordedDraw& star = draws[0];
  EXPECT_EQ(star.stream, starVb);
  EXPECT_EQ(star.texture0, D3D8ObjectName(scene->star->texture0));
  EXPECT_EQ(star.blend, 0);
  EXPECT_EQ(star.cull, D3DCULL_CCW);
  EXPECT_EQ(star.material, "1 1 1 1, 1 1 1 1, 0 0 0 0, 0 0 0 0, 1");
  ExpectMatrixNear(star.world, Placement(0, 0, 0, 0, 0.5f * time, 0, 0.7f));

  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 20; ++j) {
      // Layer 3, band 12 is draw 1 + 60 + 12 = 73. Its height is -200 + 210 = 10 and its offset
      // -150 + 140 = -10; as 12 is past the first ten, it is turned a quarter and moved along x.
      const RecordedDraw& band = draws[1 + 20 * i + j];
      SCOPED_TRACE(testing::Message() << "layer " << i << " band " << j);
      EXPECT_EQ(band.stream, bandVb);
      EXPECT_EQ(band.texture0, D3D8ObjectName(scene->logoBand->texture0));
      EXPECT_EQ(band.blend, 1);
      EXPECT_EQ(band.cull, D3DCULL_NONE);
      EXPECT_EQ(band.material, "1 1 1 0.5, 1 1 1 0.5, 0 0 0 0, 0 0 0 0, 1");
      EXPECT_FALSE(band.screenSpace);
      const float y = -200.0f + 70.0f * i;
      const float across = -150.0f + 70.0f * (j % 10);
      ExpectMatrixNear(band.world, j < 10 ? Placement(0, y, across, 0, 0, 0, 1)
                                          : Placement(across, y, 0, 0, 1.5707964f, 0, 1));
    }
  }
  ASSERT_EQ(draws.size(), 204u);  // the fader and the two letterbox bars
  EXPECT_TRUE(draws[201].screenSpace);
  EXPECT_TRUE(draws[202].screenSpace);
  EXPECT_TRUE(draws[203].screenSpace);
}

// The draw table: the star, then per layer ten bands along x and ten turned a quarter about y.
TEST_F(StarIntroTest, FrameDrawsItsTable) {
  const float t = 3.0f;
  std::vector<DrawRow> rows = {{.object = "star",
                                .world = Placement(0, 0, 0, 0, 0.5f * t, 0, 0.7f),
                                .preset = 300,
                                .texture0 = "ENV03",
                                .texture1 = "ENV03",
                                .material = Matte(1, 1, 1, 1)}};
  // The rows must be pushed in the order of the scene's loops, layer outside and band inside,
  // because the scroll differs from one draw to the next. The frame before took 200 steps, so the
  // recorded bands run from step 201, an offset of 0.01005, to step 400, an offset of 0.02.
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 20; ++j) {
      const float y = -200.0f + 70.0f * i, across = -150.0f + 70.0f * (j % 10);
      rows.push_back({.object = "band",
                      .world = j < 10 ? Placement(0, y, across, 0, 0, 0, 1)
                                      : Placement(across, y, 0, 0, 1.5707964f, 0, 1),
                      .preset = 20,
                      .texture0 = "KESTRIN",
                      .material = Matte(1, 1, 1, 0.5f),
                      .cull = D3DCULL_NONE,
                      .additive = true,
                      .scrollStage = 0,
                      .scroll = (201 + 20 * i + j) * 0.00005f});
    }
  const std::vector<FrameDraw> draws = SceneDraws(scene, t);
  ExpectDraws(draws, rows,
              SceneObjects().Add("star", scene->star).Add("band", scene->logoBand));
  ExpectFog(draws, 0);
  // At t = 3, c is about 0.732 and the eye stands near (113.4, 319, -100).
  const float c = std::cos(t * 0.25f);
  ExpectCameraAt(draws, {150 - 50 * c, 180 + 190 * c, -100}, {0, 0, 0}, {0, 1, 0}, 3000);
}

// 200 draws a frame move the band texture by 0.01 per rendered frame, whatever the time step.
TEST_F(StarIntroTest, BandTextureScrollsPerRenderedFrame) {
  scene->Update(device, 1.0f, 0.04f, 1);
  scene->Render(device);
  EXPECT_NEAR(scene->logoBand->scrollOffset, 0.01f, 1e-5f);
  // Both the clock and the step jump by far more than in a normal frame. The offset must still
  // grow by just 200 * 0.00005 = 0.01, because drawing moves it and time does not.
  scene->Update(device, 5.0f, 4.0f, 1);
  scene->Render(device);
  EXPECT_NEAR(scene->logoBand->scrollOffset, 0.02f, 1e-5f);
  EXPECT_FLOAT_EQ(scene->star->scrollOffset, 0.0f);
}

// Out of the black: the first frame is nearly black; once the fade has rested, the star shines
// in the middle of the picture and the letterbox bars stay black.
TEST_F(StarIntroTest, FadesInToTheStar) {
  // The time stays at 7.5 throughout, so the camera and the star stand still while the fade runs;
  // the band texture goes on scrolling.
  scene->Update(device, 7.5f, 0.04f, 1);
  const std::vector<uint32_t> first = RenderPicture(scene);
  ASSERT_EQ(first.size(), 640u * 480u);
  EXPECT_LT(Brightness(Pixel(first, 320, 240)), 30);
  for (int i = 0; i < 60; ++i) {
    scene->Render(device);
    scene->Update(device, 7.5f, 0.04f, 1);
  }
  const std::vector<uint32_t> rested = RenderPicture(scene);
  // The square holds 80 * 80 = 6400 pixels, so more than 1000 bright ones means about a sixth of
  // it. That leaves room for the star's dark parts.
  int lit = 0;
  for (int y = 200; y < 280; ++y)
    for (int x = 280; x < 360; ++x) lit += Brightness(Pixel(rested, x, y)) > 150;
  EXPECT_GT(lit, 1000);
  for (int x = 0; x < 640; x += 7) {
    EXPECT_EQ(Pixel(rested, x, 10), 0u);
    EXPECT_EQ(Pixel(rested, x, 470), 0u);
  }
}

TEST_F(StarIntroTest, EnterRestartsTheFadeAndSetsItsLight) {
  // A value far from 255 makes the restart visible, since SetUp has already entered the scene
  // once.
  scene->fadeAlpha = 5;
  scene->Enter(device);
  EXPECT_EQ(scene->fadeAlpha, 255);
  D3DLIGHT8 light{};
  device->GetLight(0, &light);
  EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_FLOAT_EQ(light.Position.x, 10.0f);
  EXPECT_FLOAT_EQ(light.Position.y, 10.0f);
  EXPECT_FLOAT_EQ(light.Position.z, -100.0f);
  // Minus one over the square root of two: the light falls at 45 degrees to the horizontal.
  // Direct3D lights a directional light by its direction, so the position checked above does not
  // shape the picture.
  EXPECT_NEAR(light.Direction.y, -0.70710677f, 1e-6f);
  EXPECT_FLOAT_EQ(light.Range, 1000.0f);
  // Starts at 1 so that a read that stores nothing cannot pass for fog switched off.
  DWORD fog = 1;
  device->GetRenderState(D3DRS_FOGENABLE, &fog);
  EXPECT_EQ(fog, 0u);
}

TEST_F(StarIntroTest, ReleaseFreesWhatCreateMade) {
  // The holds come before Release, which clears the pointers needed to reach these objects. They
  // also keep the objects alive long enough to read their final counts.
  References refs;
  ID3DXMesh* meshes[] = {scene->logoBand->mesh, scene->star->mesh};
  for (IUnknown* object : {static_cast<IUnknown*>(meshes[0]), static_cast<IUnknown*>(meshes[1]),
                           static_cast<IUnknown*>(scene->logoBand->texture0),
                           static_cast<IUnknown*>(scene->star->texture0),
                           static_cast<IUnknown*>(scene->star->texture1)})
    refs.Hold(object);
  scene->Release();
  EXPECT_EQ(scene->logoBand, nullptr);
  EXPECT_EQ(scene->star, nullptr);
  EXPECT_EQ(scene->camera, nullptr);
  EXPECT_EQ(refs.Drop(), std::vector<ULONG>(5, 0u));
  // Release has freed the contents but not the scene object. Clearing the fixture's pointer keeps
  // it from dangling after the delete.
  delete scene;
  scene = nullptr;
}

// The overlay: the fade quad over the whole screen, then the two letterbox bars.
TEST_F(StarIntroTest, OverlayDrawsItsTable) {
  ExpectFadeAndBarsOverlay(scene);
}

}  // namespace
