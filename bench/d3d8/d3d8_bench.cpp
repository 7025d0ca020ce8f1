// Frame cost of the device on the software rasteriser at 1024 x 768: a lattice of 200 small
// textured additive meshes with state changes between draws, a full-screen textured quad, and
// the CPU time of the layer's calls per draw. Run under a display: scripts/with-xvfb.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "d3d8_testing.h"

// Counts C++ allocations, to show that warm frames make none in our layer.
static std::atomic<size_t> g_allocations{0};
// Replaces the global operator new, so the count also takes in what the benchmark library and
// standard containers allocate, while direct malloc calls stay uncounted. A size of 0 becomes 1
// because malloc(0) may return null, which would be taken here for running out of memory.
__attribute__((noinline)) void* operator new(size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The operator new above takes its memory from malloc, so both forms of delete must give it back
// with free.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr UINT kWidth = 1024, kHeight = 768;

// Eight floats, 32 bytes. Field order and size must agree with the vertex code 0x112 and the
// stride of 32 that latticeDraw passes.
struct LitVertex {
  float x, y, z, nx, ny, nz, u, v;
};
// 12 + 4 + 8 = 24 bytes, tied in the same way to the code 0x142 and the stride of 24 in
// fullScreenQuad.
struct QuadVertex {
  float x, y, z;
  D3DCOLOR colour;
  float u, v;
};

D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Leaves out time the thread spends blocked and the work of other threads. Only the difference
// between two calls on the same thread means anything.
double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// A device with what the star intro's lattice draws: one small star-like mesh (a flattened
// octahedron, 6 vertices, 8 faces), two textures, a light, a perspective camera.
struct Scene {
  IDirect3DDevice8* device = nullptr;
  IDirect3DVertexBuffer8* vb = nullptr;
  IDirect3DIndexBuffer8* ib = nullptr;
  IDirect3DVertexBuffer8* quad = nullptr;
  IDirect3DTexture8* textures[2] = {};

  // Returns false, with nothing created, when there is no device. State set here and not touched
  // by the draw methods, such as the light and the filters, holds for every later frame.
  bool make() {
    device = D3D8CreateTestDevice(kWidth, kHeight);
    if (!device) return false;
    const LitVertex v[6] = {{1, 0, 0, 1, 0, 0, 1, 0.5f},  {-1, 0, 0, -1, 0, 0, 0, 0.5f},
                            {0, 1, 0, 0, 1, 0, 0.5f, 0},  {0, -1, 0, 0, -1, 0, 0.5f, 1},
                            {0, 0, 0.3f, 0, 0, 1, 0.5f, 0.5f}, {0, 0, -0.3f, 0, 0, -1, 0.5f, 0.5f}};
    // Each face joins two neighbours of the rim (vertices 0 to 3) to a tip: the first four faces
    // use vertex 4, the last four vertex 5. The rim pairs are reversed for the second tip, which
    // keeps the winding the same seen from outside.
    const uint16_t idx[24] = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
    BYTE* p = nullptr;
    device->CreateVertexBuffer(sizeof v, D3DUSAGE_WRITEONLY, 0x112, D3DPOOL_MANAGED, &vb);
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, v, sizeof v);
    vb->Unlock();
    device->CreateIndexBuffer(sizeof idx, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib);
    ib->Lock(0, 0, &p, 0);
    std::memcpy(p, idx, sizeof idx);
    ib->Unlock();
    // Positions are in pixels from the screen centre. The strip order is bottom left, top left,
    // bottom right, top right, so the first triangle runs clockwise on screen and is kept under
    // D3DCULL_CCW. v is 1 at the bottom because texture rows run downwards.
    const QuadVertex q[4] = {{-512, -384, 0.5f, 0xffffffff, 0, 1}, {-512, 384, 0.5f, 0xffffffff, 0, 0},
                             {512, -384, 0.5f, 0xffffffff, 1, 1}, {512, 384, 0.5f, 0xffffffff, 1, 0}};
    device->CreateVertexBuffer(sizeof q, 0, 0x142, D3DPOOL_DEFAULT, &quad);
    quad->Lock(0, 0, &p, 0);
    std::memcpy(p, q, sizeof q);
    quad->Unlock();
    for (int t = 0; t < 2; ++t) {
      // A level count of 0 asks for the whole mip chain, nine levels from 256 down to 1, and the
      // loop below fills each one.
      device->CreateTexture(256, 256, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &textures[t]);
      for (UINT level = 0; level < textures[t]->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc;
        textures[t]->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT r;
        textures[t]->LockRect(level, &r, nullptr, 0);
        // Pitch is in bytes and may exceed the row's width, so the row is found on a BYTE pointer
        // before the cast. The 90 shifts red to make the two textures differ: x = 10, y = 3, t = 1
        // gives red 160, green 15, blue 9, or 0xffa00f09.
        for (UINT y = 0; y < desc.Height; ++y)
          for (UINT x = 0; x < desc.Width; ++x)
            reinterpret_cast<uint32_t*>(static_cast<BYTE*>(r.pBits) + y * r.Pitch)[x] =
                0xff000000u | ((x * 7 + t * 90) & 0xff) << 16 | ((y * 5) & 0xff) << 8 | ((x ^ y) & 0xff);
        textures[t]->UnlockRect(level);
      }
    }
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = light.Ambient = {1, 1, 1, 0};
    light.Direction = {0, -0.70710677f, 0.70710677f};
    light.Range = 1000;
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, 0xffcccccc);
    for (DWORD s = 0; s < 2; ++s)
      for (auto state : {D3DTSS_MINFILTER, D3DTSS_MAGFILTER, D3DTSS_MIPFILTER})
        device->SetTextureStageState(s, state, D3DTEXF_LINEAR);
    return true;
  }

  // Puts the lattice 40 units in front of the eye, with a vertical field of view of 0.8 radians
  // and planes at 1 and 3000: z = 1 gives depth 0 and z = 3000 gives depth 1. It must run before
  // each lattice, since fullScreenQuad replaces both matrices.
  void camera() {
    D3DMATRIX view = Identity(), proj{};
    view._43 = 40;
    const float y = 1.0f / std::tan(0.4f);
    proj._11 = y * kHeight / kWidth, proj._22 = y, proj._33 = 3000.0f / 2999.0f, proj._34 = 1;
    proj._43 = -3000.0f / 2999.0f;
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &proj);
  }

  // One lattice draw as a mesh object does it: settings, textures, additive blend, the preset of
  // code 300 (sphere map on both stages), material, the draw, and the restores.
  void latticeDraw(int i, float time) {
    D3DMATRIX world = Identity();
    // Twenty columns by ten rows, 3 units apart and centred on the origin. For i = 47, column 7
    // and row 2 give x = 21 - 28.5 = -7.5 and y = 6 - 13.5 = -7.5.
    world._41 = static_cast<float>(i % 20) * 3.0f - 28.5f;
    world._42 = static_cast<float>(i / 20) * 3.0f - 13.5f;
    world._43 = std::sin(time + static_cast<float>(i)) * 5.0f;
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device->SetTexture(0, textures[0]);
    device->SetTexture(1, textures[1]);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // Maps a normal's x and y from -1..1 to texture coordinates 0..1, with v flipped: a normal
    // pointing straight up (y = 1) gives v = 0.
    D3DMATRIX sphere = Identity();
    sphere._11 = 0.5f, sphere._22 = -0.5f, sphere._41 = 0.5f, sphere._42 = 0.5f;
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTransform(D3DTS_TEXTURE0, &sphere);
    device->SetTransform(D3DTS_TEXTURE1, &sphere);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    // The colour is texture 0 times texture 1. The lit vertex colour is not an argument of either
    // colour stage.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    D3DMATERIAL8 m{};
    m.Diffuse = m.Ambient = {0.8f, 0.8f, 0.8f, 0.5f};
    device->SetMaterial(&m);
    device->SetVertexShader(0x112);
    device->SetStreamSource(0, vb, 32);
    device->SetIndices(ib, 0);
    // Eight triangles use all 24 indices, which refer to 6 vertices.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 6, 0, 8);
    // fullScreenQuad relies on this restore: it samples with the vertices' own u and v and does
    // not set these states itself, so the sphere mapping would otherwise carry over into it.
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  }

  void lattice(float time) {
    camera();
    for (int i = 0; i < 200; ++i) latticeDraw(i, time);
  }

  // The scale turns pixels into clip space: 512 * 2 / 1024 = 1. Depth test and lighting are put
  // back at the end because latticeDraw does not set them; the blend and colour stage settings can
  // stay, as latticeDraw sets its own.
  void fullScreenQuad() {
    D3DMATRIX identity = Identity(), ortho = Identity();
    ortho._11 = 2.0f / kWidth, ortho._22 = 2.0f / kHeight;
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &ortho);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTexture(0, textures[0]);
    device->SetTexture(1, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetVertexShader(0x142);
    device->SetStreamSource(0, quad, 24);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
  }

  // Waits for the rasteriser by reading one pixel back.
  void finish() {
    std::vector<uint32_t> pixels;
    UINT w, h;
    D3D8ReadBackBuffer(device, &pixels, &w, &h);
  }

  // Unbinds everything first, so that the device no longer refers to the objects when they are
  // released, and releases the device last. A scene whose make() failed has nothing to release.
  ~Scene() {
    if (!device) return;
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
    for (auto* t : textures) t->Release();
    vb->Release();
    ib->Release();
    quad->Release();
    device->Release();
  }
};

