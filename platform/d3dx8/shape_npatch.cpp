// N-patch tessellation: each triangle becomes a cubic Bezier triangle built from its corner
// positions and normals, evaluated on a regular grid.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "d3dx8_shapes.h"
#include "mesh_internal.h"

namespace {

using V3 = D3DXVECTOR3;

float Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

V3 Unit(const V3& v) {
  V3 n;
  D3DXVec3Normalize(&n, &v);
  return n;
}

// The digits in a name are the powers of u, v and w that weigh it: b210 goes with u*u*v and lies
// near p1 on the edge to p2.
struct Patch {
  V3 b300, b030, b003, b210, b120, b021, b012, b102, b201, b111;
  V3 n200, n020, n002, n110, n011, n101;

  Patch(const V3& p1, const V3& p2, const V3& p3, const V3& n1, const V3& n2, const V3& n3)
      : b300(p1), b030(p2), b003(p3), n200(n1), n020(n2), n002(n3) {
    // Drops the point a third of the way from pi to pj into the tangent plane at pi, which needs a
    // unit ni. With pi = (0,0,0), pj = (3,0,0) and ni = (0.6,0,0.8) the dot is 1.8 and the result
    // (0.64,0,-0.48), perpendicular to ni.
    auto edge = [](const V3& pi, const V3& pj, const V3& ni) {
      return (pi * 2.0f + pj - ni * Dot(pj - pi, ni)) * (1.0f / 3.0f);
    };
    b210 = edge(p1, p2, n1);
    b120 = edge(p2, p1, n2);
    b021 = edge(p2, p3, n2);
    b012 = edge(p3, p2, n3);
    b102 = edge(p3, p1, n3);
    b201 = edge(p1, p3, n1);
    const V3 e = (b210 + b120 + b021 + b012 + b102 + b201) * (1.0f / 6.0f);
    const V3 v = (p1 + p2 + p3) * (1.0f / 3.0f);
    // On a flat triangle e equals v, so the centre stays in the plane.
    b111 = e + (e - v) * 0.5f;
    // Mirrors the summed end normals in the plane perpendicular to the edge: for d = (1,0,0) and
    // both normals (-0.6,0,0.8), k is -2.4 and the result (0.6,0,0.8). A zero-length edge takes k
    // = 0 to avoid dividing by zero.
    auto mid = [](const V3& pi, const V3& pj, const V3& ni, const V3& nj) {
      const V3 d = pj - pi;
      const float len2 = Dot(d, d);
      const float k = len2 > 0.0f ? 2.0f * Dot(d, ni + nj) / len2 : 0.0f;
      return Unit(ni + nj - d * k);
    };
    n110 = mid(p1, p2, n1, n2);
    n011 = mid(p2, p3, n2, n3);
    n101 = mid(p3, p1, n3, n1);
  }

  // With w = 0 just b300, b210, b120 and b030 count, and they depend on p1, p2 and their normals
  // alone, so triangles that share both corners follow the same curve there.
  V3 Position(float u, float v, float w) const {
    return b300 * (u * u * u) + b030 * (v * v * v) + b003 * (w * w * w) +
           b210 * (3 * u * u * v) + b120 * (3 * u * v * v) + b201 * (3 * u * u * w) +
           b021 * (3 * v * v * w) + b102 * (3 * u * w * w) + b012 * (3 * v * w * w) +
           b111 * (6 * u * v * w);
  }
  // The mixed terms carry no factor 2, so the weights need not add up to 1; Unit restores the
  // length.
  V3 Normal(float u, float v, float w, bool quadratic) const {
    if (!quadratic) return Unit(n200 * u + n020 * v + n002 * w);
    return Unit(n200 * (u * u) + n020 * (v * v) + n002 * (w * w) + n110 * (u * v) +
                n011 * (v * w) + n101 * (u * w));
  }
};

// Every component that is neither position nor normal, blended by barycentric weights.
void BlendRest(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, float u,
               float v, float w, const d3d8::VertexLayout& l, std::uint8_t* out) {
  auto floats = [&](int offset, int count) {
    for (int i = 0; i < count; ++i) {
      float fa, fb, fc;
      std::memcpy(&fa, a + offset + 4 * i, 4);
      std::memcpy(&fb, b + offset + 4 * i, 4);
      std::memcpy(&fc, c + offset + 4 * i, 4);
      const float r = fa * u + fb * v + fc * w;
      std::memcpy(out + offset + 4 * i, &r, 4);
    }
  };
  // Blends byte by byte, whatever the channel order. Rounding can leave u = 1 - v - w slightly
  // below zero, hence the clamp before the cast.
  auto colour = [&](int offset) {
    for (int i = 0; i < 4; ++i)
      out[offset + i] = static_cast<std::uint8_t>(
          std::lround(std::clamp(a[offset + i] * u + b[offset + i] * v + c[offset + i] * w, 0.0f, 255.0f)));
  };
  if (l.blendWeights > 0) floats(l.blendOffset, l.blendWeights);
  if (l.pointSize >= 0) floats(l.pointSize, 1);
  if (l.diffuse >= 0) colour(l.diffuse);
  if (l.specular >= 0) colour(l.specular);
  for (int t = 0; t < l.texSets; ++t) floats(l.tex[t], l.texFloats[t]);
}

}  // namespace

