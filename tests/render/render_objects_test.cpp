// Drawable objects on the real device, checked through the device's call log and buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "blend_mesh.h"
#include "d3d8_record.h"
#include "d3d8_testing.h"
#include "d3dx8_shapes.h"
#include "d3dx8_texture.h"
#include "draw_table.h"
#include "gdi_font.h"
#include "mesh_geometry.h"
#include "grid_plane.h"
#include "mesh_object.h"
#include "morph_mesh.h"
#include "particle_system.h"
#include "quad_vertex.h"
#include "render_settings.h"
#include "screen_quad.h"
#include "shape_mesh.h"
#include "xfile_mesh.h"

namespace {

using Log = std::vector<std::string>;

// Gives each test a fresh 64 x 64 device with call recording on. A test usually calls Take() once
// to drop the calls made by its setup, acts, then calls Take() again to see just the calls of that
// action.
class RenderObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    device = D3D8CreateTestDevice(64, 64);
    ASSERT_NE(device, nullptr) << "no OpenGL 3.3 device";
    D3D8SetCallRecording(device, true);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when there may be no device to
    // release.
    if (device) device->Release();
  }
  // Hands over the calls logged so far and empties the log; tests that compare whole logs in a
  // loop depend on that.
  Log Take() { return D3D8TakeCallLog(device); }

  IDirect3DDevice8* device = nullptr;
};

std::string Stage(int stage, const char* state, DWORD value) {
  return "SetTextureStageState(" + std::to_string(stage) + ", " + state + ", " +
         std::to_string(value) + ")";
}

// Turns a camera-space normal into texture coordinates: u = 0.5 + 0.5 nx and v = 0.5 - 0.5 ny, so
// -1..1 becomes 0..1. A normal pointing straight up, (0, 1, 0), lands at (0.5, 0), the middle of
// the picture's top edge.
const std::string kSphereMatrix = "[0.5 0 0 0 0 -0.5 0 0 0 0 1 0 0.5 0.5 0 1]";

// Stage 0 passes on its texture alone, without the diffuse colour, and stage 1 joins its own
// texture to that result with `op`. The argument order matters for D3DTOP_SUBTRACT: it gives
// texture 1 minus texture 0.
Log TwoTextureTail(DWORD op) {
  return {Stage(0, "D3DTSS_COLOROP", D3DTOP_SELECTARG1), Stage(0, "D3DTSS_COLORARG1", D3DTA_TEXTURE),
          Stage(1, "D3DTSS_COLOROP", op),                Stage(1, "D3DTSS_COLORARG1", D3DTA_TEXTURE),
          Stage(1, "D3DTSS_COLORARG2", D3DTA_CURRENT),   Stage(1, "D3DTSS_ALPHAOP", D3DTOP_DISABLE)};
}

