// The morph sphere, double torus, bending box and star finale scenes: what they build, where their
// cameras stand, what each frame draws in which order and with which key states, their target
// passes and fades, and that Release gives back what Create made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bend_box_scene.h"
#include "d3dx8_math.h"
#include "demo_shell.h"
#include "double_torus_scene.h"
#include "morph_sphere_scene.h"
#include "scene_draws.h"
#include "schedule.h"
#include "star_finale_scene.h"
#include "xfile_mesh.h"

namespace {

// The material of the faint wireframe copies as the call log prints it: diffuse and ambient are
// half grey with alpha 0.3. The morph sphere's shells and the bending box's wireframe are both
// checked against it.
const char* kShell = "0.5 0.5 0.5 0.3, 0.5 0.5 0.5 0.3, 0 0 0 0, 0 0 0 0, 1";

// The fixture for the four scenes. Its own Start and ExpectCamera hide the base versions of those
// names; the using-declaration brings Start back for the other scene types, and ExpectCamera calls
// the base one by its full name.
class ScenesDTest : public SceneTest {
 protected:
  using SceneTest::Start;
  // The morph sphere scene is entered with the double torus scene's Enter.
  void Start(CMorphSphereScene* scene) {
    scene->Create(device);
    ResetRenderStates();
    // A temporary object that is gone after this statement and was never created. What remains of
    // it is the device state its Enter sets.
    CDoubleTorusScene(640, 480).Enter(device);
  }
  // A failed read is recorded without ending the test, so callers still get a picture back,
  // possibly an empty one.
  Picture ReadTarget(IDirect3DTexture8* texture) {
    Picture picture;
    EXPECT_TRUE(
        D3D8ReadRenderTarget(device, texture, &picture.argb, &picture.width, &picture.height));
    return picture;
  }

  // The camera as SceneTest checks it; up stays up: the world's +y axis has no sideways part in
  // view space.
  void ExpectCamera(const D3DXVECTOR3& eye, const D3DXVECTOR3& at) {
    SceneTest::ExpectCamera(eye, at);
    D3DXMATRIX view;
    device->GetTransform(D3DTS_VIEW, &view);
    const D3DXVECTOR3 up(0, 1, 0);
    D3DXVECTOR3 upInView;
    // Transforms a direction and not a point, so the camera's position has no influence on the
    // result.
    D3DXVec3TransformNormal(&upInView, &up, &view);
    // No x part means that the camera is not rolled, and a positive y means that it is not upside
    // down. The eye and target checks alone would miss both.
    EXPECT_NEAR(upInView.x, 0.0f, 1e-4f);
    EXPECT_GT(upInView.y, 0.0f);
  }
};

}  // namespace