// Faces are tessellated independently and share no vertices in the output, so a face yields
// perFace vertices and segs * segs triangles. The input adjacency is ignored.
HRESULT D3DXTessellateNPatches(ID3DXMesh* meshIn, const DWORD*, float segments,
                               BOOL quadraticNormals, ID3DXMesh** meshOut,
                               ID3DXBuffer** adjacencyOut) {
  if (adjacencyOut) *adjacencyOut = nullptr;
  if (!meshIn || !meshOut) return D3DERR_INVALIDCALL;
  *meshOut = nullptr;
  const d3d8::VertexLayout l = d3d8::DescribeVertexFormat(meshIn->GetFVF());
  if (l.normal < 0 || l.positionFloats != 3) return D3DERR_INVALIDCALL;
  // Fractions are cut off: 2.9 gives 2 segments, 0.5 gives 1 and 100 gives 32.
  const int segs = static_cast<int>(std::clamp(std::floor(segments), 1.0f, 32.0f));

  d3dxmesh::MeshData in, out;
  HRESULT hr = d3dxmesh::ReadData(meshIn, in);
  if (FAILED(hr)) return hr;
  const DWORD faces = static_cast<DWORD>(in.indices.size() / 3);
  const DWORD perFace = DWORD(segs + 1) * (segs + 2) / 2;
  // The product is taken in 64 bits so that it cannot wrap before the test. At 32 segments a face
  // has 561 points, which allows 29905 faces.
  if (std::uint64_t(faces) * perFace > 0x1000000) return E_OUTOFMEMORY;
  out.fvf = in.fvf;
  out.vertices.resize(std::size_t(faces) * perFace * l.stride);
  // Index of the first point in row a, whose rows shrink by one point at a time: for segs = 3 they
  // start at 0, 4, 7 and 9.
  auto row = [&](int a) { return DWORD(a * (segs + 1) - a * (a - 1) / 2); };
  for (DWORD f = 0; f < faces; ++f) {
    const std::uint8_t* src[3];
    V3 p[3], n[3];
    for (int k = 0; k < 3; ++k) {
      src[k] = in.vertices.data() + std::size_t(in.indices[f * 3 + k]) * l.stride;
      std::memcpy(&p[k], src[k], 12);
      std::memcpy(&n[k], src[k] + l.normal, 12);
    }
    const Patch patch(p[0], p[1], p[2], n[0], n[1], n[2]);
    const DWORD base = f * perFace;
    for (int a = 0; a <= segs; ++a)
      for (int b = 0; b <= segs - a; ++b) {
        const float v = float(a) / segs, w = float(b) / segs, u = 1.0f - v - w;
        std::uint8_t* dst = out.vertices.data() + std::size_t(base + row(a) + b) * l.stride;
        const V3 pos = patch.Position(u, v, w), nor = patch.Normal(u, v, w, quadraticNormals != 0);
        // Whatever BlendRest does not write stays zero; position and normal go in last.
        std::memset(dst, 0, l.stride);
        BlendRest(src[0], src[1], src[2], u, v, w, l, dst);
        std::memcpy(dst, &pos, 12);
        std::memcpy(dst + l.normal, &nor, 12);
      }
    for (int a = 0; a < segs; ++a)
      for (int b = 0; b < segs - a; ++b) {
        // i1 lies one step towards corner 1 and i2 one step towards corner 2, which keeps the
        // source winding. The last cell of a row has no second triangle: for segs = 3 the rows
        // give 5, 3 and 1.
        const DWORD i0 = base + row(a) + b, i1 = base + row(a + 1) + b, i2 = i0 + 1;
        out.indices.insert(out.indices.end(), {i0, i1, i2});
        out.attributes.push_back(in.attributes[f]);
        if (b < segs - a - 1) {
          out.indices.insert(out.indices.end(), {i1, i1 + 1, i2});
          out.attributes.push_back(in.attributes[f]);
        }
      }
  }
  IDirect3DDevice8* device = nullptr;
  // GetDevice adds a reference, so the device is released once the mesh has been created, whether
  // or not that succeeded.
  if (FAILED(hr = meshIn->GetDevice(&device))) return hr;
  hr = d3dxmesh::CreateFromData(out, meshIn->GetOptions() & ~DWORD(D3DXMESH_32BIT), device, meshOut);
  device->Release();
  if (FAILED(hr)) return hr;
  if (!adjacencyOut) return S_OK;
  if (FAILED(hr = D3DXCreateBuffer((*meshOut)->GetNumFaces() * 12, adjacencyOut))) {
    (*meshOut)->Release();
    *meshOut = nullptr;
    return hr;
  }
  return (*meshOut)->GenerateAdjacency(0.0f, static_cast<DWORD*>((*adjacencyOut)->GetBufferPointer()));
}