// The first log is taken by value, so the shared prefixes below stay unchanged when a tail is
// appended to them.
Log Concat(Log a, const Log& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Whole logs are compared, so an extra, missing or reordered call fails just as a wrong value
// does.
TEST_F(RenderObjects, PresetCodesSetTheirStageStatesInOrder) {
  // The expected result for codes without a preset of their own, among them negative ones and
  // numbers between presets: both textures are unbound and no stage state is touched.
  const Log none = {"SetTexture(0, NULL)", "SetTexture(1, NULL)"};
  const std::string coord1 = Stage(1, "D3DTSS_TEXCOORDINDEX", 0);
  const Log sphere0 = {coord1, "SetTransform(D3DTS_TEXTURE0, " + kSphereMatrix + ")",
                       Stage(0, "D3DTSS_TEXTURETRANSFORMFLAGS", 2),
                       Stage(0, "D3DTSS_TEXCOORDINDEX", D3DTSS_TCI_CAMERASPACENORMAL)};
  // The order counts here: stage 1 is first pointed at coordinate set 0, and the last call then
  // replaces that with the camera-space normal. Swapped, the sphere mapping of stage 1 would be
  // lost.
  const Log sphere1 = {coord1, "SetTransform(D3DTS_TEXTURE1, " + kSphereMatrix + ")",
                       Stage(1, "D3DTSS_TEXTURETRANSFORMFLAGS", 2),
                       Stage(1, "D3DTSS_TEXCOORDINDEX", D3DTSS_TCI_CAMERASPACENORMAL)};
  // With both stages mapped, the two matrices are set before any of the flags, unlike two
  // single-stage sequences put end to end.
  const Log sphereBoth = {coord1,
                          "SetTransform(D3DTS_TEXTURE0, " + kSphereMatrix + ")",
                          "SetTransform(D3DTS_TEXTURE1, " + kSphereMatrix + ")",
                          Stage(0, "D3DTSS_TEXTURETRANSFORMFLAGS", 2),
                          Stage(0, "D3DTSS_TEXCOORDINDEX", D3DTSS_TCI_CAMERASPACENORMAL),
                          Stage(1, "D3DTSS_TEXTURETRANSFORMFLAGS", 2),
                          Stage(1, "D3DTSS_TEXCOORDINDEX", D3DTSS_TCI_CAMERASPACENORMAL)};
  const Log texture = {coord1,
                       Stage(0, "D3DTSS_COLOROP", D3DTOP_MODULATE),
                       Stage(0, "D3DTSS_COLORARG1", D3DTA_TEXTURE),
                       Stage(0, "D3DTSS_COLORARG2", D3DTA_DIFFUSE),
                       Stage(1, "D3DTSS_COLOROP", D3DTOP_DISABLE),
                       Stage(1, "D3DTSS_ALPHAOP", D3DTOP_DISABLE)};
  // The listed codes cover four ways of finding coordinates: plain (20, 30, 80, 90), sphere
  // mapping on stage 0 (150, 160), on stage 1 (210) and on both (300, 320, 340). Within a group
  // the colour operation is what differs, save that 20 uses a single texture lit by the diffuse
  // colour.
  const struct {
    INT code;
    Log expected;
  } cases[] = {
      {10, none},
      {0, none},
      {15, none},
      {170, none},
      {199, none},
      {365, none},
      {-30, none},
      {20, texture},
      {30, Concat({coord1}, TwoTextureTail(D3DTOP_MODULATE))},
      {80, Concat({coord1}, TwoTextureTail(D3DTOP_ADDSMOOTH))},
      {90, Concat({coord1}, TwoTextureTail(D3DTOP_SUBTRACT))},
      {150, Concat(sphere0, TwoTextureTail(D3DTOP_ADDSMOOTH))},
      {160, Concat(sphere0, TwoTextureTail(D3DTOP_SUBTRACT))},
      {210, Concat(sphere1, TwoTextureTail(D3DTOP_MODULATE2X))},
      {300, Concat(sphereBoth, TwoTextureTail(D3DTOP_MODULATE))},
      {320, Concat(sphereBoth, TwoTextureTail(D3DTOP_MODULATE4X))},
      {340, Concat(sphereBoth, TwoTextureTail(D3DTOP_ADDSIGNED))},
  };
  for (const auto& c : cases) {
    SetTextureStagePreset(device, c.code);
    EXPECT_EQ(Take(), c.expected) << "preset " << c.code;
  }
}

TEST_F(RenderObjects, ScrollAndResetTouchOnlyTheirStages) {
  SetTextureScroll(device, 1.5f, 1);
  ResetTextureStages(device);
  // The offset sits in the third row because a two-component coordinate enters the texture matrix
  // as (u, v, 1), so u grows by 1.5. The reset then sends both stages back to coordinate set 0,
  // stage 1 included.
  EXPECT_EQ(Take(), (Log{"SetTransform(D3DTS_TEXTURE1, [1 0 0 0 0 1 0 0 1.5 0 1 0 0 0 0 1])",
                         Stage(1, "D3DTSS_TEXTURETRANSFORMFLAGS", 2),
                         Stage(0, "D3DTSS_TEXTURETRANSFORMFLAGS", 0),
                         Stage(0, "D3DTSS_TEXCOORDINDEX", 0),
                         Stage(1, "D3DTSS_TEXTURETRANSFORMFLAGS", 0),
                         Stage(1, "D3DTSS_TEXCOORDINDEX", 0)}));
}

TEST_F(RenderObjects, PlacementTurnsMovesThenScales) {
  // The first case fixes the order of moving and scaling: (1, 2, 3) with scale 4 lands at (4, 8,
  // 12), so the scale also stretches the move. The second turns a quarter about y, which takes +x
  // to -z in a left-handed system.
  const struct {
    float args[7];
    D3DXVECTOR3 origin;  // where the object's origin lands
    D3DXVECTOR3 xAxis;   // where (1, 0, 0) of the object points, minus the origin
  } cases[] = {
      {{1, 2, 3, 0, 0, 0, 4}, {4, 8, 12}, {4, 0, 0}},
      {{0, 0, 0, 0, 1.5707964f, 0, 1}, {0, 0, 0}, {0, 0, -1}},
      {{10, 0, 0, 0, 0, 0, 2}, {20, 0, 0}, {2, 0, 0}},
  };
  for (const auto& c : cases) {
    SetPlacementTransform(device, c.args[0], c.args[1], c.args[2], c.args[3], c.args[4],
                          c.args[5], c.args[6]);
    D3DXMATRIX world;
    device->GetTransform(D3DTS_WORLD, &world);
    D3DXVECTOR3 origin, tip;
    const D3DXVECTOR3 zero(0, 0, 0), unitX(1, 0, 0);
    D3DXVec3TransformCoord(&origin, &zero, &world);
    D3DXVec3TransformCoord(&tip, &unitX, &world);
    // Taking away the moved origin leaves the turned and scaled x axis without the translation.
    tip -= origin;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR((&origin.x)[i], (&c.origin.x)[i], 1e-5f);
      EXPECT_NEAR((&tip.x)[i], (&c.xAxis.x)[i], 1e-5f);
    }
  }
}

