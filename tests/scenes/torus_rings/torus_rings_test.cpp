/*
 * Checks a scene in which a torus turns inside a cage of nine square frames, one mesh drawn at
 * nine tilts, while the camera runs along a slanted line. The fixture builds the scene without
 * entering it, so a test that draws calls EnterScene first. Positions follow from the time passed
 * in, whereas the fade and the torus's texture offset advance by frames drawn. Expectations are
 * read from recorded calls, transforms and pixels.
 */
#include <cmath>

#include "mesh_geometry.h"
#include "scene_draws.h"
#include "torus_rings_scene.h"

namespace {

// Entering is left to the tests because one of them records the calls made by Enter itself, and
// others need nothing beyond what Create built.
class TorusRingsTest : public SceneOnDeviceTest<CTorusRingsScene> {
 protected:
  void SetUp() override { Build(640, 480); }
};

TEST_F(TorusRingsTest, CreateBuildsTheTorusAndASquareFrame) {
  ASSERT_NE(scene->torus, nullptr);
  EXPECT_NE(scene->torus->mesh, nullptr) << "the compressed TORUS01 loads";
  EXPECT_NE(scene->torus->texture0, nullptr);
  EXPECT_NE(scene->torus->texture1, nullptr);
  EXPECT_EQ(scene->torus->shadeMode, D3DSHADE_FLAT);
  EXPECT_FLOAT_EQ(scene->torus->scrollSpeed, 0.05f);
  ASSERT_NE(scene->frame, nullptr);
  ASSERT_NE(scene->frame->mesh, nullptr);
  // Four sides by four rings.
  EXPECT_EQ(scene->frame->mesh->GetNumVertices(), 16u);
  // The 4 by 4 grid closes on itself in both directions, giving 16 quads of two triangles each.
  EXPECT_EQ(scene->frame->mesh->GetNumFaces(), 32u);
  EXPECT_NE(scene->frame->texture0, nullptr);
  EXPECT_EQ(scene->frame->shadeMode, D3DSHADE_FLAT);
  EXPECT_FALSE(scene->frame->additive);
}

// Fog goes off after the light, whatever was on before.
TEST_F(TorusRingsTest, EnterSwitchesFogOffAfterTheLight) {
  // Fog is switched on first, so the final 0 can only come from Enter. Taking the log once before
  // the call empties it, leaving just Enter's own calls to count.
  device->SetRenderState(D3DRS_FOGENABLE, TRUE);
  D3D8SetCallRecording(device, true);
  D3D8TakeCallLog(device);
  scene->Enter(device);
  const std::vector<std::string> log = D3D8TakeCallLog(device);
  ASSERT_EQ(log.size(), 5u);
  // Type 3 is a directional light. The first and last of the five calls are pinned; the three
  // between them count towards the total but may change freely.
  EXPECT_EQ(log[0].rfind("SetLight(0, type 3,", 0), 0u) << log[0];
  EXPECT_EQ(log[4], "SetRenderState(D3DRS_FOGENABLE, 0)");
  DWORD fog = 1;
  device->GetRenderState(D3DRS_FOGENABLE, &fog);
  EXPECT_EQ(fog, 0u);
}

// The eye runs between (0, 120, -150) and (0, -120, -250), always looking at the origin.
TEST_F(TorusRingsTest, CameraRunsTheSlantedLine) {
  // The angle is 0.4 times the time, so 2.6179939 s gives pi / 3 and c = 1/2: y = 120 / 2 = 60 and
  // z = 50 / 2 - 200 = -175.
  const struct {
    float time;
    D3DXVECTOR3 eye;
  } cases[] = {
      {0.0f, {0.0f, 120.0f, -150.0f}},
      {3.9269908f, {0.0f, 0.0f, -200.0f}},  // c = 0: level with the torus
      {7.8539816f, {0.0f, -120.0f, -250.0f}},
      {2.6179939f, {0.0f, 60.0f, -175.0f}},  // c = 1/2
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    scene->Update(device, c.time, 0.04f, 1);
    // In view space the eye is the origin and the point looked at lies on the positive z axis.
    // These checks leave roll about that axis open; the draw table gives the up vector as well.
    const D3DXVECTOR3 eye = InView(device, c.eye);
    EXPECT_NEAR(D3DXVec3Length(&eye), 0.0f, 2e-3f);
    const D3DXVECTOR3 at = InView(device, {0.0f, 0.0f, 0.0f});
    EXPECT_NEAR(at.x, 0.0f, 2e-3f);
    EXPECT_NEAR(at.y, 0.0f, 2e-3f);
    EXPECT_GT(at.z, 0.0f);
  }
  D3DXMATRIX projection;
  device->GetTransform(D3DTS_PROJECTION, &projection);
  // A left-handed projection has zFar / (zFar - zNear) here, so 3000 / 2999 also fixes the near
  // plane at 1.
  EXPECT_NEAR(projection._33, 3000.0f / 2999.0f, 1e-5f) << "zFar 3000";
}

TEST_F(TorusRingsTest, NineFramesThirtySixDegreesApart) {
  EnterScene();
  // The second pass catches an angle carried over from the first: with nine steps of 36 degrees it
  // would start at 324 instead of 0.
  for (int frameNo = 0; frameNo < 2; ++frameNo) {
    SCOPED_TRACE(frameNo);
    const std::vector<RecordedDraw> draws = ReplayDraws(RecordFrame(0.0f));
    const auto frames = DrawsOf(draws, StreamOf(scene->frame->mesh));
    ASSERT_EQ(frames.size(), 9u) << "every frame starts again from 0 degrees";
    for (int k = 0; k < 9; ++k) {
      // At time 0 the cage has no turn about y, so the tilt stands alone in the matrix. For k = 3
      // it is 108 degrees, with cosine -0.309 and sine 0.951.
      const float angle = static_cast<float>(k) * 36.0f * 3.14159265f / 180.0f;
      // Row-vector RotationX: _22 = cos, _23 = sin.
      EXPECT_NEAR(frames[k].world._22, std::cos(angle), 1e-5f) << k;
      EXPECT_NEAR(frames[k].world._23, std::sin(angle), 1e-5f) << k;
      EXPECT_EQ(frames[k].material, "1 1 1 1, 1 1 1 1, 0 0 0 0, 0 0 0 0, 1");
      EXPECT_EQ(frames[k].State("D3DRS_SHADEMODE"), "1");
      EXPECT_EQ(frames[k].State("D3DRS_ALPHABLENDENABLE"), "0");
    }
  }
}

// The torus turns at 0.5 rad/s and the cage at -0.5 rad/s, all nine frames together.
TEST_F(TorusRingsTest, TorusAndCageTurnAgainstEachOther) {
  EnterScene();
  const std::vector<RecordedDraw> draws = ReplayDraws(RecordFrame(2.0f));
  ASSERT_GE(draws.size(), 10u);
  const RecordedDraw& torus = draws[0];
  EXPECT_EQ(torus.stream, StreamOf(scene->torus->mesh));
  EXPECT_NEAR(torus.world._11, std::cos(1.0f), 1e-5f);
  EXPECT_NEAR(torus.world._13, -std::sin(1.0f), 1e-5f);
  EXPECT_EQ(torus.State("D3DRS_CULLMODE"), "3");
  EXPECT_EQ(torus.State("D3DRS_ALPHABLENDENABLE"), "0");
  const auto frames = DrawsOf(draws, StreamOf(scene->frame->mesh));
  ASSERT_EQ(frames.size(), 9u);
  // Tilting about x leaves the first row of a matrix unchanged, so with the tilt applied before
  // the turn about y all nine frames share one first row. In the opposite order the tilt would
  // leak into _12, which must stay 0.
  for (const RecordedDraw& f : frames) {
    EXPECT_NEAR(f.world._11, std::cos(1.0f), 1e-5f);
    EXPECT_NEAR(f.world._12, 0.0f, 1e-6f);
    EXPECT_NEAR(f.world._13, std::sin(1.0f), 1e-5f);
  }
}

// The torus's texture scrolls by 0.05 at each draw: one a frame.
TEST_F(TorusRingsTest, TorusTextureScrollsOncePerFrame) {
  EnterScene();
  for (int i = 0; i < 4; ++i) {
    scene->Update(device, 0.04f * i, 0.04f, 1);
    scene->Render(device);
  }
  // Four draws at 0.05 give 0.2, although the clock moved only 0.12 s. The fade fits four steps of
  // 5 down from 255.
  EXPECT_NEAR(scene->torus->scrollOffset, 0.2f, 1e-6f);
  EXPECT_EQ(scene->fadeAlpha, 235);
}

// The torus fills the middle of a black picture; the bars are black.
TEST_F(TorusRingsTest, PictureShowsTheTorusOnBlack) {
  EnterScene();
  Frame frame;
  // At 5 a frame the fade needs 51 frames to go from 255 to 0, so 60 leave time to spare. The last
  // picture is the one kept.
  for (int i = 0; i < 60; ++i) frame = RenderPicture(3.9269908f);
  ASSERT_EQ(frame.width, 640u);
  // Level with the torus, looking through its hole at the origin.
  EXPECT_NE(frame.Rgb(320 - 60, 240), 0u);
  EXPECT_NE(frame.Rgb(320 + 60, 240), 0u);
  ExpectBlackBars(frame);
}

TEST_F(TorusRingsTest, ReleaseGivesBackWhatCreateMade) {
  IDirect3DTexture8* metal = scene->torus->texture0;
  ID3DXMesh* frameMesh = scene->frame->mesh;
  // The extra references keep both objects alive through Release, so that the counts returned
  // afterwards can be read. A 0 there means that the scene kept no reference of its own.
  metal->AddRef();
  frameMesh->AddRef();
  scene->Release();
  EXPECT_EQ(metal->Release(), 0u);
  EXPECT_EQ(frameMesh->Release(), 0u);
  EXPECT_EQ(scene->torus, nullptr);
  EXPECT_EQ(scene->frame, nullptr);
  EXPECT_EQ(scene->camera, nullptr);
  EXPECT_EQ(scene->letterbox, nullptr);
}

// The draw table: the scrolling torus, then the nine frames 36 degrees apart about x.
TEST_F(TorusRingsTest, FrameDrawsItsTable) {
  EnterScene();
  const float t = 3.0f;
  std::vector<DrawRow> rows = {{.object = "torus",
                                .world = Placement(0, 0, 0, 0, 0.5f * t, 0, 1),
                                .preset = 200,
                                .texture0 = "METAL01",
                                .texture1 = "ENV03",
                                .material = Matte(1, 1, 1, 1),
                                .shade = D3DSHADE_FLAT,
                                .scrollStage = 0,
                                .scroll = 0.1f}};
  // The tilt about x changes with k while the turn about y is shared, -1.5 rad at t = 3. The last
  // frame, k = 8, stands at 288 degrees, which leaves a gap of 72 before the first.
  for (int k = 0; k < 9; ++k)
    rows.push_back({.object = "frame",
                    .world = Placement(0, 0, 0, 36.0f * k * 0.017453292f, -0.5f * t, 0, 1),
                    .preset = 300,
                    .texture0 = "ENV05",
                    .texture1 = "ENV05",
                    .material = Matte(1, 1, 1, 1),
                    .shade = D3DSHADE_FLAT});
  const std::vector<FrameDraw> draws = SceneDraws(scene, t);
  ExpectDraws(draws, rows,
              SceneObjects().Add("torus", scene->torus).Add("frame", scene->frame));
  ExpectFog(draws, 0);
  // With c = cos 1.2, about 0.362, the eye is near (0, 43.5, -181.9).
  const float c = std::cos(0.4f * t);
  ExpectCameraAt(draws, {0, 120 * c, 50 * c - 200}, {0, 0, 0}, {0, 1, 0}, 3000);
}

// The frame: bars 5 thick around a square ring 190 from the centre.
TEST_F(TorusRingsTest, FrameHasItsRadii) { ExpectTorus(scene->frame->mesh, 5, 190); }

// The overlay: the fade quad over the whole screen, then the two letterbox bars.
TEST_F(TorusRingsTest, OverlayDrawsItsTable) {
  ExpectFadeAndBarsOverlay(scene);
}

}  // namespace
