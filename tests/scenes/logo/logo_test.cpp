/*
 * Drives the logo scene on a Direct3D 8 device and compares what it builds, draws and frees with
 * fixed expectations. The fixture builds and enters the scene before each test, so the tests share
 * its scene and device members and advance time themselves by calling Update. Camera tests read
 * the transforms back from the device, draw tests turn a rendered frame into a list of draws and
 * compare it row by row, and picture tests sample pixels. Update comes before a render because it
 * places the camera for the given time. The release test deletes the scene itself and clears the
 * fixture's pointer.
 */
#include <cmath>

#include "logo_scene.h"
#include "mesh_geometry.h"
#include "scene_draws.h"

namespace {

// Every test starts from a scene that is already created and entered but has not been updated, so
// a test that needs a camera or a picture calls Update first.
class LogoTest : public SceneOnDeviceTest<CLogoScene> {
 protected:
  void SetUp() override {
    Build(640, 480, 256);
    EnterScene();
  }
};

TEST_F(LogoTest, CreateBuildsTheRoomAndTheWord) {
  ASSERT_NE(scene->floorGrid, nullptr);
  ASSERT_NE(scene->wallGrid, nullptr);
  ASSERT_NE(scene->logoText, nullptr);
  EXPECT_NE(scene->floorGrid->texture, nullptr);
  EXPECT_NE(scene->wallGrid->texture, nullptr);
  // A grid of n by n cells has (n + 1) squared vertices: 5 x 5 = 25 for the floor and 2 x 2 = 4
  // for the wall.
  EXPECT_EQ(scene->floorGrid->vertexCount, 25u);  // 4 x 4 cells
  EXPECT_EQ(scene->wallGrid->vertexCount, 4u);    // one cell
  EXPECT_NE(scene->logoText->mesh, nullptr);
  EXPECT_NE(scene->logoText->texture0, nullptr);
  EXPECT_NE(scene->logoText->texture1, nullptr);
  EXPECT_TRUE(scene->logoText->additive);
}

// The eye slides along the word at height 5, always looking 6 units further along +x.
TEST_F(LogoTest, CameraGlidesAlongTheWord) {
  // The eye's x is 7 sin(0.4 t), so a quarter period is 1.5708 / 0.4 = 3.93 seconds. The sine is 1
  // there and -1 at three times that, which gives the extremes 7 and -7.
  const float quarter = 1.5707963f / 0.4f;
  const struct {
    float time;
    float eyeX;
  } cases[] = {{0.0f, 0.0f}, {quarter, 7.0f}, {3 * quarter, -7.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    // Update alone sets the view transform, so no frame has to be rendered before reading it back.
    scene->Update(device, c.time, 0.04f, 1);
    ExpectMatrixNear(Transform(D3DTS_VIEW), LookAt({c.eyeX, 5, -10}, {c.eyeX + 6, 0, 0}, {0, 1, 0}),
                     1e-3f);
  }
  D3DXMATRIX projection;
  // A field of view of 45 degrees in radians, with near and far planes at 1 and 1000.
  D3DXMatrixPerspectiveFovLH(&projection, 0.78539819f, 640.0f / 480.0f, 1.0f, 1000.0f);
  ExpectMatrixNear(Transform(D3DTS_PROJECTION), projection);
}

// The letters and their mirror copy, each back faces first, additive; then the additive floor,
// the opaque ceiling and the four walls, unculled; then the fade and the letterbox.
TEST_F(LogoTest, RenderDrawTable) {
  scene->Update(device, 2.0f, 0.04f, 1);
  const std::vector<RecordedDraw> draws = ReplayDraws(RecordRender(scene));
  // Four text draws, six room draws and three overlay quads make 13. The index ranges 0 to 3, 4 to
  // 9 and 10 to 12 below depend on this order.
  ASSERT_EQ(draws.size(), 13u);
  const std::string text = StreamOf(scene->logoText->mesh);
  // A material is recorded in the order of D3DMATERIAL8: diffuse, ambient, specular, emissive,
  // then power. The fourth number is the diffuse alpha, 0.5 here and 0.2 for the mirror copy.
  const std::string letters = "1 1 1 0.5, 1 1 1 0.5, 0 0 0 0, 0 0 0 0, 1";
  const std::string mirror = "0.8 0.8 0.8 0.2, 0.8 0.8 0.8 0.2, 0 0 0 0, 0 0 0 0, 1";
  const D3DXMATRIX upright = Placement(0, -0.01f, 0, 0, 0, 0, 5);
  // The copy is made by half a turn about x and not by a negative scale. A rotation keeps the
  // winding of the triangles, so the same two cull modes pick back and front faces for both
  // copies.
  const D3DXMATRIX flipped = Placement(0, -0.01f, -0.4f, 3.1415927f, 0, 0, 5);
  const struct {
    const D3DXMATRIX* world;
    const std::string* material;
    int cull;
  } textRows[] = {{&upright, &letters, D3DCULL_CW},
                  {&upright, &letters, D3DCULL_CCW},
                  {&flipped, &mirror, D3DCULL_CW},
                  {&flipped, &mirror, D3DCULL_CCW}};
  // D3DCULL_CW removes the clockwise front faces, so it is the pass that draws the back faces and
  // has to come first.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i + 1);
    EXPECT_EQ(draws[i].stream, text);
    EXPECT_EQ(draws[i].texture0, D3D8ObjectName(scene->logoText->texture0));
    EXPECT_EQ(draws[i].blend, 1);
    EXPECT_EQ(draws[i].cull, textRows[i].cull);
    EXPECT_EQ(draws[i].material, *textRows[i].material);
    ExpectMatrixNear(draws[i].world, *textRows[i].world);
  }

  const std::string floorVb = D3D8ObjectName(scene->floorGrid->vertexBuffer);
  const std::string wallVb = D3D8ObjectName(scene->wallGrid->vertexBuffer);
  // A quarter turn about x stands the flat grid upright. Opposite walls turn opposite ways, and
  // the two side walls take a further quarter turn about y.
  const float q = 1.5707964f;
  const struct {
    const std::string* stream;
    D3DXMATRIX world;
    int blend;
  } roomRows[] = {
      {&floorVb, Placement(0, 0, 0, 0, 0, 0, 1), 1},
      {&floorVb, Placement(0, 100, 0, 0, 0, 0, 1), 0},
      {&wallVb, Placement(0, 50, -100, q, 0, 0, 1), 0},
      {&wallVb, Placement(0, 50, 100, -q, 0, 0, 1), 0},
      {&wallVb, Placement(100, 50, 0, -q, q, 0, 1), 0},
      {&wallVb, Placement(-100, 50, 0, -q, -q, 0, 1), 0},
  };
  for (int i = 0; i < 6; ++i) {
    // The text took the first four draws, so room row i is draw 4 + i, and the trace counts rows
    // from 1.
    const RecordedDraw& draw = draws[4 + i];
    SCOPED_TRACE(testing::Message() << "row " << i + 5);
    EXPECT_EQ(draw.stream, *roomRows[i].stream);
    // Floor and ceiling are the same grid drawn twice, so the first two rows share one buffer and
    // one texture, and the four walls share the other.
    EXPECT_EQ(draw.texture0,
              D3D8ObjectName(i < 2 ? scene->floorGrid->texture : scene->wallGrid->texture));
    EXPECT_EQ(draw.blend, roomRows[i].blend);
    EXPECT_EQ(draw.cull, D3DCULL_NONE);
    EXPECT_FALSE(draw.screenSpace);
    ExpectMatrixNear(draw.world, roomRows[i].world);
  }
  for (int i = 10; i < 13; ++i) EXPECT_TRUE(draws[i].screenSpace);
  // The ceiling turned the floor grid's blending off again for the next frame's floor to set.
  EXPECT_FALSE(scene->floorGrid->additive);
}

// Out of black onto the grey room: the fade rests at 5 and the word stands in the picture.
TEST_F(LogoTest, FadesInOnTheRoomAndTheWord) {
  scene->Update(device, 0.0f, 0.04f, 1);
  EXPECT_LT(Brightness(Pixel(RenderPicture(scene), 320, 240)), 30);
  // Time stays at 0 so that the camera stands still and the sampled pixels keep their meaning,
  // while the fade moves on with each frame.
  for (int i = 0; i < 55; ++i) {
    scene->Update(device, 0.0f, 0.04f, 1);
    scene->Render(device);
  }
  EXPECT_EQ(scene->fadeAlpha, 5);
  scene->Update(device, 0.0f, 0.04f, 1);
  const std::vector<uint32_t> picture = RenderPicture(scene);
  int bright = 0;
  // Every fourth pixel in both directions gives 90 x 160 = 14400 samples, so 1000 bright ones are
  // about 7 percent. Rows 60 to 419 stay clear of the letterbox bars.
  for (int y = 60; y < 420; y += 4)
    for (int x = 0; x < 640; x += 4) bright += Brightness(Pixel(picture, x, y)) > 600;
  EXPECT_GT(bright, 1000);                              // the additive letters
  EXPECT_GT(Brightness(Pixel(picture, 40, 100)), 200);  // concrete floor, left of the word
  for (int x = 0; x < 640; x += 7) EXPECT_EQ(Pixel(picture, x, 10), 0u);
}

TEST_F(LogoTest, EnterSetsLightAndFogFrom90) {
  // The light and the two states start at zero, so a getter that writes nothing cannot pass for
  // the expected values.
  D3DLIGHT8 light{};
  device->GetLight(0, &light);
  EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_FLOAT_EQ(light.Range, 1000.0f);
  DWORD fog = 0, start = 0;
  device->GetRenderState(D3DRS_FOGENABLE, &fog);
  device->GetRenderState(D3DRS_FOGSTART, &start);
  EXPECT_EQ(fog, 1u);
  // Direct3D 8 passes fog distances as the bits of a float inside a DWORD, so the bit pattern is
  // compared and not the number 90.
  EXPECT_EQ(start, FloatBitsOf(90.0f));
}

TEST_F(LogoTest, ReleaseFreesWhatCreateMade) {
  References refs;
  // The casts give the list one element type. The objects are held before Release because it
  // clears the pointers that lead to them; the seven zeros below match these seven entries.
  for (IUnknown* object : {static_cast<IUnknown*>(scene->floorGrid->texture),
                           static_cast<IUnknown*>(scene->wallGrid->texture),
                           static_cast<IUnknown*>(scene->floorGrid->vertexBuffer),
                           static_cast<IUnknown*>(scene->wallGrid->indexBuffer),
                           static_cast<IUnknown*>(scene->logoText->mesh),
                           static_cast<IUnknown*>(scene->logoText->texture0),
                           static_cast<IUnknown*>(scene->logoText->texture1)})
    refs.Hold(object);
  scene->Release();
  EXPECT_EQ(scene->floorGrid, nullptr);
  EXPECT_EQ(scene->wallGrid, nullptr);
  EXPECT_EQ(scene->logoText, nullptr);
  EXPECT_EQ(refs.Drop(), std::vector<ULONG>(7, 0u));
  delete scene;
  // The pointer belongs to the fixture, so it must not go on pointing at the deleted scene.
  scene = nullptr;
}

// The draw table: letters and mirror copy back faces first, then the additive floor, the ceiling
// and the four walls.
TEST_F(LogoTest, FrameDrawsItsTable) {
  const float t = 3.0f, quarter = 1.5707964f;
  std::vector<DrawRow> rows;
  // The outer loop is the copy and the inner one the cull mode, so the rows come out as upright
  // back, upright front, mirror back, mirror front. The table is compared in this order.
  for (int copy = 0; copy < 2; ++copy)
    for (int cull : {D3DCULL_CW, D3DCULL_CCW})
      rows.push_back({.object = "text",
                      .world = copy == 0 ? Placement(0, -0.01f, 0, 0, 0, 0, 5)
                                         : Placement(0, -0.01f, -0.4f, 3.1415927f, 0, 0, 5),
                      .preset = 310,
                      .texture0 = "ENV01",
                      .texture1 = "ENV01",
                      .material = copy == 0 ? Matte(1, 1, 1, 0.5f) : Matte(0.8f, 0.8f, 0.8f, 0.2f),
                      .cull = cull,
                      .additive = true});
  const struct {
    const char* grid;
    D3DXMATRIX place;
    bool additive;
  } room[] = {{"floor", Placement(0, 0, 0, 0, 0, 0, 1), true},
              {"floor", Placement(0, 100, 0, 0, 0, 0, 1), false},
              {"wall", Placement(0, 50, -100, quarter, 0, 0, 1), false},
              {"wall", Placement(0, 50, 100, -quarter, 0, 0, 1), false},
              {"wall", Placement(100, 50, 0, -quarter, quarter, 0, 1), false},
              {"wall", Placement(-100, 50, 0, -quarter, -quarter, 0, 1), false}};
  for (const auto& r : room)
    rows.push_back({.object = r.grid,
                    .world = r.place,
                    .preset = kGridDraw,
                    .texture0 = "CONCRETE01",
                    .texture1 = "none",
                    .material = GridGrey(),
                    .cull = D3DCULL_NONE,
                    .additive = r.additive,
                    .scroll = 0.0f});
  const std::vector<FrameDraw> draws = SceneDraws(scene, t);
  // The names in the rows mean nothing by themselves; this map ties each one to the object whose
  // draws it stands for.
  ExpectDraws(draws, rows,
              SceneObjects()
                  .Add("text", scene->logoText)
                  .Add("floor", scene->floorGrid)
                  .Add("wall", scene->wallGrid));
  ExpectFog(draws, 90);
  // At 3 seconds the angle is 1.2 and its sine 0.932, so the eye is at x = 6.52 and looks at x =
  // 12.52.
  const float a = t * 0.4f;
  ExpectCameraAt(draws, {7 * std::sin(a), 5, -10}, {7 * std::sin(a) + 6, 0, 0}, {0, 1, 0}, 1000);
}

// The letters are the word at font height 18, 0.4 deep from z = 0 back.
TEST_F(LogoTest, TextIsTheWordPointFourDeep) {
  // A reference mesh made with the same height and text. Equal extents and an equal vertex count
  // show that the scene's mesh holds the same letters.
  CShapeMesh word(device);
  ASSERT_EQ(word.CreateText(18, "KESTRIN"), D3D_OK);
  const auto [lo, hi] = Extent(scene->logoText->mesh);
  const auto [wordLo, wordHi] = Extent(word.mesh);
  // These are the mesh's own units; the scale of 5 used when drawing makes the letters 2 units
  // deep in the room.
  EXPECT_FLOAT_EQ(lo.z, -0.4f);
  EXPECT_FLOAT_EQ(hi.z, 0.0f);
  EXPECT_EQ(lo, wordLo);
  EXPECT_EQ(hi, wordHi);
  EXPECT_EQ(scene->logoText->mesh->GetNumVertices(), word.mesh->GetNumVertices());
  word.Release();
}

// The overlay: the fade quad over the whole screen, then the two letterbox bars.
TEST_F(LogoTest, OverlayDrawsItsTable) {
  ExpectFadeAndBarsOverlay(scene);
}

}  // namespace