TEST_F(RenderObjects, GridPlaneBuildsItsCellsClockwiseFromAbove) {
  CGridPlane single(device, 200, 100, 1, 1, 0xff336699, nullptr);
  BYTE* data = nullptr;
  ASSERT_EQ(single.vertexBuffer->Lock(0, 0, &data, 0), D3D_OK);
  const auto* v = reinterpret_cast<const QuadVertex*>(data);
  // Vertices run along x first, then along z, centred on the origin: a width of 200 and a depth of
  // 100 give -100..100 and -50..50.
  const float expected[4][5] = {
      {-100, -50, 0, 0}, {100, -50, 1, 0}, {-100, 50, 0, 1}, {100, 50, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, expected[i][0]);
    EXPECT_EQ(v[i].y, 0.0f);
    EXPECT_EQ(v[i].z, expected[i][1]);
    EXPECT_EQ(v[i].u, expected[i][2]);
    EXPECT_EQ(v[i].v, expected[i][3]);
    EXPECT_EQ(v[i].colour, 0xff336699u);
  }
  single.vertexBuffer->Unlock();
  ASSERT_EQ(single.indexBuffer->Lock(0, 0, &data, 0), D3D_OK);
  const auto* idx = reinterpret_cast<const WORD*>(data);
  // Seen from above with x to the right and z up the page, 1, 0, 2 runs from bottom right to
  // bottom left to top left, which is clockwise, and so does 1, 2, 3. Reversed, the top would
  // count as a back face.
  EXPECT_EQ(std::vector<WORD>(idx, idx + 6), (std::vector<WORD>{1, 0, 2, 1, 2, 3}));
  single.indexBuffer->Unlock();
  single.Release();

  CGridPlane four(device, 400, 400, 4, 4, 0xffffffff, nullptr);
  // 4 x 4 cells need 5 x 5 = 25 vertices and 16 cells of 6 indices, 96 in all.
  EXPECT_EQ(four.vertexCount, 25u);
  EXPECT_EQ(four.indexCount, 96u);
  ASSERT_EQ(four.vertexBuffer->Lock(0, 0, &data, 0), D3D_OK);
  // Row 2, column 3 of five vertices a row. Cells are 100 wide, so x = -200 + 3 * 100 = 100 and z
  // = -200 + 2 * 100 = 0. The coordinates 3 and 2 show that the texture repeats once per cell.
  const QuadVertex& v23 = reinterpret_cast<const QuadVertex*>(data)[2 * 5 + 3];
  EXPECT_FLOAT_EQ(v23.x, 100.0f);
  EXPECT_FLOAT_EQ(v23.z, 0.0f);
  EXPECT_FLOAT_EQ(v23.u, 3.0f);
  EXPECT_FLOAT_EQ(v23.v, 2.0f);
  four.vertexBuffer->Unlock();
  four.Release();
}

TEST_F(RenderObjects, GridPlaneIsGreyWhateverMaterialAndScrollsEveryDraw) {
  CGridPlane grid(device, 10, 10, 1, 1, 0xffffffff, nullptr);
  // The red passed in does not reach the material: diffuse and ambient stay at grey 0.8 and
  // emissive at 0, while the power is taken over.
  grid.SetMaterial(1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 7.0f);
  EXPECT_EQ(grid.material.Diffuse.r, 0.8f);
  EXPECT_EQ(grid.material.Ambient.b, 0.8f);
  EXPECT_EQ(grid.material.Emissive.r, 0.0f);
  EXPECT_EQ(grid.material.Power, 7.0f);

  // A negative speed scrolls the grid as well, which CShapeMesh does not do. Two draws of -0.04
  // add up to -0.08, and since the second draw already sets -0.08 as its matrix, the offset is
  // advanced before it is used.
  grid.scrollSpeed = -0.04f;
  Take();
  grid.Draw();
  grid.Draw();
  EXPECT_FLOAT_EQ(grid.scrollOffset, -0.08f);
  const Log log = Take();
  const auto scroll = std::find(log.begin(), log.end(),
                                "SetTransform(D3DTS_TEXTURE0, [1 0 0 0 0 1 0 0 -0.08 0 1 0 0 0 0 1])");
  EXPECT_NE(scroll, log.end());
  // The draw leaves the transform off and the ambient at the grid's value.
  EXPECT_EQ(log[log.size() - 2], Stage(0, "D3DTSS_TEXTURETRANSFORMFLAGS", 0));
  // 0xcc is 204, or 0.8 * 255, the same grey as the material's ambient.
  EXPECT_EQ(log.back(), "SetRenderState(D3DRS_AMBIENT, 0xffcccccc)");
  grid.Release();
}

