// Draws that need no GL change between them reach GL as one call. Whatever comes between two
// draws, the pictures (the final one and any read back on the way) must be those of drawing one
// by one, and only draws with nothing of GL changed between them may share a call.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "d3d8_testing.h"
#include "render_helpers.h"

using namespace d3d8test;

namespace {

// Runs each drawing sequence twice on one device, first with draw queueing off and then with it
// on, and compares the pictures pixel by pixel. Draw sets the mode, rebuilds the buffers, textures
// and state through Start, runs the body, reads the target back and counts the GL draw calls.
// ExpectSamePictures pairs the two runs and also holds the queued one to an exact call count, so a
// queue that draws correctly but splits too often fails as well. The parameterised cases put one
// action between quad 0 and quads 1 and 2, while the later tests bring their own bodies for index
// buffers, world matrices and a second device.
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr UINT kSize = 64;
constexpr int kQuads = 4;

// Quad i: 16 x 20 pixels from (10 i + 4, 8), overlapping its neighbours, half transparent, so
// that a draw missing, drawn twice, from stale data or out of order changes pixels.
ScreenVertex Corner(int quad, int corner, uint32_t tint) {
  // Bit 0 of corner picks the right edge and bit 1 the bottom one, for position and texture
  // coordinate alike. Quad 1, corner 3 is at x = 10 + 4 + 16 = 30, y = 8 + 20 = 28, with u = v =
  // 1.
  const float x = 10.0f * quad + 4.0f + (corner & 1 ? 16.0f : 0.0f);
  const float y = 8.0f + (corner & 2 ? 20.0f : 0.0f);
  // One colour a quad, so quad must stay below kQuads. The tint is XORed in: 0x00ffffff turns
  // 0x80ff4000 into 0x8000bfff, and a tint with a zero top byte leaves alpha alone.
  const uint32_t colours[kQuads] = {0x80ff4000, 0x8000ff40, 0x804000ff, 0x80ffff00};
  return {x, y, 0.5f, 1.0f, colours[quad] ^ tint, corner & 1 ? 1.0f : 0.0f, corner & 2 ? 1.0f : 0.0f};
}

// Six vertices a quad, as triangle lists.
void FillQuads(BYTE* out, int first, int count, uint32_t tint) {
  // Both triangles wind the same way and share the diagonal between corners 1 and 2. Vertices 3
  // and 5 of a quad therefore repeat vertices 1 and 2, which matters to anything that indexes this
  // list.
  static constexpr int kCorners[6] = {0, 1, 2, 1, 3, 2};
  // out is where quad `first` itself goes, not the start of a whole buffer: first only chooses
  // positions and colours, and writing begins at v[0]. The caller provides room for count * 6
  // vertices.
  auto* v = reinterpret_cast<ScreenVertex*>(out);
  for (int q = 0; q < count; ++q)
    for (int i = 0; i < 6; ++i) v[q * 6 + i] = Corner(first + q, kCorners[i], tint);
}

// The two texel patterns differ in colour as well as layout, so sampling the wrong texture shows
// in the picture.
uint32_t Checker(UINT x, UINT y) { return (x + y) % 2 ? 0xffffffff : 0xff808080; }
uint32_t Stripes(UINT x, UINT) { return x % 2 ? 0xffff00ff : 0xff00ffff; }

class DrawQueue : public ::testing::Test {
 public:
  void SetUp() override {
    device = D3D8CreateTestDevice(kSize, kSize);
    ASSERT_NE(device, nullptr);
  }
  void TearDown() override {
    if (device) {
      // A count of 0 means this was the last reference to the device, so a case must give back
      // whatever it took that holds one.
      EXPECT_EQ(device->Release(), 0u);
    }
  }

