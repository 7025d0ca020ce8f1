// The bending box scene: what it builds, where its camera stands, what each frame draws and how, and that
// Release gives back what Create made.
#include <cmath>
#include <string>
#include <vector>

#include "bend_box_scene.h"
#include "scene_draws.h"

namespace {

// The recorded SetMaterial text lists a D3DMATERIAL8 in field order: diffuse, ambient, specular,
// emissive, then power. This one is half grey at alpha 0.3 with no specular or emissive part, as
// Matte(0.5, 0.5, 0.5, 0.3) describes in the draw table.
const char* kShell = "0.5 0.5 0.5 0.3, 0.5 0.5 0.5 0.3, 0 0 0 0, 0 0 0 0, 1";

using BendBoxTest = SceneTest;

// Each HeldReference keeps a resource alive across Release, so that a Drop returning 0 shows the
// test held the last reference. A leak in the scene would leave a higher count.
TEST_F(BendBoxTest, ReleasesTheTargetOnceAndTheBoxTexturesItLoaded) {
  auto* scene = new CBendBoxScene(640, 480, 256);
  Start(scene);
  ASSERT_NE(scene->torus, nullptr);
  ASSERT_NE(scene->box, nullptr);
  ASSERT_NE(scene->wireBox, nullptr);
  ASSERT_NE(scene->sky, nullptr);
  EXPECT_NE(scene->torus->mesh, nullptr);
  EXPECT_NE(scene->sky->mesh, nullptr);
  EXPECT_NE(scene->box->mesh, nullptr);
  EXPECT_NE(scene->wireBox->mesh, nullptr);
  for (RenderSettings* object : std::initializer_list<RenderSettings*>{
           scene->torus, scene->box, scene->wireBox, scene->sky}) {
    EXPECT_NE(object->texture0, nullptr);
    EXPECT_NE(object->texture1, nullptr);
  }
  EXPECT_EQ(scene->torus->shadeMode, D3DSHADE_FLAT);
  EXPECT_FLOAT_EQ(scene->torus->scrollSpeed, 0.05f);
  // The box's texture0 is pointed at the render target during a frame, so the box must not release
  // its textures itself; otherwise the target would be released by both box and scene. The
  // wireframe box keeps what it loaded and does own it.
  EXPECT_FALSE(scene->box->ownsTextures);
  EXPECT_TRUE(scene->wireBox->ownsTextures);
  ASSERT_NE(scene->targetTexture, nullptr);
  ASSERT_NE(scene->renderToSurface, nullptr);
  EXPECT_EQ(scene->targetSize[0], 256);
  // Taken before the first frame, because rendering overwrites box->texture0 with the target and
  // the loaded texture can then no longer be reached through the box.
  HeldReference boxTexture0(scene->box->texture0);
  HeldReference boxTexture1(scene->box->texture1);

  RenderFrame(scene, 3.0f);
  EXPECT_EQ(scene->box->texture0, scene->targetTexture);
  HeldReference target(scene->targetTexture);
  HeldReference surface(scene->targetSurface);
  // These pointers are read while the objects still exist; Release sets the scene's object
  // pointers to null.
  HeldReference skyTexture(scene->sky->texture1);
  HeldReference torusTexture(scene->torus->texture0);
  HeldReference wireTexture(scene->wireBox->texture0);
  scene->Release();
  // The surface is level 0 of the target and holds a reference on it: let it go first.
  EXPECT_EQ(surface.Drop(), 0);
  EXPECT_EQ(target.Drop(), 0) << "released by the scene only, never by the box";
  EXPECT_EQ(boxTexture0.Drop(), 0);
  EXPECT_EQ(boxTexture1.Drop(), 0);
  EXPECT_EQ(skyTexture.Drop(), 0);
  EXPECT_EQ(torusTexture.Drop(), 0);
  EXPECT_EQ(wireTexture.Drop(), 0);
  EXPECT_EQ(scene->box, nullptr);
  EXPECT_EQ(scene->sky, nullptr);
  EXPECT_EQ(scene->renderToSurface, nullptr);
  delete scene;
}

TEST_F(BendBoxTest, EnterUsesTheFarLightAndNoFog) {
  auto* scene = new CBendBoxScene(640, 480, 256);
  scene->Create(device);
  ResetRenderStates();
  // Fog is switched on first, so the check below can pass only if Enter itself turns it off.
  SetupSceneFog(device, 140.0f);  // whatever the previous scene left
  scene->Enter(device);
  D3DLIGHT8 light{};
  ASSERT_EQ(device->GetLight(0, &light), D3D_OK);
  EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_FLOAT_EQ(light.Range, 5000.0f);
  // Starts as TRUE so that a GetRenderState call that wrote nothing would fail the test instead of
  // passing by chance.
  DWORD fog = TRUE;
  device->GetRenderState(D3DRS_FOGENABLE, &fog);
  EXPECT_EQ(fog, static_cast<DWORD>(FALSE));
  scene->Release();
  delete scene;
}

// Torus into the target on dark grey; then the sky from inside, the box with this frame's target
// picture, and the added wireframe copy bending with it.
TEST_F(BendBoxTest, FrameDrawsTorusIntoTargetThenSkyBoxAndWireframe) {
  auto* scene = new CBendBoxScene(640, 480, 256);
  Start(scene);
  const float t = 2.0f;
  scene->Update(device, t, 0.04f, 1);
  // The camera angle is 0.4 times the time, here 0.8. Its cosine is about 0.697, which puts the
  // eye near (0, 27.9, -96.1); at time 0 the cosine is 1 and the eye is at (0, 40, -90).
  ExpectCamera({0, 40 * std::cos(0.8f), std::cos(0.8f) * 20 - 110}, {0, 20, 0});
  scene->Update(device, 0.0f, 0.04f, 1);
  ExpectCamera({0, 40, -90}, {0, 20, 0});
  const std::vector<std::string> log = RecordFrame(scene, t);
  const std::vector<RecordedDraw> draws = MeshDraws(log);
  ASSERT_EQ(draws.size(), 4u);
  const std::string targetSurface = Name(scene->targetSurface);
  // Flags 0x3 clear colour and depth together. There is one grey clear for the target and one
  // black clear for the screen, so neither picture starts from the other's contents.
  EXPECT_EQ(Count(log, "Clear(0, NULL, 0x3, 0xff4c4c4c, 1, 0)"), 1u);
  EXPECT_EQ(Count(log, "Clear(0, NULL, 0x3, 0xff000000, 1, 0)"), 1u);

  const RecordedDraw& torus = draws[0];
  // Searching backwards from position 0 makes rfind a prefix test: only the colour surface, the
  // first argument of SetRenderTarget, has to match, whatever depth surface follows it.
  EXPECT_EQ(torus["SetRenderTarget"].rfind(targetSurface, 0), 0u);
  EXPECT_EQ(torus[kTexture0], Name(scene->torus->texture0));
  EXPECT_EQ(torus[kShade], "1");
  EXPECT_EQ(torus[kBlend], "0");
  EXPECT_EQ(torus[kStage1Op], "4") << "preset 200: modulate";
  EXPECT_EQ(torus["SetMaterial"], kWhite);
  EXPECT_NEAR(Scale(torus, kWorld), 0.5f, 1e-5f);
  // Element 2 is _13, which a turn about y sets to minus the sine, times the scale. At t = 2 the
  // angle is 1.333 and the value about -0.486, so this checks speed and direction together.
  EXPECT_NEAR(Numbers(torus[kWorld])[2], -0.5f * std::sin(0.6666667f * t), 1e-5f);

  const RecordedDraw& sky = draws[1];
  EXPECT_NE(sky["SetRenderTarget"].rfind(targetSurface, 0), 0u);
  EXPECT_EQ(sky[kTexture1], Name(scene->sky->texture1));
  EXPECT_EQ(sky[kCull], "2") << "the inside of the sphere";
  EXPECT_EQ(sky[kBlend], "0") << "opaque here";
  EXPECT_EQ(sky[kFill], "3");
  EXPECT_EQ(sky[kStage1Op], "6") << "preset 320: four-fold modulation";
  EXPECT_NEAR(Scale(sky, kWorld), 4.0f, 1e-4f);
  // At t = 2 the sky has turned by 0.5, which gives -4 times 0.479, about -1.918. The tolerance is
  // wider than the torus's because the scale is eight times larger.
  EXPECT_NEAR(Numbers(sky[kWorld])[2], -4.0f * std::sin(0.25f * t), 1e-4f);

  const RecordedDraw& box = draws[2];
  // Vertex blend 1 is D3DVBF_1WEIGHTS: each vertex mixes the world matrix and world matrix 1 by
  // one weight, which is what bends the box.
  EXPECT_EQ(box[kVertexBlend], "1");
  EXPECT_EQ(box[kTexture0], Name(scene->targetTexture)) << "this frame's torus picture";
  EXPECT_EQ(box[kTexture1], Name(scene->box->texture1));
  EXPECT_EQ(box[kStage1Op], "5") << "preset 210: two-fold modulation";
  EXPECT_EQ(box[kBlend], "0");
  EXPECT_EQ(box[kFill], "3");
  EXPECT_EQ(box["SetMaterial"], kWhite);

  const RecordedDraw& wire = draws[3];
  EXPECT_EQ(wire[kVertexBlend], "1");
  EXPECT_EQ(wire[kFill], "2");
  // Blending with destination factor 2, D3DBLEND_ONE, adds the wire lines to the solid box already
  // on the screen, so the wireframe has to be drawn after it.
  EXPECT_EQ(wire[kBlend], "1");
  EXPECT_EQ(wire[kDestBlend], "2");
  EXPECT_EQ(wire[kStage1Op], "4");
  EXPECT_EQ(wire[kTexture0], Name(scene->wireBox->texture0));
  EXPECT_EQ(wire["SetMaterial"], kShell);
  // Both matrices must be equal, or the wire lines would drift away from the faces of the solid
  // box.
  EXPECT_EQ(wire[kWorld1], box[kWorld1]) << "both boxes bend alike";
  EXPECT_EQ(wire[kWorld], box[kWorld]);
  // The stored matrix is copied byte for byte into a D3DXMATRIX, so its first element can be
  // compared with the one the device received.
  D3DXMATRIX bend;
  std::memcpy(&bend, &scene->box->blend1, sizeof bend);
  EXPECT_NEAR(Numbers(box[kWorld1])[0], bend._11, 1e-5f) << "this update's bend";
  scene->Release();
  delete scene;
}

TEST_F(BendBoxTest, TargetShowsTheTorusAndTheBoxCarriesIt) {
  auto* scene = new CBendBoxScene(640, 480, 256);
  Start(scene);
  Picture picture = RenderFrame(scene, 4.0f);
  // The fade starts at 255 and drops by 5 a frame, so one frame leaves 250. After 50 frames it
  // reaches 5 and rests there, which is why the 51st frame below still expects 5.
  EXPECT_EQ(scene->fadeAlpha, 250);
  const Picture target = ReadTarget(scene->targetTexture);
  ASSERT_EQ(target.width, 256u);
  // A corner pixel the torus does not reach must still have the clear colour; the next check
  // counts the pixels that differ from that same grey.
  EXPECT_EQ(target.Rgb(2, 2), 0x4c4c4cu);
  EXPECT_GT(Differing(target, 0x4c4c4c, 0, 0, 256, 256), 100) << "the torus is in the target";
  // Fifty more frames let the black fade thin out before the screen picture is examined; in the
  // first frame it would hide nearly everything.
  for (int frame = 1; frame <= 50; ++frame) picture = RenderFrame(scene, 4.0f + 0.04f * frame);
  EXPECT_EQ(scene->fadeAlpha, 5);
  EXPECT_GT(Differing(picture, 0x000000, 240, 160, 400, 320), 400) << "the box at the centre";
  for (int y : {0, 39, 441, 479}) EXPECT_TRUE(picture.RowIs(y, 0x000000)) << "letterbox " << y;
  scene->Release();
  delete scene;
}

// The draw table: the half-size torus into the target, then the opaque sky from inside and the two
// bending boxes at the origin, the solid one carrying the target.
TEST_F(BendBoxTest, FrameDrawsItsTable) {
  auto* scene = new CBendBoxScene(640, 480, 256);
  Start(scene);
  const float t = 3.0f;
  // The expected bend is worked out from the time alone, not read from the scene, so a wrong
  // matrix in the scene cannot confirm itself.
  const D3DXMATRIX bend = Bend(t, 3.1f, 3.3f, 3.5f);
  // Rows stand in draw order, and fields left out keep the defaults of DrawRow. The torus scroll
  // of 0.1 is two steps of its 0.05 speed, since SceneDraws renders one frame before the one
  // compared.
  const std::vector<DrawRow> rows = {{.object = "torus",
                                      .world = Placement(0, 0, 0, 0, 0.6666667f * t, 0, 0.5f),
                                      .preset = 200,
                                      .texture0 = "METAL01",
                                      .texture1 = "ENV03",
                                      .material = Matte(1, 1, 1, 1),
                                      .shade = D3DSHADE_FLAT,
                                      .scrollStage = 0,
                                      .scroll = 0.1f},
                                     {.object = "sky",
                                      .world = Placement(0, 0, 0, 0, 0.25f * t, 0, 4),
                                      .preset = 320,
                                      .texture0 = "ENV03",
                                      .texture1 = "TEKNO01",
                                      .material = Matte(1, 1, 1, 1),
                                      .cull = D3DCULL_CW},
                                     {.object = "box",
                                      .world = Identity(),
                                      .preset = 210,
                                      .texture0 = "render target",
                                      .texture1 = "ENV06",
                                      .material = Matte(1, 1, 1, 1),
                                      .world1 = bend},
                                     {.object = "wire box",
                                      .world = Identity(),
                                      .preset = 300,
                                      .texture0 = "ENV05",
                                      .texture1 = "ENV05",
                                      .material = Matte(0.5f, 0.5f, 0.5f, 0.3f),
                                      .fill = D3DFILL_WIREFRAME,
                                      .additive = true,
                                      .world1 = bend}};
  const std::vector<FrameDraw> draws = SceneDraws(scene, t);
  // The names tie each row to an object's pointer, and Target lets the solid box's "render target"
  // texture be recognised.
  ExpectDraws(draws, rows,
              SceneObjects()
                  .Add("torus", scene->torus)
                  .Add("sky", scene->sky)
                  .Add("box", scene->box)
                  .Add("wire box", scene->wireBox)
                  .Target(scene->targetTexture));
  ExpectFog(draws, 0);
  // At t = 3 the cosine of 1.2 is about 0.362, which puts the eye near (0, 14.5, -102.8).
  const float c = std::cos(0.4f * t);
  ExpectCameraAt(draws, {0, 40 * c, c * 20 - 110}, {0, 20, 0}, {0, 1, 0}, 3000);
  scene->Release();
  delete scene;
}

// The overlay: the fade quad over the whole screen, then the two letterbox bars.
TEST_F(BendBoxTest, OverlayDrawsItsTable) {
  auto* scene = new CBendBoxScene(640, 480, 256);
  Start(scene);
  ExpectFadeAndBarsOverlay(scene);
  scene->Release();
  delete scene;
}

}  // namespace