TEST_F(RenderObjects, ParticlesStreamInBatchesThroughTheRing) {
  CParticleSystem ps;
  ASSERT_EQ(ps.CreateVertexBuffer(device), D3D_OK);
  // The limit and the emission count are equal and the interval is 0, so a single update fills the
  // system.
  ps.maxParticles = 1300;
  ps.emitCount = 1300;
  ps.emitInterval = 0.0f;
  ps.lifetime = 100.0f;
  ps.spread = 0.0f;
  ps.colour = {0.7f, 0.2f, 0.2f, 0.3f};
  ps.Update(0.1f);
  ASSERT_EQ(ps.liveCount, 1300u);
  Take();
  ASSERT_EQ(ps.Draw(device), D3D_OK);
  Log draws;
  for (const std::string& line : Take())
    if (line.rfind("DrawPrimitive", 0) == 0) draws.push_back(line);
  // 1300 particles go out as 512 + 512 + 276. The first batch starts at vertex 512, not 0, because
  // the start moves on before a batch is filled.
  EXPECT_EQ(draws, (Log{"DrawPrimitive(1, 512, 512)", "DrawPrimitive(1, 1024, 512)",
                        "DrawPrimitive(1, 1536, 276)"}));
  BYTE* data = nullptr;
  // Vertex 1536 is the first of the last batch. D3DLOCK_NOOVERWRITE keeps the buffer's contents,
  // which a discarding lock would not promise.
  ASSERT_EQ(ps.vertexBuffer->Lock(1536 * sizeof(PointVertex), sizeof(PointVertex), &data,
                                  D3DLOCK_NOOVERWRITE),
            D3D_OK);
  // The components are rounded to the nearest byte and packed with alpha on top: 0.3 becomes 0x4d,
  // 0.7 becomes 0xb2 and 0.2 becomes 0x33.
  EXPECT_EQ(reinterpret_cast<const PointVertex*>(data)->colour, 0x4db23333u);
  ps.vertexBuffer->Unlock();

  // The next draw starts a fresh batch; with nothing alive it draws nothing but restores.
  ps.Release();
  CParticleSystem empty;
  ASSERT_EQ(empty.CreateVertexBuffer(device), D3D_OK);
  Take();
  ASSERT_EQ(empty.Draw(device), D3D_OK);
  // The start moves from 0 to 512 even though there is nothing to draw.
  EXPECT_EQ(empty.batchStart, 512u);
  const Log log = Take();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("DrawPrimitive", 0) == 0; }),
            0);
  EXPECT_EQ(log.back(), "SetRenderState(D3DRS_LIGHTING, 1)");
  empty.Release();
}

TEST_F(RenderObjects, MeshObjectDisablesStageOneWithoutSecondTextureAndScrollsAnyPositiveSpeed) {
  CMeshObject object(device);
  ASSERT_EQ(D3DXCreateTorus(device, 8, 19, 16, 16, &object.mesh, nullptr), D3D_OK);
  // The speed is tiny on purpose of the check: anything above zero must scroll, with no lower
  // threshold.
  object.scrollSpeed = 0.00005f;
  Take();
  object.Draw(20);
  const Log log = Take();
  EXPECT_EQ(log[0], "SetRenderState(D3DRS_CULLMODE, 3)");
  // There is no second texture, so stage 1 is switched off for colour and alpha, although preset
  // 20 was asked for.
  EXPECT_EQ(log[3], Stage(1, "D3DTSS_COLOROP", D3DTOP_DISABLE));
  EXPECT_EQ(log[4], Stage(1, "D3DTSS_ALPHAOP", D3DTOP_DISABLE));
  EXPECT_NE(std::find(log.begin(), log.end(), Stage(0, "D3DTSS_TEXTURETRANSFORMFLAGS", 2)),
            log.end());
  // Counting from 1 takes in the draw above: 200 draws of 0.00005 make 0.01.
  for (int i = 1; i < 200; ++i) object.Draw(20);
  EXPECT_NEAR(object.scrollOffset, 0.01f, 1e-5f);
  object.Release();
  EXPECT_EQ(object.mesh, nullptr);
}

TEST_F(RenderObjects, ShapeMeshScrollsOnlyForPositiveSpeedsInSinglePrecision) {
  CShapeMesh shape(device);
  ASSERT_EQ(shape.CreateTorus(8, 19, 16, 16), D3D_OK);
  EXPECT_EQ(shape.mesh->GetNumVertices(), 256u);
  // A negative speed must leave the offset where it was, at 0.
  shape.scrollSpeed = -1.0f;
  shape.Draw(300);
  EXPECT_EQ(shape.scrollOffset, 0.0f);
  shape.scrollSpeed = 0.002f;
  shape.scrollOffset = 0.0f;
  for (int i = 0; i < 100; ++i) shape.Draw(300);
  // Exact equality is meant: adding 0.002f a hundred times in float drifts to 0.20000005, while a
  // sum kept in double would round to another value.
  EXPECT_EQ(shape.scrollOffset, 0.20000005f);
  const Log log = Take();
  EXPECT_EQ(log.back(), Stage(0, "D3DTSS_TEXTURETRANSFORMFLAGS", 0));
  shape.Release();
}

}  // namespace