namespace {

// ---- Morph sphere --------------------------------------------------------------------------

TEST_F(ScenesDTest, MorphSphereCreatesItsObjectsAndReleasesThem) {
  auto* scene = new CMorphSphereScene(640, 480);
  Start(scene);
  ASSERT_NE(scene->wall, nullptr);
  ASSERT_NE(scene->sphere, nullptr);
  ASSERT_NE(scene->particles, nullptr);
  EXPECT_NE(scene->wall->texture, nullptr) << "METAL02";
  // A grid of n cells has n + 1 vertices along a side: 4 cells give 5 x 5 = 25.
  EXPECT_EQ(scene->wall->vertexCount, 25u) << "4 cells per side";
  EXPECT_FLOAT_EQ(scene->wall->scrollSpeed, -0.04f);
  EXPECT_FALSE(scene->wall->additive);
  CMorphMesh* sphere = scene->sphere;
  EXPECT_TRUE(sphere->target && sphere->key01 && sphere->key02 && sphere->key03);
  EXPECT_NE(sphere->texture0, nullptr);
  EXPECT_NE(sphere->texture1, nullptr);
  EXPECT_TRUE(sphere->additive);
  CParticleSystem* swarm = scene->particles;
  EXPECT_NE(swarm->texture, nullptr) << "PARTICLE01";
  EXPECT_NE(swarm->vertexBuffer, nullptr);
  EXPECT_EQ(swarm->maxParticles, 600u);
  EXPECT_EQ(swarm->emitCount, 2u);
  EXPECT_FLOAT_EQ(swarm->lifetime, 8.0f);
  EXPECT_FLOAT_EQ(swarm->spread, 60.5f);
  EXPECT_FLOAT_EQ(swarm->targetVelocity.z, -40.0f);
  EXPECT_FLOAT_EQ(swarm->acceleration.x, 1.0f);
  EXPECT_TRUE(swarm->relax);

  // One frame is rendered first, so that Release is tested on a scene in use and not on a freshly
  // built one.
  RenderFrame(scene, 1.0f);
  HeldReference wallTexture(scene->wall->texture);
  HeldReference spriteTexture(swarm->texture);
  HeldReference sphereTexture(sphere->texture1);
  // The vertex buffer is held too, because the swarm has to give back its geometry as well as its
  // texture.
  HeldReference sprites(swarm->vertexBuffer);
  scene->Release();
  EXPECT_EQ(wallTexture.Drop(), 0);
  EXPECT_EQ(spriteTexture.Drop(), 0);
  EXPECT_EQ(sphereTexture.Drop(), 0) << "the sphere goes through its destructor";
  EXPECT_EQ(sprites.Drop(), 0);
  EXPECT_EQ(scene->wall, nullptr);
  EXPECT_EQ(scene->sphere, nullptr);
  EXPECT_EQ(scene->particles, nullptr);
  EXPECT_EQ(scene->camera, nullptr);
  delete scene;
}

// The eye bobs on an ellipse about (0, 0, -180); the weight cos(0.9 t) picks the key shapes.
TEST_F(ScenesDTest, MorphSphereCameraAndMorphFollowTime) {
  auto* scene = new CMorphSphereScene(640, 480);
  Start(scene);
  CMorphMesh* sphere = scene->sphere;
  ASSERT_TRUE(sphere->target && sphere->key01 && sphere->key02 && sphere->key03);
  const float pi = 3.14159265f;
  struct Case {
    float time;
    CXFileMesh* key;
  };
  // Dividing by 0.9 places the times where 0.9 t is 0, pi/2 and pi, about 0, 1.745 and 3.491
  // seconds. There the blend is one pure key shape and can be compared vertex by vertex.
  const Case cases[] = {
      {0.0f, sphere->key01},             // weight 1
      {pi / 2 / 0.9f, sphere->key02},    // weight 0
      {pi / 0.9f, sphere->key03},        // weight -1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    scene->Update(device, c.time, 0.04f, 1);
    ExpectCamera({0, 10 * std::cos(1.5f * c.time), 30 * std::sin(1.5f * c.time) - 180}, {0, 0, 0});
    // Rendering comes before the vertices are read, so the comparison sees the shape that was
    // drawn in this frame.
    scene->Render(device);
    for (DWORD i : {0u, 33u, 150u}) {
      const D3DXVECTOR3 got = Position(sphere->target->deviceMesh, i);
      const D3DXVECTOR3 want = Position(c.key->sysMemMesh, i);
      EXPECT_NEAR(got.x, want.x, 1e-3f) << i;
      EXPECT_NEAR(got.y, want.y, 1e-3f) << i;
      EXPECT_NEAR(got.z, want.z, 1e-3f) << i;
    }
  }
  // Two positions written out as plain numbers, independent of the formula above. At t = pi/3 the
  // angle 1.5 t is pi/2, so the eye is level with the target and at its nearest, 30 - 180 = -150.
  scene->Update(device, 0.0f, 0.04f, 1);
  ExpectCamera({0, 10, -180}, {0, 0, 0});
  scene->Update(device, pi / 3, 0.04f, 1);
  ExpectCamera({0, 0, -150}, {0, 0, 0});
  scene->Release();
  delete scene;
}

// Wall, solid sphere, two wireframe shells, then the swarm under the identity world matrix. The
// second frame is recorded: the sphere is solid again although the shells left it in wireframe.
TEST_F(ScenesDTest, MorphSphereFrameDrawsWallSphereShellsAndSwarm) {
  auto* scene = new CMorphSphereScene(640, 480);
  Start(scene);
  const float t = 2.0f;
  // This frame leaves the wireframe fill of the last shell on the device, which is the state the
  // recorded frame has to cope with.
  RenderFrame(scene, t - 0.04f);
  const std::vector<std::string> log = RecordFrame(scene, t);
  EXPECT_EQ(Count(log, "Clear(0, NULL, 0x3, 0xff000000, 1, 0)"), 1u);
  // Two views of one log: the full list is needed for the swarm, which is not among the four mesh
  // draws.
  const std::vector<RecordedDraw> all = DrawCalls(log);
  const std::vector<RecordedDraw> draws = MeshDraws(log);
  ASSERT_EQ(draws.size(), 4u);

  const RecordedDraw& wall = draws[0];
  EXPECT_EQ(wall[kTexture0], Name(scene->wall->texture));
  EXPECT_EQ(wall[kBlend], "0");
  EXPECT_EQ(wall[kCull], "3");
  const std::vector<float> wallWorld = Numbers(wall[kWorld]);
  EXPECT_FLOAT_EQ(wallWorld[13], -70.0f);
  EXPECT_FLOAT_EQ(wallWorld[14], 160.0f);
  // Element 6 is the z part of the transformed y axis, the normal of a flat grid. The camera
  // stands at negative z, so -1 points at it.
  EXPECT_NEAR(wallWorld[6], -1.0f, 1e-5f) << "the grid's normal turns towards the camera";

  // The three tables run in parallel, one entry per sphere draw: the solid sphere first, then two
  // wireframe shells, each a little larger than the one before so that they stand clear of its
  // surface.
  const char* fills[] = {"3", "2", "2"};
  const float scales[] = {1.2f, 1.25f, 1.4f};
  const char* materials[] = {kWhite, kShell, kShell};
  for (size_t i = 1; i < 4; ++i) {
    SCOPED_TRACE(i);
    const RecordedDraw& sphere = draws[i];
    EXPECT_EQ(sphere[kFill], fills[i - 1]);
    EXPECT_NEAR(Scale(sphere, kWorld), scales[i - 1], 1e-5f);
    // With t = 2 the angle is 1 radian, so the solid sphere at scale 1.2 has -1.2 x 0.841 = -1.01
    // here. A turn the other way would give +1.01.
    EXPECT_NEAR(Numbers(sphere[kWorld])[2], -scales[i - 1] * std::sin(0.5f * t), 1e-4f)
        << "turned by 0.5 time about y";
    EXPECT_EQ(sphere["SetMaterial"], materials[i - 1]);
    EXPECT_EQ(sphere[kBlend], "1");
    EXPECT_EQ(sphere[kSrcBlend], "5") << "source alpha";
    EXPECT_EQ(sphere[kDestBlend], "2") << "one";
    EXPECT_EQ(sphere[kShade], "2");
    EXPECT_EQ(sphere[kCull], "3");
    EXPECT_EQ(sphere[kTexture0], Name(scene->sphere->texture0));
    EXPECT_EQ(sphere[kTexture1], Name(scene->sphere->texture1));
    EXPECT_EQ(sphere[kStage1Op], "4") << "preset 300: texture 1 modulates texture 0";
  }

  // The swarm follows the last sphere shell, before the overlay's quads.
  auto swarm = std::find_if(all.begin(), all.end(), [](const RecordedDraw& d) {
    // Primitive type 1 is a point list, which sets the swarm apart from the triangles of the
    // meshes and the overlay.
    return d.call.rfind("DrawPrimitive(1,", 0) == 0;
  });
  ASSERT_NE(swarm, all.end());
  EXPECT_GT(swarm - all.begin(),
            std::find_if(all.begin(), all.end(),
                         [&](const RecordedDraw& d) { return d.call == draws[3].call; }) -
                all.begin());
  // Particle positions are already in world space, so a matrix left over from the last shell would
  // turn and scale the swarm along with the sphere.
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  const std::vector<float> swarmWorld = Numbers((*swarm)[kWorld]);
  for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(swarmWorld[k], identity.m[k / 4][k % 4]) << k;
  EXPECT_EQ((*swarm)[kSrcBlend], "5") << "left by the additive sphere";
  EXPECT_EQ((*swarm)[kDestBlend], "2");
  // Two frames have been rendered, and each takes 5 off the initial 255.
  EXPECT_EQ(scene->fadeAlpha, 245);
  scene->Release();
  delete scene;
}

TEST_F(ScenesDTest, MorphSphereSwarmStartsWithTwoParticlesAndBuildsUp) {
  auto* scene = new CMorphSphereScene(640, 480);
  Start(scene);
  const std::vector<std::string> first = RecordFrame(scene, 100.0f);
  EXPECT_EQ(scene->particles->liveCount, 2u);
  ASSERT_NE(scene->particles->liveList, nullptr);
  const D3DXVECTOR3 born = scene->particles->liveList->position;
  // A particle born at the centre with speed up to 60.5 moves at most 60.5 x 0.04 = 2.42 in one
  // step; the extra 0.1 is a margin.
  EXPECT_LT(D3DXVec3Length(&born), 60.5f * 0.04f + 0.1f) << "one step from the centre";
  bool drewTwo = false;
  // The last argument of DrawPrimitive is the primitive count, and for points that is the number
  // of particles, so the line must end in ", 2)".
  for (const std::string& line : first) drewTwo |= line.rfind("DrawPrimitive(1,", 0) == 0 &&
                                                   line.substr(line.size() - 4) == ", 2)";
  EXPECT_TRUE(drewTwo);
  // 25 updates a second, two births each, eight seconds of life: about 400 alive, under 600.
  for (int frame = 1; frame < 300; ++frame) {
    // Updates are enough here, since the particles live and die in Update. Together with the first
    // frame this makes 300 steps or 12 seconds, longer than the 8 seconds of life, so births and
    // deaths have come into balance.
    scene->Update(device, 100.0f + 0.04f * frame, 0.04f, 1);
  }
  // The exact balance is 200 steps of life times 2 births = 400. The limits allow for rounding in
  // the ages: two steps' births fewer or one step's more.
  EXPECT_GE(scene->particles->liveCount, 396u);
  EXPECT_LE(scene->particles->liveCount, 402u);
  // The swarm drifts towards the viewer.
  float meanZ = 0.0f;
  // The live particles form a linked list that ends in null; its length is what liveCount reports.
  for (Particle* p = scene->particles->liveList; p; p = p->next) meanZ += p->position.z;
  EXPECT_LT(meanZ / static_cast<float>(scene->particles->liveCount), -50.0f);
  scene->Release();
  delete scene;
}

TEST_F(ScenesDTest, MorphSphereShowsTheSphereOverTheWallAfterTheFade) {
  auto* scene = new CMorphSphereScene(640, 480);
  Start(scene);
  const Picture first = RenderFrame(scene, 5.0f);
  EXPECT_EQ(scene->fadeAlpha, 250);
  // Black at alpha 250 leaves 5/255 of the scene, so even a white pixel comes out at about 5,
  // under the limit of 8.
  EXPECT_LE(first.Rgb(320, 240) & 0xff, 8u) << "fading in from black";
  Picture picture;
  // With the first frame this makes 51, one more than the 50 steps of 5 that take the fade from
  // 255 to 5, so the last picture is drawn at its resting value.
  for (int frame = 1; frame <= 50; ++frame) picture = RenderFrame(scene, 5.0f + 0.04f * frame);
  EXPECT_EQ(scene->fadeAlpha, 5);
  EXPECT_GT(Differing(picture, 0x000000, 200, 150, 440, 330), 500) << "the sphere";
  // A strip along the left edge, which the sphere in the middle does not reach, so what is lit
  // there belongs to the wall.
  EXPECT_GT(Differing(picture, 0x000000, 0, 60, 40, 420), 50) << "the wall beside it";
  for (int y : {0, 39, 441, 479}) EXPECT_TRUE(picture.RowIs(y, 0x000000)) << "letterbox " << y;
  scene->Release();
  delete scene;
}

}  // namespace