  // Fresh resources and state for one run.
  void Start() {
    // Drops what an earlier run may have left before the pointers are overwritten. On the first
    // run they are null and only the bindings are cleared.
    Release();
    ASSERT_EQ(device->CreateVertexBuffer(kQuads * 6 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, kScreenFvf,
                                         D3DPOOL_MANAGED, &vb),
              D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(kQuads * 6 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, kScreenFvf,
                                         D3DPOOL_MANAGED, &other),
              D3D_OK);
    Write(vb, 0, kQuads, 0, 0);
    // The second buffer holds the same quads with red, green and blue inverted, so a draw that
    // reads the wrong buffer keeps its shape but changes colour.
    Write(other, 0, kQuads, 0x00ffffff, 0);
    texture = MakeTexture(device, 2, 2, Checker);
    otherTexture = MakeTexture(device, 2, 2, Stripes);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff101010, 1.0f, 0);
    // All quads lie at depth 0.5. With the depth test off, the order of drawing alone decides what
    // shows where they overlap.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Everything a case changes starts where it did in the other run.
    const D3DVIEWPORT8 whole = {0, 0, kSize, kSize, 0.0f, 1.0f};
    device->SetViewport(&whole);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    device->SetVertexShader(kScreenFvf);
    device->SetStreamSource(0, vb, sizeof(ScreenVertex));
  }
  void Write(IDirect3DVertexBuffer8* buffer, int first, int count, uint32_t tint, DWORD flags) {
    BYTE* p = nullptr;
    // Offset and size are in bytes, six vertices a quad: first = 1, count = 2 locks vertices 6 to
    // 17. The pointer that comes back already stands at quad `first`, as FillQuads expects.
    ASSERT_EQ(buffer->Lock(first * 6 * sizeof(ScreenVertex), count * 6 * sizeof(ScreenVertex), &p, flags), D3D_OK);
    FillQuads(p, first, count, tint);
    buffer->Unlock();
  }
  void DrawQuad(int q) { ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, q * 6, 2), D3D_OK); }
  void Release() {
    if (!device) return;
    // Unbinding comes first so that the device does not keep a reference to what is released
    // below. The pointers are then set to null, which lets Start and Draw both call this without
    // releasing anything twice.
    device->SetStreamSource(0, nullptr, 0);
    device->SetTexture(0, nullptr);
    for (IUnknown** p : {reinterpret_cast<IUnknown**>(&vb), reinterpret_cast<IUnknown**>(&other),
                         reinterpret_cast<IUnknown**>(&texture), reinterpret_cast<IUnknown**>(&otherTexture)})
      if (*p) (*p)->Release(), *p = nullptr;
  }

  // The pictures a run reads back on its way and at its end, and the GL draw calls it made.
  struct Run {
    // In order of reading: those the body adds come first, and Draw appends the final one, so
    // back() is the finished picture.
    std::vector<Picture> pictures;
    size_t calls = 0;
  };
  template <class Body>
  Run Draw(bool queueing, Body&& body) {
    // The mode is set before Start so that the whole run, its setup included, happens in it. It
    // stays on the device afterwards, which is why each run sets it anew.
    D3D8SetDrawQueueing(device, queueing);
    Start();
    Run run;
    // Taken after Start, so that only calls made from the body onwards count.
    const size_t before = D3D8GlDrawCalls(device);
    body(run);
    run.pictures.push_back(ReadBack(device));
    // The count is read after the final read-back, because until then the last draws may still be
    // waiting in the queue and would be missing from it.
    run.calls = D3D8GlDrawCalls(device) - before;
    Release();
    return run;
  }
  static size_t Differing(const Picture& a, const Picture& b) {
    size_t n = 0;
    // Compares whole ARGB words over the length both pictures have. The extra 1 below keeps
    // pictures of different sizes from counting as equal.
    for (size_t i = 0; i < a.argb.size() && i < b.argb.size(); ++i) n += a.argb[i] != b.argb[i];
    return n + (a.argb.size() != b.argb.size() ? 1 : 0);
  }
  template <class Body>
  void ExpectSamePictures(const char* what, size_t queuedCalls, Body&& body) {
    SCOPED_TRACE(what);
    // The body runs twice on the same device, so it must be repeatable and put back any state that
    // Start does not set.
    const Run single = Draw(false, body), queued = Draw(true, body);
    // Stops here on a mismatch, since the loop below indexes both lists with one counter.
    ASSERT_EQ(single.pictures.size(), queued.pictures.size());
    for (size_t i = 0; i < single.pictures.size(); ++i)
      EXPECT_EQ(Differing(single.pictures[i], queued.pictures[i]), 0u) << "picture " << i;
    EXPECT_EQ(queued.calls, queuedCalls);
    // The scene is not blank: the quads are there to compare.
    EXPECT_GT(single.pictures.back().Count(0x101010), 0u);
    EXPECT_LT(single.pictures.back().Count(0x101010), static_cast<size_t>(kSize * kSize));
  }

  IDirect3DDevice8* device = nullptr;
  IDirect3DVertexBuffer8 *vb = nullptr, *other = nullptr;
  IDirect3DTexture8 *texture = nullptr, *otherTexture = nullptr;
};