namespace {

// Nine floats, 36 bytes: position, one blend weight, normal and texture coordinates, in the order
// of the bending mesh's vertices. A field added or moved here would misread the buffer.
struct Vertex36 {
  float x, y, z, w, nx, ny, nz, u, v;
};
// The same vertex without the blend weight, 32 bytes, as the morph keys and their target use it.
struct Vertex32 {
  float x, y, z, nx, ny, nz, u, v;
};

// Copies the vertices out, so the result outlives the lock. V must have the mesh's own vertex
// size, since the cast checks nothing. A null mesh or a failed lock gives an empty vector, which
// callers have to rule out before they loop over it.
template <typename V>
std::vector<V> Vertices(ID3DXMesh* mesh) {
  BYTE* data = nullptr;
  if (!mesh || FAILED(mesh->LockVertexBuffer(0, &data))) return {};
  const auto* first = reinterpret_cast<const V*>(data);
  std::vector<V> out(first, first + mesh->GetNumVertices());
  mesh->UnlockVertexBuffer();
  return out;
}

TEST(BlendWeights, ProfilesFollowTheirCurves) {
  EXPECT_FLOAT_EQ(BlendWeight(0, 0.0f), 1.5f);
  // Profile 0 is 1.5 - sin(u pi/2), here 1.5 - 0.7071. Profile 2 rises from 0 to 1 at the middle
  // and falls back to 0, passing 0.5 at three quarters.
  EXPECT_NEAR(BlendWeight(0, 0.5f), 0.7929f, 1e-4f);
  EXPECT_FLOAT_EQ(BlendWeight(0, 1.0f), 0.5f);
  EXPECT_FLOAT_EQ(BlendWeight(1, 0.5f), 0.0f);
  EXPECT_FLOAT_EQ(BlendWeight(2, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(BlendWeight(2, 0.5f), 1.0f);
  EXPECT_FLOAT_EQ(BlendWeight(2, 0.75f), 0.5f);
  EXPECT_FLOAT_EQ(BlendWeight(2, 1.0f), 0.0f);
}

TEST_F(RenderObjects, BlendMeshWeighsVerticesAlongXAndKeepsThePlacement) {
  CBlendMesh star(device);
  star.Load("Star", 2);
  ASSERT_NE(star.mesh, nullptr);
  ASSERT_NE(star.mesh->deviceMesh, nullptr);
  EXPECT_EQ(star.mesh->deviceMesh->GetFVF(), kBlendVertexFvf);
  EXPECT_EQ(star.vertexCount, star.mesh->deviceMesh->GetNumVertices());
  const auto vertices = Vertices<Vertex36>(star.mesh->deviceMesh);
  ASSERT_FALSE(vertices.empty());
  const auto [lo, hi] = std::minmax_element(
      vertices.begin(), vertices.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
  // Loaded with profile 2, the mesh has its smallest and largest x at u = 0 and u = 1, where that
  // profile gives 0.
  EXPECT_FLOAT_EQ(lo->w, 0.0f);
  EXPECT_FLOAT_EQ(hi->w, 0.0f);
  for (const auto& v : vertices) {
    EXPECT_GE(v.w, 0.0f);
    EXPECT_LE(v.w, 1.0f);
  }

  // At time 0 the bend's angle is sin(3 * 0) = 0, so whatever the axis, the second blend matrix
  // must be the identity.
  star.AnimateBend(0.0f, 1.0f, 2.0f, 3.0f);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(star.blend1.m[i / 4][i % 4], identity.m[i / 4][i % 4], 1e-6f);

  star.SetPlacement(5, 6, 7, 0, 0, 0, 1);
  // Drawing puts its own matrices in the world slots, so the placement is read before and after to
  // show that it comes back.
  D3DXMATRIX before, after;
  device->GetTransform(D3DTS_WORLD, &before);
  Take();
  star.Draw(20);
  device->GetTransform(D3DTS_WORLD, &after);
  EXPECT_EQ(before, after);
  const Log log = Take();
  EXPECT_NE(std::find(log.begin(), log.end(), "SetRenderState(D3DRS_VERTEXBLEND, 1)"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "SetRenderState(D3DRS_VERTEXBLEND, 0)"), log.end());
  star.Release();
  EXPECT_EQ(star.mesh, nullptr);
}

TEST_F(RenderObjects, MorphMeshBlendsKeysByIndexAndKeepsTextureCoordinates) {
  CMorphMesh morph(device);
  morph.Load("SPHERE", "sphere_grp");
  ASSERT_NE(morph.target, nullptr);
  ASSERT_NE(morph.key01, nullptr);
  ASSERT_NE(morph.key02, nullptr);
  ASSERT_NE(morph.key03, nullptr);
  const auto k1 = Vertices<Vertex32>(morph.key01->sysMemMesh);
  const auto k2 = Vertices<Vertex32>(morph.key02->sysMemMesh);
  const auto k3 = Vertices<Vertex32>(morph.key03->sysMemMesh);
  // The texture coordinates are read before the first Morph call, so the comparisons below show
  // that morphing leaves them alone.
  const auto uv = Vertices<Vertex32>(morph.target->deviceMesh);
  ASSERT_EQ(k1.size(), uv.size());
  ASSERT_EQ(k2.size(), uv.size());
  ASSERT_EQ(k3.size(), uv.size());

  // key02 is the rest shape. A positive t blends towards key01 and a negative one towards key03,
  // with weight |t|: t = -0.25 gives 0.75 of key02 and 0.25 of key03.
  const struct {
    float t;
    float rest, key;  // weights of Object02 and of the chosen key
    const std::vector<Vertex32>* chosen;
  } cases[] = {{0.0f, 1.0f, 0.0f, &k1},  {1.0f, 0.0f, 1.0f, &k1},    {-1.0f, 0.0f, 1.0f, &k3},
               {0.5f, 0.5f, 0.5f, &k1},  {-0.25f, 0.75f, 0.25f, &k3}};
  for (const auto& c : cases) {
    ASSERT_EQ(morph.Morph(c.t), S_OK);
    const auto out = Vertices<Vertex32>(morph.target->deviceMesh);
    // Every seventh vertex is enough of a sample; the sizes asserted above keep the same index
    // valid in all the lists.
    for (size_t i = 0; i < out.size(); i += 7) {
      const Vertex32& r = k2[i];
      const Vertex32& k = (*c.chosen)[i];
      EXPECT_FLOAT_EQ(out[i].x, c.rest * r.x + c.key * k.x) << "t " << c.t << " vertex " << i;
      EXPECT_FLOAT_EQ(out[i].ny, c.rest * r.ny + c.key * k.ny) << "t " << c.t << " vertex " << i;
      EXPECT_EQ(out[i].u, uv[i].u);
      EXPECT_EQ(out[i].v, uv[i].v);
    }
  }
  Take();
  morph.Draw(20);
  const Log log = Take();
  // 0x112 is D3DFVF_XYZ, D3DFVF_NORMAL and D3DFVF_TEX1 together, the layout of Vertex32.
  EXPECT_EQ(log.front(), "SetVertexShader(0x112)");
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("DrawIndexedPrimitive", 0) == 0; }),
            1);
}

}  // namespace