namespace {

// ---- Double torus --------------------------------------------------------------------------

TEST_F(ScenesDTest, DoubleTorusCreatesItsObjectsAndReleasesThem) {
  auto* scene = new CDoubleTorusScene(640, 480);
  Start(scene);
  ASSERT_NE(scene->wall, nullptr);
  ASSERT_NE(scene->textPlane, nullptr);
  ASSERT_NE(scene->doubleTorus, nullptr);
  EXPECT_NE(scene->wall->texture, nullptr) << "METAL02";
  // 9 vertices along each side, 9 x 9 = 81; the text plane below follows the same rule with 16 x
  // 16 = 256.
  EXPECT_EQ(scene->wall->vertexCount, 81u) << "8 cells per side";
  EXPECT_FLOAT_EQ(scene->wall->scrollSpeed, -0.04f);
  EXPECT_FALSE(scene->wall->additive);
  EXPECT_NE(scene->textPlane->texture, nullptr) << "\"text1\" finds TEXT1";
  EXPECT_EQ(scene->textPlane->vertexCount, 256u) << "15 cells per side";
  // An ARGB colour: alpha 0x33 is 51/255 = 0.2 and the grey 0x4d is 77/255, about 0.3, so the
  // added text stays faint.
  EXPECT_EQ(scene->textPlane->vertexColour, 0x334d4d4du);
  EXPECT_FLOAT_EQ(scene->textPlane->scrollSpeed, 0.1f);
  EXPECT_TRUE(scene->textPlane->additive);
  EXPECT_NE(scene->doubleTorus->mesh, nullptr) << "\"2Torus\" finds 2TORUS";
  EXPECT_GT(scene->doubleTorus->faceCount, 0u);
  EXPECT_NE(scene->doubleTorus->texture0, nullptr);
  EXPECT_NE(scene->doubleTorus->texture1, nullptr);

  RenderFrame(scene, 1.0f);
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
TEST_F(ScenesDTest, DoubleTorusEnterSetsLightAndFogOnly) {
  // The scene is created but not started through the fixture, because the fixture's Start would
  // already have entered it.
  auto* scene = new CDoubleTorusScene(640, 480);
  scene->Create(device);
  std::vector<std::string> logs[2];
  // Enters twice from the same reset state and compares the logs. A difference would mean that
  // Enter depends on something its first run left behind.
  for (std::vector<std::string>& log : logs) {
    ResetRenderStates();
    // Recording starts after the reset, so the log holds the calls of Enter alone.
    D3D8SetCallRecording(device, true);
    scene->Enter(device);
    log = D3D8TakeCallLog(device);
    D3D8SetCallRecording(device, false);
  }
  EXPECT_EQ(logs[0], logs[1]);
  const std::vector<std::string>& log = logs[0];
  // Asks for exactly one occurrence of each line, so a state that is missing and one that is set
  // twice both fail.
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
  // Fade and clock keep their initial values. This matters because the morph sphere scene borrows
  // this Enter from an object that is never drawn.
  EXPECT_EQ(scene->fadeAlpha, 255);
  EXPECT_EQ(scene->time, 0.0f);
  scene->Release();
  delete scene;
}

// x and y share one cosine, (130 cos t, 90 cos t), so the eye runs to and fro on a straight line
// through (0, 0) at z = -230. At t = 2.5 the cosine is -0.801 and the eye is near (-104, -72).
TEST_F(ScenesDTest, DoubleTorusCameraSwingsOnALine) {
  auto* scene = new CDoubleTorusScene(640, 480);
  Start(scene);
  const float pi = 3.14159265f;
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
TEST_F(ScenesDTest, DoubleTorusFrameDrawsWallTorusAndTextPlane) {
  auto* scene = new CDoubleTorusScene(640, 480);
  Start(scene);
  const std::vector<std::string> log = RecordFrame(scene, 1.5f);
  EXPECT_EQ(Count(log, "Clear(0, NULL, 0x3, 0xff000000, 1, 0)"), 1u);
  const std::vector<RecordedDraw> draws = MeshDraws(log);
  ASSERT_EQ(draws.size(), 3u);

  const RecordedDraw& wall = draws[0];
  EXPECT_EQ(wall[kTexture0], Name(scene->wall->texture));
  EXPECT_EQ(wall[kBlend], "0");
  EXPECT_EQ(wall[kCull], "3");
  const std::vector<float> wallWorld = Numbers(wall[kWorld]);
  EXPECT_FLOAT_EQ(wallWorld[13], -70.0f);
  EXPECT_FLOAT_EQ(wallWorld[14], 65.0f);
  // Element 1 is the y part of the transformed x axis: -1 means that the grid's x side runs
  // straight down.
  EXPECT_NEAR(wallWorld[1], -1.0f, 1e-5f) << "its u direction runs vertically";
  EXPECT_NEAR(std::fabs(wallWorld[6]), 1.0f, 1e-5f) << "upright, facing along z";

  const RecordedDraw& torus = draws[1];
  // 1 is D3DVBF_1WEIGHTS: a vertex carries one weight and is blended between the WORLD and WORLD1
  // matrices. The second one is what bends the mesh.
  EXPECT_EQ(torus[kVertexBlend], "1");
  EXPECT_EQ(torus["SetMaterial"], kWhite);
  EXPECT_EQ(torus[kTexture0], Name(scene->doubleTorus->texture0));
  EXPECT_EQ(torus[kTexture1], Name(scene->doubleTorus->texture1));
  EXPECT_EQ(torus[kStage1Op], "4") << "preset 300";
  EXPECT_EQ(torus[kBlend], "0");
  EXPECT_EQ(torus[kCull], "3");
  EXPECT_EQ(torus[kShade], "2");
  D3DXMATRIX bend;
  // Copies the matrix bytes into a D3DXMATRIX so that they can be indexed by row and column and
  // compared with the 16 logged numbers.
  std::memcpy(&bend, &scene->doubleTorus->blend1, sizeof bend);
  const std::vector<float> bendWorld = Numbers(torus[kWorld1]);
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(bendWorld[k], bend.m[k / 4][k % 4], 1e-5f) << k;

  const RecordedDraw& text = draws[2];
  // Blending has to be off again after the torus; the plane is an ordinary mesh placed by the
  // WORLD matrix alone.
  EXPECT_EQ(text[kVertexBlend], "0");
  EXPECT_EQ(text[kTexture0], Name(scene->textPlane->texture));
  // 1 is D3DCULL_NONE, so a plane with a single layer of triangles is drawn whichever way it
  // faces.
  EXPECT_EQ(text[kCull], "1") << "seen from both sides";
  EXPECT_EQ(text[kBlend], "1");
  EXPECT_EQ(text[kDestBlend], "2");
  const std::vector<float> textWorld = Numbers(text[kWorld]);
  EXPECT_NEAR(textWorld[0], 1.0f, 1e-5f) << "text runs along x";
  // fabs accepts either facing, which makes no difference to a plane drawn without culling.
  EXPECT_NEAR(std::fabs(textWorld[6]), 1.0f, 1e-5f) << "upright in the plane z = 0";
  EXPECT_FLOAT_EQ(textWorld[13], -70.0f);
  EXPECT_FLOAT_EQ(textWorld[14], 0.0f);
  scene->Release();
  delete scene;
}

TEST_F(ScenesDTest, DoubleTorusShowsTorusWallAndTextAfterTheFade) {
  auto* scene = new CDoubleTorusScene(640, 480);
  Start(scene);
  Picture picture = RenderFrame(scene, 3.0f);
  EXPECT_EQ(scene->fadeAlpha, 250);
  // Time goes on during the fade, so the last picture is taken at t = 5, after 51 frames.
  for (int frame = 1; frame <= 50; ++frame) picture = RenderFrame(scene, 3.0f + 0.04f * frame);
  EXPECT_EQ(scene->fadeAlpha, 5);
  EXPECT_GT(Differing(picture, 0x000000, 0, 60, 640, 420), 3000) << "wall and text fill the view";
  for (int y : {0, 39, 441, 479}) EXPECT_TRUE(picture.RowIs(y, 0x000000)) << "letterbox " << y;
  scene->Release();
  delete scene;
}

}  // namespace

namespace {

// ---- Bending box ---------------------------------------------------------------------------

TEST_F(ScenesDTest, BendBoxReleasesTheTargetOnceAndTheBoxTexturesItLoaded) {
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
  // The four objects are viewed as RenderSettings, the type through which their textures are
  // reached. The list type is spelled out so that pointers to different classes convert to it.
  for (RenderSettings* object : std::initializer_list<RenderSettings*>{
           scene->torus, scene->box, scene->wireBox, scene->sky}) {
    EXPECT_NE(object->texture0, nullptr);
    EXPECT_NE(object->texture1, nullptr);
  }
  EXPECT_EQ(scene->torus->shadeMode, D3DSHADE_FLAT);
  EXPECT_FLOAT_EQ(scene->torus->scrollSpeed, 0.05f);
  // The box shows the render target in place of its first texture, so freeing is left to the
  // scene; the wireframe copy keeps its loaded textures and frees them itself.
  EXPECT_FALSE(scene->box->ownsTextures);
  EXPECT_TRUE(scene->wireBox->ownsTextures);
  ASSERT_NE(scene->targetTexture, nullptr);
  ASSERT_NE(scene->renderToSurface, nullptr);
  EXPECT_EQ(scene->targetSize[0], 256);
  // The loaded textures are held before the first frame, while the box still points at them;
  // afterwards texture0 is the target.
  HeldReference boxTexture0(scene->box->texture0);
  HeldReference boxTexture1(scene->box->texture1);

  RenderFrame(scene, 3.0f);
  EXPECT_EQ(scene->box->texture0, scene->targetTexture);
  HeldReference target(scene->targetTexture);
  HeldReference surface(scene->targetSurface);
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

TEST_F(ScenesDTest, BendBoxEnterUsesTheFarLightAndNoFog) {
  auto* scene = new CBendBoxScene(640, 480, 256);
  scene->Create(device);
  ResetRenderStates();
  // Fog is switched on beforehand, so the check below passes only if Enter turns it off itself.
  SetupSceneFog(device, 140.0f);  // whatever the previous scene left
  scene->Enter(device);
  D3DLIGHT8 light{};
  ASSERT_EQ(device->GetLight(0, &light), D3D_OK);
  EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_FLOAT_EQ(light.Range, 5000.0f);
  // Starts as TRUE, so a query that fails to write the value cannot pass for fog switched off.
  DWORD fog = TRUE;
  device->GetRenderState(D3DRS_FOGENABLE, &fog);
  EXPECT_EQ(fog, static_cast<DWORD>(FALSE));
  scene->Release();
  delete scene;
}

// Torus into the target on dark grey; then the sky from inside, the box with this frame's target
// picture, and the added wireframe copy bending with it.
TEST_F(ScenesDTest, BendBoxFrameDrawsTorusIntoTargetThenSkyBoxAndWireframe) {
  auto* scene = new CBendBoxScene(640, 480, 256);
  Start(scene);
  const float t = 2.0f;
  // At t = 2 the angle 0.4 t is 0.8 with cosine 0.697, so the eye is near (0, 27.9, -96.1). The
  // update at time 0 then gives the plain numbers (0, 40, -90).
  scene->Update(device, t, 0.04f, 1);
  ExpectCamera({0, 40 * std::cos(0.8f), std::cos(0.8f) * 20 - 110}, {0, 20, 0});
  scene->Update(device, 0.0f, 0.04f, 1);
  ExpectCamera({0, 40, -90}, {0, 20, 0});
  const std::vector<std::string> log = RecordFrame(scene, t);
  const std::vector<RecordedDraw> draws = MeshDraws(log);
  ASSERT_EQ(draws.size(), 4u);
  const std::string targetSurface = Name(scene->targetSurface);
  // Each pass clears its own surface once: dark grey for the target, black for the back buffer.
  // Flags 0x3 clear colour and depth together.
  EXPECT_EQ(Count(log, "Clear(0, NULL, 0x3, 0xff4c4c4c, 1, 0)"), 1u);
  EXPECT_EQ(Count(log, "Clear(0, NULL, 0x3, 0xff000000, 1, 0)"), 1u);

  const RecordedDraw& torus = draws[0];
  EXPECT_EQ(torus["SetRenderTarget"].rfind(targetSurface, 0), 0u);
  EXPECT_EQ(torus[kTexture0], Name(scene->torus->texture0));
  EXPECT_EQ(torus[kShade], "1");
  EXPECT_EQ(torus[kBlend], "0");
  EXPECT_EQ(torus[kStage1Op], "4") << "preset 200: modulate";
  EXPECT_EQ(torus["SetMaterial"], kWhite);
  EXPECT_NEAR(Scale(torus, kWorld), 0.5f, 1e-5f);
  // The torus turns by 2/3 t, which is 1.333 at t = 2, so this element is -0.5 x 0.972 = -0.486.
  EXPECT_NEAR(Numbers(torus[kWorld])[2], -0.5f * std::sin(0.6666667f * t), 1e-5f);

  const RecordedDraw& sky = draws[1];
  EXPECT_NE(sky["SetRenderTarget"].rfind(targetSurface, 0), 0u);
  EXPECT_EQ(sky[kTexture1], Name(scene->sky->texture1));
  // The camera is inside the sphere, where the triangles appear with opposite winding, so the cull
  // mode is the reverse of the usual 3.
  EXPECT_EQ(sky[kCull], "2") << "the inside of the sphere";
  EXPECT_EQ(sky[kBlend], "0") << "opaque here";
  EXPECT_EQ(sky[kFill], "3");
  EXPECT_EQ(sky[kStage1Op], "6") << "preset 320: four-fold modulation";
  EXPECT_NEAR(Scale(sky, kWorld), 4.0f, 1e-4f);
  EXPECT_NEAR(Numbers(sky[kWorld])[2], -4.0f * std::sin(0.25f * t), 1e-4f);

  const RecordedDraw& box = draws[2];
  EXPECT_EQ(box[kVertexBlend], "1");
  // The target is filled before this draw in the same frame, so the picture on the box is not a
  // frame late.
  EXPECT_EQ(box[kTexture0], Name(scene->targetTexture)) << "this frame's torus picture";
  EXPECT_EQ(box[kTexture1], Name(scene->box->texture1));
  EXPECT_EQ(box[kStage1Op], "5") << "preset 210: two-fold modulation";
  EXPECT_EQ(box[kBlend], "0");
  // The wireframe fill comes after this draw and would otherwise carry over into the box of the
  // next frame.
  EXPECT_EQ(box[kFill], "3");
  EXPECT_EQ(box["SetMaterial"], kWhite);

  const RecordedDraw& wire = draws[3];
  EXPECT_EQ(wire[kVertexBlend], "1");
  EXPECT_EQ(wire[kFill], "2");
  EXPECT_EQ(wire[kBlend], "1");
  EXPECT_EQ(wire[kDestBlend], "2");
  EXPECT_EQ(wire[kStage1Op], "4");
  EXPECT_EQ(wire[kTexture0], Name(scene->wireBox->texture0));
  EXPECT_EQ(wire["SetMaterial"], kShell);
  // With vertex blending a position depends on both matrices, so both must agree for the wireframe
  // to stay on the bent box.
  EXPECT_EQ(wire[kWorld1], box[kWorld1]) << "both boxes bend alike";
  EXPECT_EQ(wire[kWorld], box[kWorld]);
  D3DXMATRIX bend;
  // blend1 still holds the bend of the recorded frame, since no update has run since; one element
  // is enough to tell it from a stale matrix.
  std::memcpy(&bend, &scene->box->blend1, sizeof bend);
  EXPECT_NEAR(Numbers(box[kWorld1])[0], bend._11, 1e-5f) << "this update's bend";
  scene->Release();
  delete scene;
}

TEST_F(ScenesDTest, BendBoxTargetShowsTheTorusAndTheBoxCarriesIt) {
  auto* scene = new CBendBoxScene(640, 480, 256);
  Start(scene);
  Picture picture = RenderFrame(scene, 4.0f);
  EXPECT_EQ(scene->fadeAlpha, 250);
  const Picture target = ReadTarget(scene->targetTexture);
  ASSERT_EQ(target.width, 256u);
  // A corner pixel is away from the torus in the middle and must show the clear colour.
  EXPECT_EQ(target.Rgb(2, 2), 0x4c4c4cu);
  EXPECT_GT(Differing(target, 0x4c4c4c, 0, 0, 256, 256), 100) << "the torus is in the target";
  for (int frame = 1; frame <= 50; ++frame) picture = RenderFrame(scene, 4.0f + 0.04f * frame);
  EXPECT_EQ(scene->fadeAlpha, 5);
  // A square of 160 x 160 pixels round the screen centre, 25600 in all. Over 400 coloured ones ask
  // for something drawn there, not for a given shape.
  EXPECT_GT(Differing(picture, 0x000000, 240, 160, 400, 320), 400) << "the box at the centre";
  for (int y : {0, 39, 441, 479}) EXPECT_TRUE(picture.RowIs(y, 0x000000)) << "letterbox " << y;
  scene->Release();
  delete scene;
}

// ---- Star finale ---------------------------------------------------------------------------

TEST_F(ScenesDTest, StarFinaleCreatesItsObjectsAndReleasesThem) {
  // Uses another screen and target size than the other tests, so positions worked out from the
  // size can be told from fixed ones.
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
  // A third of the screen with the fraction cut off: 1024 / 3 = 341 and 768 / 3 = 256.
  EXPECT_EQ(scene->targetQuad->width, 341);
  EXPECT_EQ(scene->targetQuad->height, 256);
  EXPECT_TRUE(scene->targetQuad->textureBorrowed);
  ASSERT_NE(scene->text->quad, nullptr);
  EXPECT_NE(scene->text->quad->texture, nullptr) << "\"text5\" finds TEXT5";
  // Offset from the screen centre: x is 422 and y is 364 for this size.
  EXPECT_FLOAT_EQ(scene->text->x, 512.0f - 90.0f);
  EXPECT_FLOAT_EQ(scene->text->y, 384.0f - 20.0f);
  EXPECT_FLOAT_EQ(scene->text->holdSeconds, 20.0f);
  ASSERT_NE(scene->targetTexture, nullptr);

  RenderFrame(scene, 1.0f);
  // The quad shows the scene's target without owning it. Release must therefore leave the
  // texture's single release to the scene.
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

TEST_F(ScenesDTest, StarFinaleEnterRestartsTheFadeUnderAWhitePointLight) {
  auto* scene = new CStarFinaleScene(640, 480, 256);
  scene->Create(device);
  // A value from the middle of a fade, so that finding 255 after Enter proves a restart and not
  // merely an untouched initial value.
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
TEST_F(ScenesDTest, StarFinaleFrameDrawsCopyIntoTargetThenStarAndOverlay) {
  auto* scene = new CStarFinaleScene(640, 480, 256);
  Start(scene);
  const float t = 2.0f;
  scene->Update(device, t, 0.04f, 1);
  // At t = 2 the cosine of 1 is 0.540, so x is about -81; at t = 0 it is the full -150.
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
  // 2 is D3DTOP_SELECTARG1, so lighting does not reach stage 0 and the red of the material has to
  // come in through a later stage.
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
  // Walks through the draws in order and collects what follows the star. The star is known by its
  // call text together with its texture, because the copy in the target pass may use the same call
  // but has another texture.
  bool afterStar = false;
  for (RecordedDraw& draw : DrawCalls(log)) {
    if (draw.call == star.call && draw[kTexture0] == star[kTexture0]) afterStar = true;
    else if (afterStar) quads.push_back(std::move(draw));
  }
  // Asks for the two copies, the sprite and the fade as a minimum; only the first three are looked
  // at below.
  ASSERT_GE(quads.size(), 4u);
  const std::string target = Name(scene->targetTexture);
  const float phase = 0.8333333f * t;
  // The copies slide between 0 and 2 x 213 = 426, so a quad 213 wide stays on the 640 screen. At t
  // = 2 the phase is 1.667, which gives x = 192 for the upper copy and 425 for the lower; the cast
  // cuts off the fraction.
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
    // 106 and 80 are half of the quad's 213 x 160. The upper copy at (192, 50) has its centre at
    // (-22, 110) and the lower one at (425, 270) at (211, -110).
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
TEST_F(ScenesDTest, StarFinaleQuadsShowTheTargetAndTheFadeFromWhiteEndsAtZero) {
  auto* scene = new CStarFinaleScene(640, 480, 256);
  Start(scene);
  // Makes the phase pi: the upper copy covers x 0 to 212 and y 50 to 209, the lower one x 213 to
  // 425 and y 270 to 429. The pixel checks below are placed against these edges.
  const float t = 3.14159265f / 0.8333333f;
  Picture picture = RenderFrame(scene, t);
  EXPECT_EQ(scene->fadeAlpha, 250);
  EXPECT_GE(picture.Rgb(20, 60) & 0xff, 0xf0u) << "white veil over the quad";
  // Frames 2 to 52 at a fixed time, so the quads stand still. The fade needs 255 / 5 = 51 steps to
  // reach 0, and the 52nd frame shows that it does not go below.
  for (int frame = 2; frame <= 52; ++frame) picture = RenderFrame(scene, t);
  EXPECT_EQ(scene->fadeAlpha, 0);
  EXPECT_EQ(scene->text->alpha, 52) << "one step a frame up to its hold";

  const Picture target = ReadTarget(scene->targetTexture);
  EXPECT_EQ(target.Rgb(2, 2), 0x333333u);
  EXPECT_GT(Differing(target, 0x333333, 0, 0, 256, 256), 50) << "the copy of the star";

  // Dark grey at 180/255 over white, in both quads; white beside them.
  const uint32_t grey = picture.Rgb(4, 54);
  // 51 x 180/255 = 36 from the grey target plus 75 from the white behind it makes 111; 3 either
  // way allows for rounding.
  EXPECT_NEAR(static_cast<int>(grey & 0xff), 0x33 * 180 / 255 + 255 * 75 / 255, 3);
  // Equal greys show that both quads have the same picture and the same opacity. The points lie
  // near the quads' edges, where the target shows its background and not the star.
  EXPECT_EQ(picture.Rgb(215, 400), grey) << "lower copy, left part";
  EXPECT_EQ(picture.Rgb(420, 425), grey) << "lower copy, right part";
  EXPECT_EQ(picture.Rgb(208, 205), grey) << "upper copy, far corner";
  // Four pixels past the last column of the upper copy, so a quad that is too wide or shifted to
  // the right would colour it.
  EXPECT_EQ(picture.Rgb(216, 60), 0xffffffu) << "right of the upper copy";
  EXPECT_EQ(picture.Rgb(20, 400), 0xffffffu) << "left of the lower copy";
  EXPECT_EQ(picture.Rgb(630, 60), 0xffffffu);
  for (int y : {0, 39, 441, 479}) EXPECT_TRUE(picture.RowIs(y, 0x000000)) << "letterbox " << y;
  scene->Release();
  delete scene;
}

}  // namespace
