/*
 * Exercises mesh operations one at a time: computing normals, describing vertex formats, cloning,
 * optimizing, drawing subsets, and creating tori and N-patch tessellations. Apart from the format
 * table, a test builds a mesh on a FakeDevice, runs the operation, then copies the result out with
 * Read and views it as a flat float array through Floats. At picks vectors from that array, so the
 * stride passed to it must match the mesh's format. Drawing is checked from the calls the fake
 * device records. Meshes and buffers are reference counted, and each test releases what it made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "d3dx8_mesh.h"
#include "d3dx8_shapes.h"
#include "fake_device.h"
#include "mesh_fixtures.h"
#include "xconv.h"

namespace {

using mesh_test::FaceNormal;
using mesh_test::Floats;
using mesh_test::Make;
using mesh_test::Read;
using testing_device::FakeDevice;

// Stride and offset count floats, not bytes: with six floats per vertex and offset 3, vertex 2
// gives f[15] to f[17], its normal. There is no range check, so the caller keeps the vertex below
// the mesh's count.
D3DXVECTOR3 At(const std::vector<float>& f, std::size_t vertex, std::size_t strideFloats, std::size_t offset = 0) {
  return D3DXVECTOR3(f[vertex * strideFloats + offset], f[vertex * strideFloats + offset + 1],
                     f[vertex * strideFloats + offset + 2]);
}

TEST(MeshNormals, CubeCornersPointOutOfTheCorner) {
  FakeDevice device;
  ID3DXMesh* cube = mesh_test::SharedCube(&device);
  ASSERT_NE(cube, nullptr);
  ASSERT_EQ(D3DXComputeNormals(cube, nullptr), S_OK);
  const std::vector<float> f = Floats(Read(cube));
  for (int v = 0; v < 8; ++v) {
    // Six floats per vertex: position at 0, normal at 3. The product of two components is positive
    // only if their signs agree, and the limit 0.2 also turns down a normal with almost nothing
    // along one axis.
    const D3DXVECTOR3 p = At(f, v, 6), n = At(f, v, 6, 3);
    EXPECT_NEAR(D3DXVec3Length(&n), 1.0f, 1e-5f);
    // Each component has the sign of the corner: the faces' normals point outwards.
    EXPECT_GT(n.x * p.x, 0.2f) << v;
    EXPECT_GT(n.y * p.y, 0.2f) << v;
    EXPECT_GT(n.z * p.z, 0.2f) << v;
  }
  cube->Release();
  // Without a normal component there is nothing to write.
  ID3DXMesh* bare = mesh_test::SharedCube(&device, D3DFVF_XYZ);
  EXPECT_NE(D3DXComputeNormals(bare, nullptr), S_OK);
  bare->Release();
}

TEST(MeshNormals, SphereNormalsAreRadial) {
  FakeDevice device;
  ID3DXMesh* sphere = mesh_test::Sphere(&device, 12, 16);
  ASSERT_EQ(D3DXComputeNormals(sphere, nullptr), S_OK);
  const std::vector<float> f = Floats(Read(sphere));
  for (DWORD v = 16; v < sphere->GetNumVertices() - 16; ++v) {  // poles have no ring
    const D3DXVECTOR3 p = At(f, v, 6), n = At(f, v, 6, 3);
    // On a unit sphere around the origin the position is itself the ideal normal, and 0.995 allows
    // about 5.7 degrees between the two.
    EXPECT_GT(D3DXVec3Dot(&p, &n), 0.995f) << v;
  }
  sphere->Release();
}

// The layout the device binds and the meshes convert with: elements in format order, packed.
TEST(VertexFormat, OffsetsFollowTheFormatOrder) {
  // Offsets and stride are in bytes and -1 marks an absent element, while positionFloats,
  // blendWeights and texFloats are counts. tex and texFloats have one entry per set of texture
  // coordinates.
  struct Case {
    DWORD fvf;
    int positionFloats, blendWeights, blendOffset, normal, pointSize, diffuse, specular;
    std::vector<int> tex, texFloats;
    UINT stride;
  };
  // The long case adds up as 12 for the position, 12 for the normal (24), then 4 each for point
  // size, diffuse and specular (36), then sets of 1, 3 and 4 floats at 36, 40 and 52, which ends
  // at 52 + 16 = 68.
  const Case cases[] = {
      {D3DFVF_XYZ, 3, 0, -1, -1, -1, -1, -1, {}, {}, 12},
      {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 4, 0, -1, -1, -1, 16, -1, {20}, {2}, 28},
      {D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_SPECULAR, 3, 0, -1, -1, 12, -1, 16, {}, {}, 20},
      {D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TEX1, 3, 1, 12, 16, -1, -1, -1, {28}, {2}, 36},
      {D3DFVF_XYZB5 | D3DFVF_DIFFUSE, 3, 5, 12, -1, -1, 32, -1, {}, {}, 36},
      {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX3 |
           D3DFVF_TEXCOORDSIZE1(0) | D3DFVF_TEXCOORDSIZE3(1) | D3DFVF_TEXCOORDSIZE4(2),
       3, 0, -1, 12, 24, 28, 32, {36, 40, 52}, {1, 3, 4}, 68},
      {D3DFVF_DIFFUSE | D3DFVF_TEX1, 0, 0, -1, -1, -1, 0, -1, {4}, {2}, 12},  // no position
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fvf);
    const d3d8::VertexLayout l = d3d8::DescribeVertexFormat(c.fvf);
    EXPECT_EQ(l.positionFloats, c.positionFloats);
    EXPECT_EQ(l.blendWeights, c.blendWeights);
    EXPECT_EQ(l.blendOffset, c.blendOffset);
    EXPECT_EQ(l.normal, c.normal);
    EXPECT_EQ(l.pointSize, c.pointSize);
    EXPECT_EQ(l.diffuse, c.diffuse);
    EXPECT_EQ(l.specular, c.specular);
    EXPECT_EQ(std::vector<int>(l.tex, l.tex + l.texSets), c.tex);
    EXPECT_EQ(std::vector<int>(l.texFloats, l.texFloats + l.texSets), c.texFloats);
    EXPECT_EQ(l.stride, c.stride);
    EXPECT_EQ(D3DXGetFVFVertexSize(c.fvf), c.stride);
  }
}

TEST(MeshClone, KeepsPositionsNormalsFacesAndTable) {
  FakeDevice device;
  ID3DXMesh* cube = mesh_test::SharedCube(&device);
  D3DXComputeNormals(cube, nullptr);
  DWORD* attributes = nullptr;
  cube->LockAttributeBuffer(0, &attributes);
  for (int f = 0; f < 12; ++f) attributes[f] = f % 2;
  cube->UnlockAttributeBuffer();
  ASSERT_EQ(cube->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr), S_OK);
  // Taken after the sort, since sorting reorders the faces. An earlier copy would not match the
  // clones.
  const d3dxmesh::MeshData before = Read(cube);
  const std::vector<float> src = Floats(before);

  for (DWORD fvf : {DWORD(0x116), DWORD(0x112), DWORD(D3DFVF_XYZ), DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE)}) {
    SCOPED_TRACE(fvf);
    ID3DXMesh* clone = nullptr;
    ASSERT_EQ(cube->CloneMeshFVF(0, fvf, &device, &clone), S_OK);
    EXPECT_EQ(clone->GetFVF(), fvf);
    EXPECT_EQ(clone->GetOptions(), 0u);
    EXPECT_EQ(clone->GetNumBytesPerVertex(), D3DXGetFVFVertexSize(fvf));
    const d3dxmesh::MeshData after = Read(clone);
    const std::vector<float> dst = Floats(after);
    const d3d8::VertexLayout l = d3d8::DescribeVertexFormat(fvf);
    // Layout offsets are bytes and the array holds floats, hence the divisions by 4: a normal at
    // byte 12 is float 3.
    const std::size_t stride = l.stride / 4;
    for (DWORD v = 0; v < 8; ++v) {
      EXPECT_EQ(At(dst, v, stride), At(src, v, 6));
      if (l.normal >= 0) {
        EXPECT_EQ(At(dst, v, stride, l.normal / 4), At(src, v, 6, 3));
      }
      if (l.blendWeights) {
        EXPECT_EQ(dst[v * stride + 3], 0.0f);
      }
      if (l.texSets) {
        EXPECT_EQ(dst[v * stride + l.tex[0] / 4], 0.0f);
      }
      if (l.diffuse >= 0) {
        // Weights and texture coordinates that the source lacks start at zero, but a new colour
        // does not: its first byte has to be 0xFF.
        EXPECT_EQ(after.vertices[v * l.stride + l.diffuse], 0xFF);
      }
    }
    EXPECT_EQ(after.indices, before.indices);
    EXPECT_EQ(after.attributes, before.attributes);
    DWORD entries = 0;
    clone->GetAttributeTable(nullptr, &entries);
    EXPECT_EQ(entries, 2u);
    clone->Release();
  }
  cube->Release();
}

// Two meshes of the same topology with different shapes: the same new order for both.
TEST(MeshOptimize, SameTopologyGivesTheSameOrder) {
  FakeDevice device;
  ID3DXMesh* a = mesh_test::Sphere(&device, 8, 10);
  ID3DXMesh* b = mesh_test::Sphere(&device, 8, 10);
  BYTE* p = nullptr;
  b->LockVertexBuffer(0, &p);
  auto* f = reinterpret_cast<float*>(p);
  // Stretches y and shifts x but leaves the indices alone. The shapes now differ while the
  // connectivity does not, so an order that depended on positions could come out differently for
  // the two meshes.
  for (DWORD v = 0; v < b->GetNumVertices(); ++v) f[v * 6 + 1] *= 3.0f, f[v * 6] += 0.5f;
  b->UnlockVertexBuffer();
  const std::vector<float> bBefore = Floats(Read(b));

  const DWORD faces = a->GetNumFaces();
  std::vector<DWORD> remapA(faces), remapB(faces), adjA(faces * 3), adjOut(faces * 3);
  a->GenerateAdjacency(0.0f, adjA.data());
  ID3DXBuffer *vertsA = nullptr, *vertsB = nullptr;
  // a brings its adjacency and b passes null, so b's has to be worked out inside the call. Both
  // must still reach the same face and vertex order.
  ASSERT_EQ(a->OptimizeInplace(0x07000000, adjA.data(), adjOut.data(), remapA.data(), &vertsA), S_OK);
  ASSERT_EQ(b->OptimizeInplace(0x07000000, nullptr, nullptr, remapB.data(), &vertsB), S_OK);
  EXPECT_EQ(remapA, remapB);
  ASSERT_EQ(vertsA->GetBufferSize(), vertsB->GetBufferSize());
  EXPECT_EQ(0, std::memcmp(vertsA->GetBufferPointer(), vertsB->GetBufferPointer(), vertsA->GetBufferSize()));
  EXPECT_EQ(Read(a).indices, Read(b).indices);
  // The order really changed, and the vertices moved with it.
  std::vector<DWORD> identity(faces);
  for (DWORD i = 0; i < faces; ++i) identity[i] = i;
  EXPECT_NE(remapA, identity);
  // The vertex remap runs from new to old: old[0] == 5 would mean that the new vertex 0 was vertex
  // 5 before.
  const auto* old = static_cast<const DWORD*>(vertsB->GetBufferPointer());
  const std::vector<float> bAfter = Floats(Read(b));
  for (DWORD v = 0; v < b->GetNumVertices(); ++v) EXPECT_EQ(At(bAfter, v, 6), At(bBefore, old[v], 6));
  // Adjacency given in comes out in the new face numbering.
  std::vector<DWORD> fresh(faces * 3);
  // With faces renumbered, both the rows of the adjacency and the face numbers in it have to
  // change. Building it again from the finished mesh gives the expected answer.
  a->GenerateAdjacency(0.0f, fresh.data());
  EXPECT_EQ(adjOut, fresh);
  vertsA->Release();
  vertsB->Release();
  a->Release();
  b->Release();
}

TEST(MeshOptimize, CompactDropsUnusedVerticesAndSortBuildsTheTable) {
  FakeDevice device;
  // Five vertices, vertex 2 unused; faces with attributes 1, 0, 1.
  ID3DXMesh* mesh = Make(&device, D3DFVF_XYZ,
                         {0, 0, 0, 1, 0, 0, 9, 9, 9, 0, 1, 0, 1, 1, 0},
                         {0, 3, 1, 1, 3, 4, 0, 4, 1}, {1, 0, 1});
  ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(mesh->GetNumVertices(), 4u);
  const d3dxmesh::MeshData data = Read(mesh);
  EXPECT_EQ(data.attributes, (std::vector<DWORD>{0, 1, 1}));
  for (float x : Floats(data)) EXPECT_NE(x, 9.0f);
  D3DXATTRIBUTERANGE table[4];
  DWORD entries = 4;
  ASSERT_EQ(mesh->GetAttributeTable(table, &entries), S_OK);
  ASSERT_EQ(entries, 2u);
  EXPECT_EQ(table[0].AttribId, 0u);
  EXPECT_EQ(table[0].FaceStart, 0u);
  EXPECT_EQ(table[0].FaceCount, 1u);
  EXPECT_EQ(table[1].AttribId, 1u);
  EXPECT_EQ(table[1].FaceStart, 1u);
  EXPECT_EQ(table[1].FaceCount, 2u);
  // Attribute 0 is the old face 1, 3, 4. Closing the gap of vertex 2 alone would number its
  // corners 1, 2, 3; a range of three from 0 means the vertices were also put in the order of the
  // sorted faces.
  EXPECT_EQ(table[0].VertexStart, 0u);
  EXPECT_EQ(table[0].VertexCount, 3u);
  mesh->Release();
}

TEST(MeshDraw, SubsetDrawsOnlyItsOwnFaces) {
  FakeDevice device;
  ID3DXMesh* mesh = Make(&device, D3DFVF_XYZ, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0},
                         {0, 1, 2, 1, 3, 2, 0, 2, 1, 2, 3, 1}, {1, 0, 1, 0});
  // Without a table: each run of attribute-0 faces.
  // DrawIndexedPrimitive's arguments: type, minIndex, numVertices, startIndex, primitiveCount.
  ASSERT_EQ(mesh->DrawSubset(0), S_OK);
  // Attribute 0 sits on faces 1 and 3, which are not consecutive, so each needs its own draw. A
  // face has three indices: the start indices are 1 * 3 = 3 and 3 * 3 = 9.
  std::vector<d3d8::Call> draws = device.Draws();
  ASSERT_EQ(draws.size(), 2u) << device.Text();
  EXPECT_EQ(draws[0].args[3], 3u);
  EXPECT_EQ(draws[0].args[4], 1u);
  EXPECT_EQ(draws[1].args[3], 9u);
  EXPECT_EQ(draws[0].draw->state.vertexShader, DWORD(D3DFVF_XYZ));
  EXPECT_EQ(draws[0].draw->state.streamStride, 12u);
  device.calls.clear();

  // Attributes rewritten through the lock: the runs follow them.
  DWORD* attributes = nullptr;
  const auto setAttributes = [&](std::initializer_list<DWORD> values) {
    ASSERT_EQ(mesh->LockAttributeBuffer(0, &attributes), S_OK);
    std::copy(values.begin(), values.end(), attributes);
    ASSERT_EQ(mesh->UnlockAttributeBuffer(), S_OK);
  };
  // Faces 0 and 1 now form one run of two and face 3 stays alone, so the draws start at 0 and 9.
  setAttributes({0, 0, 1, 0});
  ASSERT_EQ(mesh->DrawSubset(0), S_OK);
  draws = device.Draws();
  ASSERT_EQ(draws.size(), 2u) << device.Text();
  EXPECT_EQ(draws[0].args[3], 0u);
  EXPECT_EQ(draws[0].args[4], 2u);
  EXPECT_EQ(draws[1].args[3], 9u);
  EXPECT_EQ(draws[1].args[4], 1u);
  setAttributes({1, 0, 1, 0});
  device.calls.clear();

  // With the table: one range of two faces, and they are the faces that had attribute 0.
  ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr), S_OK);
  ASSERT_EQ(mesh->DrawSubset(0), S_OK);
  draws = device.Draws();
  ASSERT_EQ(draws.size(), 1u) << device.Text();
  const DWORD minIndex = draws[0].args[1], numVertices = draws[0].args[2];
  const DWORD startIndex = draws[0].args[3], primitiveCount = draws[0].args[4];
  EXPECT_EQ(primitiveCount, 2u);
  const d3dxmesh::MeshData data = Read(mesh);
  // Sets make the order of the two triangles irrelevant, but the nine floats of a triangle are
  // compared in corner order, so a sort that rotated the corners would fail.
  std::set<std::vector<float>> drawn, expected = {{1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 0, 1, 1, 0, 1, 0, 0}};
  const std::vector<float> f = Floats(data);
  for (UINT t = 0; t < primitiveCount; ++t) {
    std::vector<float> tri;
    for (int k = 0; k < 3; ++k) {
      const DWORD v = data.indices[startIndex + t * 3 + k];
      EXPECT_GE(v, minIndex);
      EXPECT_LT(v, minIndex + numVertices);
      tri.insert(tri.end(), f.begin() + v * 3, f.begin() + v * 3 + 3);
    }
    drawn.insert(tri);
  }
  EXPECT_EQ(drawn, expected);
  device.calls.clear();
  // A subset without faces is no error: the call succeeds and draws nothing.
  EXPECT_EQ(mesh->DrawSubset(7), S_OK);
  EXPECT_TRUE(device.Draws().empty());
  mesh->Release();
}

TEST(Torus, CountsRadiiAndOutwardFaces) {
  FakeDevice device;
  struct Case {
    // inner is the radius of the tube, outer the distance from the axis to the middle of the tube.
    // For 8 and 19 the distance of a vertex from the axis runs from 11 to 27.
    float inner, outer;
    UINT sides, rings;
  };
  for (const Case& c : {Case{8, 19, 16, 16}, Case{5, 190, 4, 4}}) {
    SCOPED_TRACE(c.outer);
    ID3DXMesh* torus = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    ASSERT_EQ(D3DXCreateTorus(&device, c.inner, c.outer, c.sides, c.rings, &torus, &adjacency), S_OK);
    EXPECT_EQ(torus->GetNumVertices(), c.sides * c.rings);
    EXPECT_EQ(torus->GetNumFaces(), 2 * c.sides * c.rings);
    EXPECT_EQ(torus->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL));
    const d3dxmesh::MeshData data = Read(torus);
    const std::vector<float> f = Floats(data);
    float minR = 1e9f, maxR = 0, maxZ = 0;
    for (DWORD v = 0; v < torus->GetNumVertices(); ++v) {
      const D3DXVECTOR3 p = At(f, v, 6);
      const float r = std::hypot(p.x, p.y);
      EXPECT_NEAR(std::hypot(r - c.outer, p.z), c.inner, 1e-3f);  // on the tube
      minR = std::min(minR, r), maxR = std::max(maxR, r), maxZ = std::max(maxZ, std::fabs(p.z));
    }
    // Both extremes and the top are reached exactly only if vertices sit at quarter turns of the
    // tube, so a new case needs a number of sides divisible by 4.
    EXPECT_NEAR(minR, c.outer - c.inner, 1e-3f);
    EXPECT_NEAR(maxR, c.outer + c.inner, 1e-3f);
    EXPECT_NEAR(maxZ, c.inner, 1e-3f);
    // Clockwise from outside: every face normal agrees with the outward normals of its corners.
    for (DWORD t = 0; t < torus->GetNumFaces(); ++t) {
      const DWORD* tri = &data.indices[t * 3];
      const D3DXVECTOR3 n = FaceNormal(At(f, tri[0], 6), At(f, tri[1], 6), At(f, tri[2], 6));
      const D3DXVECTOR3 out = At(f, tri[0], 6, 3) + At(f, tri[1], 6, 3) + At(f, tri[2], 6, 3);
      EXPECT_GT(D3DXVec3Dot(&n, &out), 0.5f) << t;
    }
    // The given normals point from the tube's core to the vertex.
    for (DWORD v = 0; v < torus->GetNumVertices(); ++v) {
      const D3DXVECTOR3 p = At(f, v, 6), n = At(f, v, 6, 3);
      const float r = std::hypot(p.x, p.y);
      // The nearest point on the circle through the tube's middle, for example (19, 0, 0) for a
      // vertex at (27, 0, 0); radial is then (8, 0, 0) / 8, of length 1. r stays above 0 because
      // outer exceeds inner in both cases.
      const D3DXVECTOR3 core(p.x / r * c.outer, p.y / r * c.outer, 0);
      const D3DXVECTOR3 radial = (p - core) * (1.0f / c.inner);
      EXPECT_NEAR(D3DXVec3Dot(&n, &radial), 1.0f, 1e-4f) << v;
    }
    // Closed surface: every face has three neighbours.
    const auto* adj = static_cast<const DWORD*>(adjacency->GetBufferPointer());
    for (DWORD i = 0; i < torus->GetNumFaces() * 3; ++i) EXPECT_LT(adj[i], torus->GetNumFaces());
    adjacency->Release();
    torus->Release();
  }
  ID3DXMesh* none = nullptr;
  EXPECT_NE(D3DXCreateTorus(&device, 1, 2, 2, 8, &none, nullptr), S_OK);
  EXPECT_EQ(none, nullptr);
}

TEST(NPatches, FlatStaysFlatAndCurvedBulges) {
  FakeDevice device;
  // A flat quad with normals along -z: tessellated, every point stays in the plane.
  ID3DXMesh* quad = Make(&device, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
                         {0, 0, 0, 0, 0, -1, 0, 0,  //
                          0, 1, 0, 0, 0, -1, 0, 1,  //
                          1, 1, 0, 0, 0, -1, 1, 1,  //
                          1, 0, 0, 0, 0, -1, 1, 0},
                         {0, 1, 2, 0, 2, 3});
  ID3DXMesh* out = nullptr;
  ASSERT_EQ(D3DXTessellateNPatches(quad, nullptr, 3.0f, FALSE, &out, nullptr), S_OK);
  // Three segments per edge split a triangle into 3 * 3 = 9.
  EXPECT_EQ(out->GetNumFaces(), 2u * 9u);
  EXPECT_EQ(out->GetFVF(), quad->GetFVF());
  const std::vector<float> f = Floats(Read(out));
  for (DWORD v = 0; v < out->GetNumVertices(); ++v) {
    EXPECT_NEAR(f[v * 8 + 2], 0.0f, 1e-6f);
    EXPECT_NEAR(f[v * 8 + 6], f[v * 8 + 0], 1e-5f);  // u follows x as at the corners
  }
  out->Release();
  quad->Release();

  // Corners on the unit sphere with radial normals: the patch centre lies outside the flat
  // triangle, towards the sphere.
  const float k = 1.0f / std::sqrt(3.0f);
  ID3DXMesh* tri = Make(&device, D3DFVF_XYZ | D3DFVF_NORMAL,
                        {1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1}, {0, 2, 1});
  ASSERT_EQ(D3DXTessellateNPatches(tri, nullptr, 3.0f, TRUE, &out, nullptr), S_OK);
  const std::vector<float> g = Floats(Read(out));
  float best = 0;
  // (x + y + z) * k is the distance along the diagonal (1, 1, 1). It is k, about 0.577, everywhere
  // on the flat triangle, where x + y + z = 1, so a greater value can come only from the bulge.
  for (DWORD v = 0; v < out->GetNumVertices(); ++v)
    best = std::max(best, (g[v * 6] + g[v * 6 + 1] + g[v * 6 + 2]) * k);
  EXPECT_GT(best, k + 0.05f);  // the flat centre is at distance 1/sqrt(3)
  EXPECT_LT(best, 1.0f);
  out->Release();
  tri->Release();
}

}  // namespace