namespace {

// Texels of level 0 of a texture (A8R8G8B8) equal to `argb`.
int CountTexels(IDirect3DTexture8* texture, DWORD argb) {
  D3DSURFACE_DESC desc{};
  D3DLOCKED_RECT rect{};
  // A null texture, or one that cannot be described or locked, gives -1 rather than 0, so a
  // texture that failed to load cannot pass for one without black texels.
  if (!texture || FAILED(texture->GetLevelDesc(0, &desc)) ||
      FAILED(texture->LockRect(0, &rect, nullptr, D3DLOCK_READONLY)))
    return -1;
  int n = 0;
  for (UINT y = 0; y < desc.Height; ++y) {
    // Rows are Pitch bytes apart, which can be more than Width * 4, so the step is made in bytes
    // before the cast.
    const auto* row = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(rect.pBits) +
                                                     static_cast<size_t>(y) * rect.Pitch);
    for (UINT x = 0; x < desc.Width; ++x) n += row[x] == argb;
  }
  texture->UnlockRect(0);
  return n;
}

// Every object loads its textures with the colour key opaque black: the picture's opaque black
// texels come out transparent black, and no opaque black is left.
TEST_F(RenderObjects, TexturesTurnOpaqueBlackTransparent) {
  const char* name = "KESTRIN";
  IDirect3DTexture8* unkeyed = nullptr;
  // Loaded with a colour key of 0, which turns keying off, to count the texels as they are in the
  // picture.
  ASSERT_EQ(D3DXCreateTextureFromResourceExA(device, nullptr, name, D3DX_DEFAULT, D3DX_DEFAULT,
                                             D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                             D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                             &unkeyed),
            D3D_OK);
  const int black = CountTexels(unkeyed, 0xff000000);
  const int clear = CountTexels(unkeyed, 0x00000000);
  unkeyed->Release();
  // Without opaque black texels in the picture the checks below would hold even if no keying took
  // place.
  ASSERT_GT(black, 0) << "the picture has opaque black texels";

  CMeshObject mesh(device);
  mesh.LoadTextures(name, nullptr);
  CShapeMesh shape(device);
  shape.LoadTextures(name, name);
  CBlendMesh blend(device);
  blend.LoadTextures(name, name);
  CMorphMesh morph(device);
  morph.LoadTextures(name, name);
  CGridPlane grid(device, 10, 10, 1, 1, 0xffffffff, name);
  CParticleSystem particles;
  particles.LoadTexture(device, name);
  auto* quad = new CScreenQuad(device, 180, 40, 640, 480, 0xff000000, name, 0xff000000);
  const struct {
    const char* object;
    IDirect3DTexture8* texture;
  } loaded[] = {{"mesh object", mesh.texture0},   {"shape mesh", shape.texture1},
                {"bending mesh", blend.texture0}, {"morphing mesh", morph.texture1},
                {"grid plane", grid.texture},     {"particle system", particles.texture},
                {"screen quad", quad->texture}};
  for (const auto& l : loaded) {
    SCOPED_TRACE(l.object);
    EXPECT_EQ(CountTexels(l.texture, 0xff000000), 0);
    // Texels that were transparent black from the start stay so, and the keyed ones join them,
    // hence the sum.
    EXPECT_EQ(CountTexels(l.texture, 0x00000000), clear + black);
  }
  delete quad;
  particles.Release();
  grid.Release();
  blend.Release();
  shape.Release();
  mesh.Release();
}

