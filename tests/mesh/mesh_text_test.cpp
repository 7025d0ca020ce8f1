/*
 * Builds 3D text from a GDI font and checks the solid that comes out. SelectedFont provides a
 * device context with the font selected, which has to be in place before the text call. The main
 * test measures the extent, then welds equal positions to show that the surface is closed; the
 * other gives input that must be refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "d3dx8_shapes.h"
#include "fake_device.h"
#include "gdi_font.h"
#include "mesh_fixtures.h"

namespace {

using testing_device::FakeDevice;

// The logo's font: height 18, "Arial", as the shape mesh asks for it.
struct SelectedFont {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = nullptr;
  HGDIOBJ previous = nullptr;
  SelectedFont() {
    LOGFONTA lf{};
    lf.lfHeight = 18;
    lf.lfStrikeOut = TRUE;
    std::strcpy(lf.lfFaceName, "Arial");
    font = CreateFontIndirectA(&lf);
    previous = SelectObject(dc, font);
  }
  ~SelectedFont() {
    // A font should not be deleted while it is selected, so the old object goes back into the
    // context first.
    SelectObject(dc, previous);
    DeleteObject(font);
    DeleteDC(dc);
  }
};

TEST(TextMesh, KestrinIsClosedAndHasTheRightExtent) {
  FakeDevice device;
  SelectedFont font;
  ID3DXMesh* mesh = nullptr;
  GLYPHMETRICSFLOAT metrics[7];
  ASSERT_EQ(D3DXCreateTextA(&device, font.dc, "KESTRIN", 0.001f, 0.4f, &mesh, nullptr, metrics), S_OK);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL));
  const d3dxmesh::MeshData data = mesh_test::Read(mesh);
  const std::vector<float> f = mesh_test::Floats(data);
  auto pos = [&](DWORD v) { return D3DXVECTOR3(f[v * 6], f[v * 6 + 1], f[v * 6 + 2]); };

  D3DXVECTOR3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
  for (DWORD v = 0; v < mesh->GetNumVertices(); ++v) {
    const D3DXVECTOR3 p = pos(v);
    lo = D3DXVECTOR3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = D3DXVECTOR3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  }
  // The sum of the seven cell widths is where an eighth letter would start; the last letter has to
  // end a little before it.
  float advance = 0;
  for (const GLYPHMETRICSFLOAT& m : metrics) advance += m.gmfCellIncX;
  // Units of one em from x = 0 on the baseline; capitals about 0.72 em high; depth 0.4 to -z.
  EXPECT_GE(lo.x, 0.0f);
  EXPECT_LT(lo.x, 0.15f);
  EXPECT_GT(hi.x, advance - 0.2f);
  EXPECT_LE(hi.x, advance);
  EXPECT_NEAR(lo.y, 0.0f, 0.02f);  // round letters dip slightly below the baseline
  EXPECT_NEAR(hi.y, 0.72f, 0.05f);
  EXPECT_FLOAT_EQ(lo.z, -0.4f);
  EXPECT_FLOAT_EQ(hi.z, 0.0f);
  EXPECT_NEAR(metrics[0].gmfptGlyphOrigin.y, 0.72f, 0.05f);

  // Closed: with equal positions welded, every edge is used once in each direction, so the caps
  // have no holes and meet the walls everywhere.
  std::map<std::tuple<float, float, float>, DWORD> weld;
  std::vector<DWORD> id(mesh->GetNumVertices());
  for (DWORD v = 0; v < mesh->GetNumVertices(); ++v) {
    const D3DXVECTOR3 p = pos(v);
    // emplace keeps an existing entry, so a vertex gets the number of the first one at its
    // position. The comparison is exact: caps and walls need equal coordinates without any
    // rounding difference, or their edges do not meet.
    id[v] = weld.emplace(std::make_tuple(p.x, p.y, p.z), v).first->second;
  }
  std::map<std::pair<DWORD, DWORD>, int> edges;
  float frontArea = 0, backArea = 0;
  for (DWORD t = 0; t < mesh->GetNumFaces(); ++t) {
    const DWORD* tri = &data.indices[t * 3];
    // Edges keep their direction: triangle 0, 1, 2 enters 0-1, 1-2 and 2-0, and a neighbour wound
    // the same way enters 1-0 for the shared side.
    for (int k = 0; k < 3; ++k) ++edges[{id[tri[k]], id[tri[(k + 1) % 3]]}];
    const D3DXVECTOR3 a = pos(tri[0]), b = pos(tri[1]), c = pos(tri[2]);
    const D3DXVECTOR3 e1 = b - a, e2 = c - a;
    D3DXVECTOR3 n;
    D3DXVec3Cross(&n, &e1, &e2);
    // Caps face away from the letters: the front one (z = -0.4) towards -z.
    if (a.z == -0.4f && b.z == -0.4f && c.z == -0.4f) {
      EXPECT_LE(n.z, 0.0f);
      // The length of the cross product is twice the triangle's area, and in a cap it points
      // straight along z.
      frontArea += -n.z / 2;
    } else if (a.z == 0.0f && b.z == 0.0f && c.z == 0.0f) {
      EXPECT_GE(n.z, 0.0f);
      backArea += n.z / 2;
    } else {
      EXPECT_NEAR(n.z, 0.0f, 1e-6f);
    }
  }
  int unmatched = 0;
  for (const auto& [edge, count] : edges) {
    auto back = edges.find({edge.second, edge.first});
    if (count != 1 || back == edges.end() || back->second != 1) ++unmatched;
  }
  EXPECT_EQ(unmatched, 0);
  EXPECT_GT(frontArea, 0.5f);
  EXPECT_NEAR(frontArea, backArea, 1e-4f);
  mesh->Release();
}

TEST(TextMesh, NeedsAFontAndText) {
  FakeDevice device;
  ID3DXMesh* mesh = nullptr;
  EXPECT_NE(D3DXCreateTextA(&device, nullptr, "A", 0.001f, 0.4f, &mesh, nullptr, nullptr), S_OK);
  EXPECT_EQ(mesh, nullptr);
  SelectedFont font;
  // A space has no outline, so there is nothing to extrude.
  EXPECT_NE(D3DXCreateTextA(&device, font.dc, " ", 0.001f, 0.4f, &mesh, nullptr, nullptr), S_OK);
  EXPECT_NE(D3DXCreateTextA(&device, font.dc, nullptr, 0.001f, 0.4f, &mesh, nullptr, nullptr), S_OK);
}

}  // namespace