// Quad 0, then what the case does, then quads 1 and 2 (which always share a call).
struct Between {
  const char* name;
  // A plain function pointer, so the cases are lambdas without captures and get the fixture and
  // the picture list as arguments.
  void (*act)(IDirect3DDevice8* device, DrawQueue* fixture, std::vector<Picture>* pictures);
  // 1 when the action leaves the queue open, 2 when it parts quad 0 from the other two, 3 when it
  // also draws something itself.
  size_t queuedCalls;
};

class DrawQueueBetween : public DrawQueue, public ::testing::WithParamInterface<Between> {};

TEST_P(DrawQueueBetween, PicturesAreThoseOfDrawingOneByOne) {
  const Between c = GetParam();
  ExpectSamePictures(c.name, c.queuedCalls, [&](Run& run) {
    DrawQuad(0);
    c.act(device, this, &run.pictures);
    DrawQuad(1);
    DrawQuad(2);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawQueueBetween,
    ::testing::Values(
        Between{"nothing", [](IDirect3DDevice8*, DrawQueue*, std::vector<Picture>*) {}, 1},
        // What a font's End restores and its next draw sets again changes nothing of GL.
        Between{"states set and set back",
                [](IDirect3DDevice8* d, DrawQueue* f, std::vector<Picture>*) {
                  // Each value here differs from the one Start set or the one put back below, but
                  // no draw happens in between. Expecting one call means that state has to be
                  // judged when a draw needs it, not at each Set call.
                  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
                  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
                  d->SetRenderState(D3DRS_LIGHTING, TRUE);
                  d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
                  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
                  d->SetTexture(0, f->otherTexture);
                  d->SetStreamSource(0, f->other, sizeof(ScreenVertex));
                  d->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
                  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
                  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
                  d->SetRenderState(D3DRS_LIGHTING, FALSE);
                  d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
                  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
                  d->SetTexture(0, f->texture);
                  d->SetStreamSource(0, f->vb, sizeof(ScreenVertex));
                  d->SetVertexShader(kScreenFvf);
                },
                1},
        Between{"a blend change",
                [](IDirect3DDevice8* d, DrawQueue*, std::vector<Picture>*) {
                  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
                },
                2},
        Between{"a program change",
                [](IDirect3DDevice8* d, DrawQueue*, std::vector<Picture>*) {
                  // Stage 0 now passes its second argument through instead of multiplying it by
                  // the texture.
                  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
                },
                2},
        Between{"a sampler change",
                [](IDirect3DDevice8* d, DrawQueue*, std::vector<Picture>*) {
                  // The magnifying filter is the one that matters: a 2 x 2 texture is stretched
                  // over 16 x 20 pixels.
                  d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
                },
                2},
        Between{"another texture",
                [](IDirect3DDevice8* d, DrawQueue* f, std::vector<Picture>*) { d->SetTexture(0, f->otherTexture); },
                2},
        Between{"another vertex buffer",
                [](IDirect3DDevice8* d, DrawQueue* f, std::vector<Picture>*) {
                  d->SetStreamSource(0, f->other, sizeof(ScreenVertex));
                },
                2},
        // The first draw was made before the lock: it shows the old vertices.
        Between{"the vertices rewritten",
                [](IDirect3DDevice8*, DrawQueue* f, std::vector<Picture>*) { f->Write(f->vb, 0, kQuads, 0x00ff00ff, 0); },
                2},
        Between{"vertices added without overwriting",
                [](IDirect3DDevice8*, DrawQueue* f, std::vector<Picture>*) {
                  // Rewrites quads 1 and 2 only, vertices 6 to 17. Quad 0 was drawn from vertices
                  // 0 to 5, which stay as they were, yet the write still ends the shared call.
                  f->Write(f->vb, 1, 2, 0x0000ffff, D3DLOCK_NOOVERWRITE);
                },
                2},
        Between{"a read-only lock",
                [](IDirect3DDevice8*, DrawQueue* f, std::vector<Picture>*) {
                  BYTE* p = nullptr;
                  // Offset and size 0 lock the whole buffer. Nothing is written, so the queued
                  // draw stays valid and the call is still shared.
                  f->vb->Lock(0, 0, &p, D3DLOCK_READONLY);
                  f->vb->Unlock();
                },
                1},
        Between{"the texels rewritten",
                [](IDirect3DDevice8*, DrawQueue* f, std::vector<Picture>*) {
                  D3DLOCKED_RECT r;
                  f->texture->LockRect(0, &r, nullptr, 0);
                  // Two rows of Pitch bytes cover the whole 2 x 2 level, making each texel
                  // 0x40404040. Quad 0 must still show the checker.
                  std::memset(r.pBits, 0x40, 2 * r.Pitch);
                  f->texture->UnlockRect(0);
                },
                2},
        // The vertex buffer the first draw read goes while it may still be queued.
        Between{"the vertex buffer freed",
                [](IDirect3DDevice8* d, DrawQueue* f, std::vector<Picture>*) {
                  // Binding the other buffer first takes the device's binding off vb, so the
                  // release below can really free it. The null pointer then keeps the fixture from
                  // releasing it again.
                  d->SetStreamSource(0, f->other, sizeof(ScreenVertex));
                  f->vb->Release();
                  f->vb = nullptr;
                },
                2},
        Between{"a buffer made",
                [](IDirect3DDevice8* d, DrawQueue*, std::vector<Picture>*) {
                  IDirect3DIndexBuffer8* ib = nullptr;
                  // This buffer is never bound or drawn from; making it is enough to end the
                  // shared call.
                  d->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib);
                  ib->Release();
                },
                2},
        Between{"a clear",
                [](IDirect3DDevice8* d, DrawQueue*, std::vector<Picture>*) {
                  // Rows 12 to 15 over the full width, through the quads' rows 8 to 27. The band
                  // must cover quad 0 and lie under quads 1 and 2, so a clear out of order shows.
                  const D3DRECT r = {0, 12, 64, 16};
                  d->Clear(1, &r, D3DCLEAR_TARGET, 0xff00ff00, 1.0f, 0);
                },
                2},
        Between{"a read-back",
                [](IDirect3DDevice8* d, DrawQueue*, std::vector<Picture>* pictures) { pictures->push_back(ReadBack(d)); },
                2},
        Between{"a smaller viewport",
                [](IDirect3DDevice8* d, DrawQueue*, std::vector<Picture>*) {
                  // The right edge at 22 lies beyond quad 0 (x 4 to 20), inside quad 1 (14 to 30)
                  // and before quad 2 (24 to 40).
                  const D3DVIEWPORT8 v = {0, 0, 22, 64, 0.0f, 1.0f};
                  d->SetViewport(&v);
                },
                2},
        Between{"a draw from user memory",
                [](IDirect3DDevice8* d, DrawQueue* f, std::vector<Picture>*) {
                  // The vertices live on the stack and are gone when the lambda returns, so a draw
                  // still waiting then could not read them from here.
                  BYTE quad[6 * sizeof(ScreenVertex)];
                  FillQuads(quad, 3, 1, 0);
                  d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(ScreenVertex));
                  // DrawPrimitiveUP leaves stream 0 unset, so quads 1 and 2 need their buffer
                  // bound again. The three calls are quad 0, quad 3, and quads 1 and 2 together.
                  d->SetStreamSource(0, f->vb, sizeof(ScreenVertex));
                },
                3},
        Between{"a present",
                [](IDirect3DDevice8* d, DrawQueue*, std::vector<Picture>*) { d->Present(nullptr, nullptr, nullptr, nullptr); },
                2}),
    [](const ::testing::TestParamInfo<Between>& info) {
      // Test names may hold only letters, digits and underscores: "a read-back" becomes
      // "a_read_back". Case names must still differ after this.
      std::string name;
      for (const char* c = info.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// Indexed draws of one index buffer with their own base vertices share a call too; rewritten
// indices end it.
TEST_F(DrawQueue, IndexedDrawsWithTheirOwnBaseVerticesShareACall) {
  // Two sets of six for the same quad: the first takes the list in order, the second winds both
  // triangles the other way, which shows equally with culling off.
  const uint16_t indices[12] = {0, 1, 2, 3, 4, 5, 0, 2, 1, 3, 5, 4};
  const auto indexed = [&](bool rewrite) {
    return [this, rewrite, &indices](Run&) {
      IDirect3DIndexBuffer8* ib = nullptr;
      ASSERT_EQ(device->CreateIndexBuffer(sizeof indices, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
      BYTE* p = nullptr;
      ib->Lock(0, 0, &p, 0);
      std::memcpy(p, indices, sizeof indices);
      ib->Unlock();
      for (int q = 0; q < 3; ++q) {
        // The base vertex is added to each index: for q = 1, index 2 reads vertex 8. That draw
        // also starts at index 6, so the shared call has to keep a base and a start for each draw.
        device->SetIndices(ib, static_cast<UINT>(q * 6));
        ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 6, q == 1 ? 6 : 0, 2), D3D_OK);
        if (rewrite && q == 0) {
          ib->Lock(0, 12, &p, 0);
          // Vertices 1 and 3 are the same corner, so (0, 1, 3) has no area and (0, 3, 2) is the
          // upper left half. Quad 2 reads these indices and shows only that half, while quad 0,
          // drawn before the rewrite, must stay whole.
          const uint16_t fan[6] = {0, 1, 3, 0, 3, 2};
          std::memcpy(p, fan, sizeof fan);
          ib->Unlock();
        }
      }
      // Start does not reset the indices, so they are unbound here. The final read-back comes
      // after the body returns, so the index buffer is released while draws from it may still be
      // queued.
      device->SetIndices(nullptr, 0);
      ib->Release();
    };
  };
  ExpectSamePictures("indexed", 1, indexed(false));
  ExpectSamePictures("indices rewritten", 2, indexed(true));
}

// The world-view matrices live in one buffer all programs read: a new world, or vertex blending
// between two, must not reach a draw queued before it.
TEST_F(DrawQueue, EachDrawKeepsItsOwnWorld) {
  // The member order and the 20-byte size must match the vertex format, as the struct's size is
  // passed as the stride.
  struct BlendQuad {  // D3DFVF_XYZB1 | D3DFVF_DIFFUSE
    float x, y, z, weight;
    D3DCOLOR colour;
  };
  const auto worlds = [&](Run&) {
    PixelSpace(device, kSize, kSize);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTexture(0, nullptr);
    IDirect3DVertexBuffer8* quad = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(BlendQuad), 0, D3DFVF_XYZB1 | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &quad),
              D3D_OK);
    BYTE* p = nullptr;
    quad->Lock(0, 0, &p, 0);
    // With blending on, a corner moves by (1 - weight) of the way from the first world to the
    // second, here (10, -12) apart: weight 1 stays, 0.5 moves (5, -6), and 0 moves the full
    // distance.
    const BlendQuad v[4] = {{-8, -8, 0.5f, 1.0f, 0x80ff0000}, {-8, 8, 0.5f, 0.5f, 0x8000ff00},
                            {8, -8, 0.5f, 0.25f, 0x800000ff}, {8, 8, 0.5f, 0.0f, 0x80ffffff}};
    std::memcpy(p, v, sizeof v);
    quad->Unlock();
    device->SetVertexShader(D3DFVF_XYZB1 | D3DFVF_DIFFUSE);
    device->SetStreamSource(0, quad, sizeof(BlendQuad));
    // The first and last draws share a place, but only the last is blended, so the two still cover
    // different pixels.
    const float at[4][2] = {{-20, 10}, {-6, 4}, {8, -2}, {-20, 10}};
    for (int i = 0; i < 4; ++i) {
      const D3DMATRIX world = Translation(at[i][0], at[i][1], 0);
      device->SetTransform(D3DTS_WORLD, &world);
      // The last draws blend towards a second world that moves the weighted corners.
      device->SetRenderState(D3DRS_VERTEXBLEND, i >= 2 ? D3DVBF_1WEIGHTS : D3DVBF_DISABLE);
      // Set for the unblended draws too, so the second matrix also changes while earlier draws may
      // be waiting.
      const D3DMATRIX second = Translation(at[i][0] + 10, at[i][1] - 12, 0);
      device->SetTransform(D3DTS_WORLD1, &second);
      ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    }
    // Start does not reset vertex blending, and the next run uses the same device.
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    device->SetStreamSource(0, nullptr, 0);
    quad->Release();
  };
  ExpectSamePictures("worlds", 4, worlds);

  // Many worlds in a row, from vertices in order and from indices.
  const auto many = [&](bool indexed) {
    return [this, indexed](Run&) {
      PixelSpace(device, kSize, kSize);
      device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      device->SetTexture(0, nullptr);
      IDirect3DVertexBuffer8* triangle = nullptr;
      ASSERT_EQ(device->CreateVertexBuffer(3 * sizeof(ColourVertex), 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED,
                                           &triangle),
                D3D_OK);
      BYTE* p = nullptr;
      triangle->Lock(0, 0, &p, 0);
      const ColourVertex v[3] = {{0, 0, 0.5f, 0x40ff8000}, {4, 7, 0.5f, 0x4000ff80}, {7, 1, 0.5f, 0x408000ff}};
      std::memcpy(p, v, sizeof v);
      triangle->Unlock();
      device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
      device->SetStreamSource(0, triangle, sizeof(ColourVertex));
      IDirect3DIndexBuffer8* ib = nullptr;
      ASSERT_EQ(device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
      ib->Lock(0, 0, &p, 0);
      // A rotation of 0, 1, 2: the same triangle with the same winding, so the indexed run draws
      // the same shapes as the plain one.
      const uint16_t order[3] = {2, 0, 1};
      std::memcpy(p, order, sizeof order);
      ib->Unlock();
      device->SetIndices(ib, 0);
      for (int i = 0; i < 70; ++i) {
        // A grid of ten columns and seven rows: i = 0 is at (-27, -24), i = 69 at (27, 24). The
        // integer division i / 10 gives the row.
        const D3DMATRIX world = Translation(static_cast<float>(i % 10) * 6 - 27, static_cast<float>(i / 10) * 8 - 24, 0);
        device->SetTransform(D3DTS_WORLD, &world);
        if (indexed) ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3D_OK);
        else ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
      }
      device->SetIndices(nullptr, 0);
      device->SetStreamSource(0, nullptr, 0);
      ib->Release();
      triangle->Release();
    };
  };
  // Each draw has a world of its own, so none can share a call, however long the row of draws
  // gets.
  ExpectSamePictures("many worlds", 70, many(false));
  ExpectSamePictures("many worlds, indexed", 70, many(true));
}

// A queue left at a device's release, and another device's work in between, lose nothing.
TEST_F(DrawQueue, AnotherDeviceBetweenLeavesTheQueueToItsOwn) {
  const Run single = Draw(false, [&](Run&) { DrawQuad(0), DrawQuad(1); });
  const Run queued = Draw(true, [&](Run&) {
    DrawQuad(0);
    // Quad 0 may still be queued on the first device while this one is made, cleared, read back
    // and released.
    IDirect3DDevice8* second = D3D8CreateTestDevice(16, 16);
    ASSERT_NE(second, nullptr);
    second->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff0000ff, 1.0f, 0);
    EXPECT_EQ(ReadBack(second).Rgb(3, 3), 0x0000ffu);
    EXPECT_EQ(second->Release(), 0u);
    DrawQuad(1);
  });
  // Both quads still share one call. A clear or read-back on the same device would have split
  // them, but the second device's work must leave this queue open.
  EXPECT_EQ(queued.calls, 1u);
  EXPECT_EQ(Differing(single.pictures.back(), queued.pictures.back()), 0u);
}

}  // namespace