// The bend at t = 0.5 with rates 1, 2, 3: a turn by sin 1.5 = 0.99749499 about
// (sin 0.5 + 2, sin 1 + 2, sin 1.5) = (2.4794255, 2.8414710, 0.99749499), turning clockwise seen
// along the axis as every left-handed rotation does; the first blend matrix stays the identity.
TEST_F(RenderObjects, BendTurnsAboutTheWanderingAxisBySinThreeT) {
  CBlendMesh torus(device);
  torus.Load("Torus01", 0);
  torus.AnimateBend(0.5f, 1.0f, 2.0f, 3.0f);
  D3DXVECTOR3 axis(2.4794255f, 2.8414710f, 0.99749499f);
  D3DXVec3Normalize(&axis, &axis);
  D3DXVECTOR3 turned;
  // A rotation leaves its own axis where it is, so an unchanged axis proves the direction, though
  // not yet the angle.
  D3DXVec3TransformNormal(&turned, &axis, &torus.blend1);
  EXPECT_NEAR(turned.x, axis.x, 1e-5f);
  EXPECT_NEAR(turned.y, axis.y, 1e-5f);
  EXPECT_NEAR(turned.z, axis.z, 1e-5f);
  D3DXVECTOR3 across(axis.y, -axis.x, 0);  // perpendicular to the axis
  D3DXVec3Normalize(&across, &across);
  D3DXVec3TransformNormal(&turned, &across, &torus.blend1);
  // For a unit vector at right angles to the axis, the dot product with its turned self is the
  // cosine of the angle. It is the same for both directions of turning, so the cross product below
  // settles the sign.
  EXPECT_NEAR(D3DXVec3Dot(&across, &turned), 0.54240850f, 1e-5f);  // cos 0.99749499
  D3DXVECTOR3 sense;
  D3DXVec3Cross(&sense, &across, &turned);
  EXPECT_NEAR(D3DXVec3Dot(&sense, &axis), 0.84011488f, 1e-5f);  // sin 0.99749499
  // The diagonal elements are 0, 5, 10 and 15, the multiples of 5.
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(torus.blend0.m[i / 4][i % 4], i % 5 == 0 ? 1.0f : 0.0f) << "element " << i;

  // The draw: blend0 is world matrix 0, blend1 world matrix 1, one weight; the placement set
  // before it is back afterwards and blending is off again.
  const D3DXMATRIX placement = Placement(5, 6, 7, 0.1f, 0.2f, 0.3f, 2);
  device->SetTransform(D3DTS_WORLD, &placement);
  // Drops what loading and placing recorded, so the record taken next holds this draw alone.
  D3D8TakeCallRecord(device);
  torus.Draw(300);
  const d3d8::CallRecord record = D3D8TakeCallRecord(device);
  int draws = 0;
  for (const d3d8::Call& call : record.calls) {
    // Calls that merely set state carry no draw and are passed over.
    if (!call.draw) continue;
    ++draws;
    ExpectMatrix(call.draw->state.world[0], Identity(), "world 0");
    ExpectMatrix(call.draw->state.world[1], torus.blend1, "world 1");
    EXPECT_EQ(call.draw->state.renderStates[D3DRS_VERTEXBLEND], DWORD{D3DVBF_1WEIGHTS});
  }
  EXPECT_EQ(draws, 1);
  D3DXMATRIX after;
  device->GetTransform(D3DTS_WORLD, &after);
  ExpectMatrix(after, placement, "world after");
  // A starting value that differs from D3DVBF_DISABLE shows that GetRenderState really wrote the
  // result.
  DWORD blending = 7;
  device->GetRenderState(D3DRS_VERTEXBLEND, &blending);
  EXPECT_EQ(blending, DWORD{D3DVBF_DISABLE});
  torus.Release();
}