// Built on first use and shared by the benchmarks, so device state left by one is what the next
// starts with. Without a device the whole program aborts.
Scene& TheScene() {
  static Scene scene;
  static const bool made = scene.make();
  if (!made) std::abort();
  return scene;
}

void FrameLattice(benchmark::State& state) {
  Scene& s = TheScene();
  float time = 0;
  size_t allocations = 0;
  for (auto _ : state) {
    const size_t before = g_allocations;
    s.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    s.device->BeginScene();
    // The step is that of 25 frames a second. It changes the world matrices from frame to frame,
    // so they are not mere repeats.
    s.lattice(time += 0.04f);
    s.device->EndScene();
    s.device->Present(nullptr, nullptr, nullptr, nullptr);
    // Counted before finish(), whose pixel vector allocates on each call.
    allocations += g_allocations - before;
    s.finish();
  }
  state.counters["draws/frame"] = 200;
  state.counters["allocations/frame"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
// Real time is needed because the rasteriser works in its own threads, which the main thread's CPU
// time would miss.
BENCHMARK(FrameLattice)->Unit(benchmark::kMillisecond)->UseRealTime();

// The opposite load to the lattice: a single draw that blends 1024 * 768 = 786,432 pixels.
void FrameFullScreenQuad(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    s.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    s.device->BeginScene();
    s.fullScreenQuad();
    s.device->EndScene();
    s.device->Present(nullptr, nullptr, nullptr, nullptr);
    s.finish();
  }
}
BENCHMARK(FrameFullScreenQuad)->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU time of the calling thread for one lattice draw (our state handling, uniform and buffer
// updates, and the GL submission: the scene ends inside the timing, which issues any queued
// draws), without waiting for the rasteriser's threads.
void CpuPerLatticeDraw(benchmark::State& state) {
  Scene& s = TheScene();
  float time = 0;
  double cpu = 0;
  size_t draws = 0;
  for (auto _ : state) {
    s.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    // Starts after Clear to leave its cost out. The finish() below the second reading keeps
    // unfinished work from piling up into the next iteration.
    const double start = ThreadSeconds();
    s.device->BeginScene();
    s.lattice(time += 0.04f);
    s.device->EndScene();
    cpu += ThreadSeconds() - start;
    draws += 200;
    s.finish();
  }
  // Seconds to microseconds: 0.4 s over 100 iterations is 20,000 draws, or 20 us each. The
  // benchmark's own time column still covers the whole iteration, waiting included.
  state.counters["us/draw (thread cpu)"] = cpu / static_cast<double>(draws) * 1e6;
}
BENCHMARK(CpuPerLatticeDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// The read-back the frame benchmarks use to wait for the rasteriser, alone.
void ReadBackOnly(benchmark::State& state) {
  Scene& s = TheScene();
  // Nothing is drawn between the calls, so this figure can be set against the frame times to judge
  // the share of the read-back.
  for (auto _ : state) s.finish();
}
BENCHMARK(ReadBackOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// A state change that repeats the current value.
void RedundantRenderState(benchmark::State& state) {
  Scene& s = TheScene();
  // Sets the value before the loop, so that even the first timed call is a repeat.
  s.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  for (auto _ : state) benchmark::DoNotOptimize(s.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW));
}
BENCHMARK(RedundantRenderState);

}  // namespace

BENCHMARK_MAIN();
