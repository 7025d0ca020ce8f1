#include <cmath>

#include "mesh_geometry.h"
#include "scene_draws.h"
#include "tunnel_scene.h"
#include "win_testing.h"

namespace {

DWORD g_fakeMs = 0;
DWORD FakeMilliseconds() { return g_fakeMs; }

class TunnelTest : public SceneOnDeviceTest<CTunnelScene> {
 protected:
  void SetUp() override {
    static const WinClockSource clock = {nullptr, nullptr, FakeMilliseconds};
    WinSetClockSource(&clock);
    g_fakeMs = 100000;
    Build(640, 480, 256);
    EnterScene();
  }
  void TearDown() override {
    SceneOnDeviceTest::TearDown();
    WinSetClockSource(nullptr);
  }
  void Frame(float time, float elapsed = 0.04f) {
    scene->Update(device, time, elapsed, 1);
    scene->Render(device);
  }
  // Alpha of the colour the panel's vertices were last filled with.
  static DWORD VertexAlpha(CScreenQuad* panel) {
    BYTE* data = nullptr;
    if (FAILED(panel->vertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY)) || !data) return 0xffff;
    const DWORD colour = reinterpret_cast<QuadVertex*>(data)->colour;
    panel->vertexBuffer->Unlock();
    EXPECT_EQ(colour & 0xffffff, 0x787878u);
    return colour >> 24;
  }
};

TEST_F(TunnelTest, CreateBuildsTunnelsSparksPanelsAndTorus) {
  ASSERT_NE(scene->outerTunnel, nullptr);
  ASSERT_NE(scene->innerTunnel, nullptr);
  ASSERT_NE(scene->sparks, nullptr);
  ASSERT_NE(scene->torus, nullptr);
  EXPECT_NE(scene->outerTunnel->texture, nullptr);
  EXPECT_NE(scene->innerTunnel->texture, nullptr);
  EXPECT_FALSE(scene->outerTunnel->additive);
  EXPECT_TRUE(scene->innerTunnel->additive);
  EXPECT_NE(scene->sparks->texture, nullptr);
  EXPECT_NE(scene->sparks->vertexBuffer, nullptr);
  EXPECT_EQ(scene->sparks->maxParticles, 900u);
  EXPECT_FLOAT_EQ(scene->sparks->targetVelocity.x, -145.0f);
  EXPECT_TRUE(scene->sparks->relax);
  EXPECT_NE(scene->torus->mesh, nullptr);
  EXPECT_EQ(scene->torus->shadeMode, D3DSHADE_FLAT);
  EXPECT_NE(scene->targetTexture, nullptr);
  for (CScreenQuad* panel : {scene->panelMiddle, scene->panelRight, scene->panelLeft}) {
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->textureBorrowed);
    EXPECT_EQ(panel->texture, nullptr);
  }
}

TEST_F(TunnelTest, PanelSizeFollowsTheScreen) {
  EXPECT_EQ(scene->panelWidth, 193);
  EXPECT_EQ(scene->panelHeight, 120);
  CTunnelScene large(1024, 768, 256);
  large.Create(device);
  EXPECT_EQ(large.panelWidth, 321);
  EXPECT_EQ(large.panelHeight, 192);
  EXPECT_EQ(large.panelLeft->width, 321);
  EXPECT_EQ(large.panelLeft->height, 192);
  large.Release();
}