// Profile 0 weighs each vertex 1.5 - sin(u pi/2) by where it lies along the mesh's x extent:
// 1.5 at the smallest x, 0.5 at the largest.
TEST_F(RenderObjects, BendWeightsFollowTheProfileAlongX) {
  CBlendMesh torus(device);
  torus.Load("Torus01", 0);
  ASSERT_NE(torus.mesh, nullptr);
  const auto vertices = Vertices<Vertex36>(torus.mesh->deviceMesh);
  ASSERT_FALSE(vertices.empty());
  // The bounds start far outside the mesh, so the first vertex replaces both.
  float lo = 1e10f, hi = -1e10f;
  for (const auto& v : vertices) lo = std::min(lo, v.x), hi = std::max(hi, v.x);
  for (const auto& v : vertices) {
    const float u = (v.x - lo) / (hi - lo);
    EXPECT_NEAR(v.w, 1.5f - std::sin(u * 1.5707964f), 1e-5f) << "x " << v.x;
    // Comparing floats exactly works here because lo and hi are copies of x values from this same
    // list.
    if (v.x == lo) {
      EXPECT_FLOAT_EQ(v.w, 1.5f);
    }
    if (v.x == hi) {
      EXPECT_FLOAT_EQ(v.w, 0.5f);
    }
  }
  torus.Release();
}

TEST_F(RenderObjects, ShapeMeshTorusHasItsRadii) {
  // A fine torus and a coarse one. The first radius is that of the tube, the second that of the
  // ring, and sides and rings are equal, giving 16 * 16 = 256 and 4 * 4 = 16 vertices.
  for (const auto& [inner, outer, sides] : {std::tuple{8.0f, 19.0f, 16u}, {5.0f, 190.0f, 4u}}) {
    SCOPED_TRACE(outer);
    CShapeMesh shape(device);
    ASSERT_EQ(shape.CreateTorus(inner, outer, sides, sides), D3D_OK);
    ExpectTorus(shape.mesh, inner, outer);
    EXPECT_EQ(shape.mesh->GetNumVertices(), sides * sides);
    shape.Release();
  }
}

// The text mesh is the D3DX text of the word in Arial at the given height, followed to 0.001 and
// extruded 0.4 deep: the same vertices as that call gives, from z = 0 back to z = -0.4.
TEST_F(RenderObjects, ShapeMeshTextIsTheWordExtrudedPointFourDeep) {
  CShapeMesh shape(device);
  ASSERT_EQ(shape.CreateText(18, "KESTRIN"), D3D_OK);
  ASSERT_NE(shape.mesh, nullptr);

  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTA logFont{};
  logFont.lfHeight = 18;
  logFont.lfStrikeOut = TRUE;
  std::strcpy(logFont.lfFaceName, "Arial");
  HFONT font = CreateFontIndirectA(&logFont);
  // The previous object is kept so that it can be selected again before the font is deleted; a GDI
  // font should not be deleted while a device context still holds it.
  HGDIOBJ previous = SelectObject(dc, font);
  ID3DXMesh* expected = nullptr;
  ASSERT_EQ(D3DXCreateTextA(device, dc, "KESTRIN", 0.001f, 0.4f, &expected, nullptr, nullptr),
            D3D_OK);
  SelectObject(dc, previous);
  DeleteObject(font);
  DeleteDC(dc);

  // The loop below indexes both buffers by the same counter, so a difference in size has to stop
  // the test here.
  ASSERT_EQ(shape.mesh->GetNumVertices(), expected->GetNumVertices());
  EXPECT_EQ(shape.mesh->GetNumFaces(), expected->GetNumFaces());
  BYTE *a = nullptr, *b = nullptr;
  ASSERT_EQ(shape.mesh->LockVertexBuffer(D3DLOCK_READONLY, &a), D3D_OK);
  ASSERT_EQ(expected->LockVertexBuffer(D3DLOCK_READONLY, &b), D3D_OK);
  // Each mesh is stepped through by its own vertex size, and just the leading three floats, the
  // position, are compared.
  const DWORD sa = shape.mesh->GetNumBytesPerVertex(), sb = expected->GetNumBytesPerVertex();
  float front = -1e9f, back = 1e9f;
  for (DWORD i = 0; i < expected->GetNumVertices(); ++i) {
    float p[3], q[3];
    std::memcpy(p, a + i * sa, sizeof p);
    std::memcpy(q, b + i * sb, sizeof q);
    // Both meshes come from the same D3DX call with the same inputs, so the positions must be
    // equal to the last bit, without a tolerance.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p[k], q[k]) << "vertex " << i;
    front = std::max(front, p[2]);
    back = std::min(back, p[2]);
  }
  shape.mesh->UnlockVertexBuffer();
  expected->UnlockVertexBuffer();
  EXPECT_FLOAT_EQ(front, 0.0f);
  EXPECT_FLOAT_EQ(back, -0.4f);
  expected->Release();
  shape.Release();
}

}  // namespace