// The eye moves along the cross-section's diagonal, looking down the tunnel, its up vector leaning.
TEST_F(TunnelTest, CameraBobsAndTilts) {
  const struct {
    float time;
    D3DXVECTOR3 eye, up;
  } cases[] = {{0.0f, {-395, 12, 12}, {-10, 1, 0}},
               {3.14159265f / 0.4f, {-395, -12, -12}, {10, 1, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    scene->Update(device, c.time, 0.04f, 1);
    ExpectMatrixNear(Transform(D3DTS_VIEW), LookAt(c.eye, {500, 0, 0}, c.up), 1e-3f);
  }
  D3DXMATRIX projection;
  D3DXMatrixPerspectiveFovLH(&projection, 0.78539819f, 640.0f / 480.0f, 1.0f, 3000.0f);
  ExpectMatrixNear(Transform(D3DTS_PROJECTION), projection);
}

// Target pass with the torus; then the concrete walls, the sparks, the light panels; then the
// fade, the three panels showing the target and the letterbox bars over them.
TEST_F(TunnelTest, RenderDrawOrder) {
  for (int i = 0; i < 10; ++i) scene->Update(device, 0.1f * i, 0.1f, 1);  // sparks in the air
  const float time = 1.0f;
  scene->Update(device, time, 0.04f, 1);
  const std::vector<RecordedDraw> draws = ReplayDraws(RecordRender(scene));
  ASSERT_FALSE(draws.empty());
  size_t k = 0;

  const RecordedDraw& torus = draws[k++];
  EXPECT_EQ(torus.pass, 1);
  EXPECT_EQ(torus.stream, StreamOf(scene->torus->mesh));
  EXPECT_EQ(torus.material, "1 1 1 1, 1 1 1 1, 0 0 0 0, 0 0 0 0, 1");
  ExpectMatrixNear(torus.world, Placement(-310, 0, 0, 0.5f * time, -0.6666667f * time, 0, 1));

  auto walls = [&](CGridPlane* grid, float half, int blend) {
    const D3DXMATRIX placements[] = {
        Placement(0, -half, 0, 0, 0, 0, 1), Placement(0, half, 0, 0, 0, 0, 1),
        Placement(0, 0, half, 1.5707964f, 0, 0, 1), Placement(0, 0, -half, 1.5707964f, 0, 0, 1)};
    for (const D3DXMATRIX& placement : placements) {
      ASSERT_LT(k, draws.size());
      const RecordedDraw& wall = draws[k++];
      SCOPED_TRACE(testing::Message() << "wall draw " << k);
      EXPECT_EQ(wall.pass, 2);
      EXPECT_EQ(wall.stream, D3D8ObjectName(grid->vertexBuffer));
      EXPECT_EQ(wall.texture0, D3D8ObjectName(grid->texture));
      EXPECT_EQ(wall.cull, D3DCULL_NONE);
      EXPECT_EQ(wall.blend, blend);
      EXPECT_FALSE(wall.screenSpace);
      ExpectMatrixNear(wall.world, placement);
    }
  };
  walls(scene->outerTunnel, 25.0f, 0);
  const std::string sparksVb = D3D8ObjectName(scene->sparks->vertexBuffer);
  ASSERT_LT(k, draws.size());
  EXPECT_EQ(draws[k].stream, sparksVb);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  ExpectMatrixNear(draws[k].world, identity);
  while (k < draws.size() && draws[k].stream == sparksVb) ++k;
  walls(scene->innerTunnel, 15.0f, 1);

  // Screen space: fader, middle, right and left panel, two bars.
  ASSERT_EQ(draws.size() - k, 6u);
  for (size_t i = k; i < draws.size(); ++i) EXPECT_TRUE(draws[i].screenSpace);
  const std::string fader = draws[k].stream;
  EXPECT_EQ(draws[k + 4].stream, draws[k + 5].stream);  // the letterbox's bars
  const struct {
    CScreenQuad* panel;
    int x, y;
  } panels[] = {
      {scene->panelMiddle, 224, 361}, {scene->panelRight, 427, 363}, {scene->panelLeft, 21, 266}};
  for (int i = 0; i < 3; ++i) {
    const RecordedDraw& draw = draws[k + 1 + i];
    SCOPED_TRACE(i);
    EXPECT_EQ(draw.stream, D3D8ObjectName(panels[i].panel->vertexBuffer));
    EXPECT_EQ(draw.texture0, D3D8ObjectName(scene->targetTexture));
    EXPECT_EQ(panels[i].panel->texture, scene->targetTexture);
    // Top-left (x, y) of a 193 x 120 quad centred by the orthographic screen projection.
    EXPECT_FLOAT_EQ(draw.world.m[3][0], static_cast<float>(panels[i].x + 96 - 320));
    EXPECT_FLOAT_EQ(draw.world.m[3][1], static_cast<float>(180 - panels[i].y));
  }
}

TEST_F(TunnelTest, PanelsBobAroundTheirRestingLine) {
  const struct {
    float time;
    int middle, right, left;
  } cases[] = {{0.0f, 380, 320, 310}, {2.5f, 295, 374, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    scene->Update(device, c.time, 0.04f, 1);
    std::vector<RecordedDraw> draws = ReplayDraws(RecordRender(scene));
    ASSERT_GE(draws.size(), 6u);
    const RecordedDraw* last = &draws[draws.size() - 5];  // the middle panel
    EXPECT_FLOAT_EQ(last[0].world.m[3][1], static_cast<float>(180 - c.middle));
    EXPECT_FLOAT_EQ(last[1].world.m[3][1], static_cast<float>(180 - c.right));
    EXPECT_FLOAT_EQ(last[2].world.m[3][1], static_cast<float>(180 - c.left));
  }
}

// The panels fade by 3 per rendered frame once 2000, 2500 and 3000 ms have passed since Enter
// (left, middle, right), each after its draw of the frame, and stay at 0.
TEST_F(TunnelTest, PanelsFadeOneAfterAnotherByTheMillisecondClock) {
  const DWORD entered = g_fakeMs;
  struct Step {
    DWORD since;
    int left, middle, right;
  };
  const Step steps[] = {{0, 180, 180, 180},    {2000, 180, 180, 180}, {2001, 177, 180, 180},
                        {2500, 174, 180, 180}, {2501, 171, 177, 180}, {3001, 168, 174, 177}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.since);
    g_fakeMs = entered + step.since;
    Frame(1.0f);
    EXPECT_EQ(scene->alphaLeft, step.left);
    EXPECT_EQ(scene->alphaMiddle, step.middle);
    EXPECT_EQ(scene->alphaRight, step.right);
  }
  EXPECT_EQ(VertexAlpha(scene->panelLeft), 171u);  // drawn before this frame's step
  EXPECT_EQ(VertexAlpha(scene->panelMiddle), 177u);
  EXPECT_EQ(VertexAlpha(scene->panelRight), 180u);
  // The time step of the demo timer plays no part.
  for (int i = 0; i < 58; ++i) Frame(1.0f, i % 2 ? 0.5f : 0.0f);
  EXPECT_EQ(scene->alphaLeft, 0);
  EXPECT_EQ(scene->alphaMiddle, 0);
  EXPECT_EQ(scene->alphaRight, 3);
  Frame(1.0f);
  EXPECT_EQ(VertexAlpha(scene->panelRight), 3u);
  EXPECT_EQ(scene->alphaRight, 0);
  Frame(1.0f);
  EXPECT_EQ(VertexAlpha(scene->panelRight), 0u);
  EXPECT_EQ(VertexAlpha(scene->panelLeft), 0u);
  EXPECT_EQ(scene->alphaRight, 0);
  EXPECT_EQ(scene->alphaLeft, 0);
}

// Four draws of each tunnel per frame: 0.08 for the concrete, 0.028 for the light panels.
TEST_F(TunnelTest, WallsScrollPerRenderedFrame) {
  Frame(1.0f);
  EXPECT_NEAR(scene->outerTunnel->scrollOffset, 0.08f, 1e-5f);
  EXPECT_NEAR(scene->innerTunnel->scrollOffset, 0.028f, 1e-5f);
  Frame(1.0f, 3.0f);
  EXPECT_NEAR(scene->outerTunnel->scrollOffset, 0.16f, 1e-5f);
  EXPECT_NEAR(scene->innerTunnel->scrollOffset, 0.056f, 1e-5f);
}

// The own overlay fades from black by 5 a frame down to 5; the tunnel is lit behind it; the
// target shows the torus in its middle on black.
TEST_F(TunnelTest, FadesInOnTheTunnelAndTheTargetHoldsTheTorus) {
  scene->Update(device, 1.0f, 0.04f, 1);
  EXPECT_LT(Brightness(Pixel(RenderPicture(scene), 320, 150)), 30);
  EXPECT_EQ(scene->fadeAlpha, 250);
  for (int i = 0; i < 55; ++i) Frame(1.0f);
  EXPECT_EQ(scene->fadeAlpha, 5);
  scene->Update(device, 1.0f, 0.04f, 1);
  const std::vector<uint32_t> picture = RenderPicture(scene);
  EXPECT_GT(Brightness(Pixel(picture, 60, 240)), 150);  // a side wall
  for (int x = 0; x < 640; x += 7) EXPECT_EQ(Pixel(picture, x, 470), 0u);

  std::vector<uint32_t> target;
  UINT w = 0, h = 0;
  ASSERT_TRUE(D3D8ReadRenderTarget(device, scene->targetTexture, &target, &w, &h));
  ASSERT_EQ(w, 256u);
  EXPECT_EQ(Pixel(target, 0, 0, 256), 0u);
  EXPECT_EQ(Pixel(target, 255, 255, 256), 0u);
  int lit = 0;
  for (int y = 64; y < 192; ++y)
    for (int x = 64; x < 192; ++x) lit += Brightness(Pixel(target, x, y, 256)) > 60;
  EXPECT_GT(lit, 2000);
}

TEST_F(TunnelTest, ReleaseFreesWhatCreateMadeAndLeavesTheBorrowedTarget) {
  References refs;
  for (IUnknown* object :
       {static_cast<IUnknown*>(scene->outerTunnel->texture),
        static_cast<IUnknown*>(scene->innerTunnel->texture),
        static_cast<IUnknown*>(scene->outerTunnel->vertexBuffer),
        static_cast<IUnknown*>(scene->sparks->texture),
        static_cast<IUnknown*>(scene->sparks->vertexBuffer),
        static_cast<IUnknown*>(scene->panelLeft->vertexBuffer),
        static_cast<IUnknown*>(scene->torus->mesh), static_cast<IUnknown*>(scene->torus->texture1)})
    refs.Hold(object);
  Frame(1.0f);  // the panels now hold the target texture
  IDirect3DTexture8* target = scene->targetTexture;
  target->AddRef();
  target->AddRef();
  scene->Release();
  EXPECT_EQ(scene->outerTunnel, nullptr);
  EXPECT_EQ(scene->panelMiddle, nullptr);
  EXPECT_EQ(scene->torus, nullptr);
  EXPECT_EQ(scene->targetTexture, nullptr);
  EXPECT_EQ(refs.Drop(), std::vector<ULONG>(8, 0u));
  const ULONG left = target->Release();
  EXPECT_EQ(left, 1u);  // a panel that released the borrowed texture would leave 0
  if (left == 1) {
    EXPECT_EQ(target->Release(), 0u);
  }
  delete scene;
  scene = nullptr;
}

// The draw table: the torus into the target, the concrete walls, the sparks under the identity
// world, the light-panel walls.
TEST_F(TunnelTest, FrameDrawsItsTable) {
  const float t = 3.0f;
  const float quarter = 1.5707964f;
  std::vector<DrawRow> rows = {{.object = "torus",
                                .world = Placement(-310, 0, 0, 0.5f * t, -0.6666667f * t, 0, 1),
                                .preset = 310,
                                .texture0 = "ENV03",
                                .texture1 = "ENV05",
                                .material = Matte(1, 1, 1, 1),
                                .shade = D3DSHADE_FLAT}};
  // Each grid scrolls by its speed at every draw: the first frame's four draws, then these.
  auto walls = [&](const char* grid, float d, const char* texture, bool additive, float speed) {
    int draw = 5;
    const D3DXMATRIX places[] = {Placement(0, -d, 0, 0, 0, 0, 1), Placement(0, d, 0, 0, 0, 0, 1),
                                 Placement(0, 0, d, quarter, 0, 0, 1),
                                 Placement(0, 0, -d, quarter, 0, 0, 1)};
    for (const D3DXMATRIX& place : places)
      rows.push_back({.object = grid,
                      .world = place,
                      .preset = kGridDraw,
                      .texture0 = texture,
                      .texture1 = "none",
                      .material = GridGrey(),
                      .cull = D3DCULL_NONE,
                      .additive = additive,
                      .scroll = draw++ * speed});
  };
  walls("outer", 25, "CONCRETE01", false, 0.02f);
  rows.push_back({.object = "sparks",
                  .world = Identity(),
                  .preset = kParticleDraw,
                  .texture0 = "PARTICLE01",
                  .texture1 = "none",
                  .material = Matte(0.8f, 0.2f, 0.2f, 0.3f)});
  walls("inner", 15, "TEKNO01", true, 0.007f);
  const std::vector<FrameDraw> draws = SceneDraws(scene, t);
  ExpectDraws(draws, rows,
              SceneObjects()
                  .Add("torus", scene->torus)
                  .Add("outer", scene->outerTunnel)
                  .Add("inner", scene->innerTunnel)
                  .Add("sparks", scene->sparks));
  ExpectFog(draws, 120);
  const float c = std::cos(t * 0.4f);
  ExpectCameraAt(draws, {-395, 12 * c, 12 * c}, {500, 0, 0}, {-10 * c, 1, 0}, 3000);
}

// The torus of the target pass: a tube of radius 8 around a ring of radius 19.
TEST_F(TunnelTest, TorusHasItsRadii) { ExpectTorus(scene->torus->mesh, 8, 19); }

// The overlay: the fade quad, the three panels showing the target, bobbing about their resting
// line 320 (the left one 10 higher) by 60 rows, then the bars.
TEST_F(TunnelTest, OverlayDrawsItsTable) {
  const float t = 3.0f, a = 0.8f * t, amp = 60.0f;
  const int w = 193, h = 120;  // 640 / 3 - 20, 480 / 4
  const std::vector<QuadRow> rows = {
      FadeAndBars()[0],
      {"middle", w, h, 224, static_cast<int>(std::cos(a) * amp + 320), "render target"},
      {"right", w, h, 427, static_cast<int>(std::sin(a) * amp + 320), "render target"},
      {"left", w, h, 21, static_cast<int>(std::sin(-a) * amp + 310), "render target"},
      FadeAndBars()[1],
      FadeAndBars()[2]};
  ExpectOverlay(SceneDraws(scene, t, true), rows,
                SceneObjects()
                    .Overlay(scene->fader, scene->letterbox)
                    .Add("middle", scene->panelMiddle)
                    .Add("right", scene->panelRight)
                    .Add("left", scene->panelLeft)
                    .Target(scene->targetTexture));
}

}  // namespace
