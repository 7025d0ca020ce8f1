/*
 * Implements an in-memory Direct3D 8 device whose surfaces are arrays of 32-bit words. A texture
 * builds its chain of surfaces and forwards description and lock calls to the chosen level. The
 * device hands out these objects under COM reference rules, holds references to the current target
 * and depth buffer, and writes a text log of creation, target, viewport and scene calls. Calls are
 * logged before they are checked, so a refused call still shows up in the log.
 */
#include "fake_device.h"

#include <algorithm>

// Rows are three texels longer than the picture, so code that takes the width for the pitch writes
// to the wrong places: width 4 gives 7 texels, or 28 bytes, a row. The fill value makes texels
// nobody wrote stand out. The memory size uses pitchTexels, which therefore has to be declared
// before memory.
FakeSurface::FakeSurface(const char* n, UINT width, UINT height, D3DFORMAT format, DWORD usage)
    : name(n), pitchTexels(width + 3), memory(static_cast<std::size_t>(pitchTexels) * height, 0xdeadbeef) {
  desc.Format = format;
  desc.Type = D3DRTYPE_SURFACE;
  desc.Usage = usage;
  desc.Pool = D3DPOOL_DEFAULT;
  // Counts picture texels at 4 bytes each, without the row padding: 640x480 gives 1228800.
  desc.Size = width * height * 4;
  desc.MultiSampleType = D3DMULTISAMPLE_NONE;
  desc.Width = width;
  desc.Height = height;
}

HRESULT FakeSurface::GetDesc(D3DSURFACE_DESC* out) {
  *out = desc;
  return D3D_OK;
}

// The rectangle and flags are ignored, so the pointer is to the surface's first texel even for a
// partial lock.
HRESULT FakeSurface::LockRect(D3DLOCKED_RECT* locked, const RECT*, DWORD) {
  locked->Pitch = static_cast<INT>(pitchTexels * 4);
  locked->pBits = memory.data();
  return D3D_OK;
}

FakeTexture::FakeTexture(UINT width, UINT height, UINT count, DWORD usage, D3DFORMAT format,
                         D3DPOOL p)
    : pool(p) {
  // Each side halves separately and stops at 1: 8x2 with four levels gives 8x2, 4x1, 2x1 and 1x1.
  for (UINT i = 0; i < count; ++i) {
    levels.push_back(new FakeSurface(("level" + std::to_string(i)).c_str(), width, height,
                                     format, usage));
    width = std::max(1u, width / 2);
    height = std::max(1u, height / 2);
  }
}

FakeTexture::~FakeTexture() {
  // Drops just the texture's own reference, so a level that someone still holds outlives the
  // texture.
  for (FakeSurface* s : levels) s->Release();
}

HRESULT FakeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (level >= levels.size()) return D3DERR_INVALIDCALL;
  return levels[level]->GetDesc(desc);
}

HRESULT FakeTexture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
  if (level >= levels.size()) return D3DERR_INVALIDCALL;
  // The caller gets its own reference and has to release it.
  levels[level]->AddRef();
  *surface = levels[level];
  return D3D_OK;
}

HRESULT FakeTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (level >= levels.size()) return D3DERR_INVALIDCALL;
  // One counter serves the whole texture, whichever level is locked.
  ++openLocks;
  return levels[level]->LockRect(locked, rect, flags);
}

HRESULT FakeTexture::UnlockRect(UINT level) {
  // An unlock with no lock outstanding is an error, which also keeps the counter from going below
  // zero.
  if (level >= levels.size() || openLocks == 0) return D3DERR_INVALIDCALL;
  --openLocks;
  return D3D_OK;
}

FakeDevice::FakeDevice()
    : backBuffer(new FakeSurface("back", 640, 480, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET)),
      backDepth(new FakeSurface("backdepth", 640, 480, D3DFMT_D16, D3DUSAGE_DEPTHSTENCIL)),
      currentTarget(backBuffer),
      currentDepth(backDepth) {
  // Each surface now has two references: one for the backBuffer or backDepth field and one for its
  // role as current target or depth.
  backBuffer->AddRef();
  backDepth->AddRef();
}

// Releases both kinds of reference taken in the constructor. The current surfaces may be different
// ones by now, or the depth may be null.
FakeDevice::~FakeDevice() {
  if (currentTarget) currentTarget->Release();
  if (currentDepth) currentDepth->Release();
  backBuffer->Release();
  backDepth->Release();
}

HRESULT FakeDevice::GetDeviceCaps(D3DCAPS8* caps) {
  *caps = D3DCAPS8{};
  caps->MaxTextureWidth = maxTextureSize;
  caps->MaxTextureHeight = maxTextureSize;
  return D3D_OK;
}

HRESULT FakeDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                  D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture) {
  log.push_back("texture " + std::to_string(width) + "x" + std::to_string(height) + " levels " +
                std::to_string(levels) + " usage " + std::to_string(usage) + " format " +
                std::to_string(format) + " pool " + std::to_string(pool));
  // A failure set by the test wins over the size checks and leaves lastTexture as it was.
  if (FAILED(createTextureResult)) return createTextureResult;
  // The level count has to be spelled out: 0, which Direct3D 8 reads as a request for the full
  // chain, is refused here.
  if (width == 0 || height == 0 || width > maxTextureSize || height > maxTextureSize ||
      levels == 0)
    return D3DERR_INVALIDCALL;
  lastTexture = new FakeTexture(width, height, levels, usage, format, pool);
  *texture = lastTexture;
  return D3D_OK;
}

HRESULT FakeDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE, IDirect3DSurface8** surface) {
  // Names follow creation order, so the first depth buffer is "depth0" in the log.
  auto* s = new FakeSurface(("depth" + std::to_string(depthSurfaces.size())).c_str(), width,
                            height, format, D3DUSAGE_DEPTHSTENCIL);
  depthSurfaces.push_back(s);
  *surface = s;
  return D3D_OK;
}

std::string SurfaceName(IDirect3DSurface8* surface) {
  return surface ? static_cast<FakeSurface*>(surface)->name : "none";
}

HRESULT FakeDevice::SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth) {
  log.push_back("target " + SurfaceName(target) + " depth " + SurfaceName(depth));
  // A null target keeps the current one, while a null depth below detaches the depth buffer. The
  // new surface gains its reference before the old one loses its own, so setting the same surface
  // again can't destroy it.
  if (target) {
    target->AddRef();
    currentTarget->Release();
    currentTarget = target;
  }
  if (depth) depth->AddRef();
  if (currentDepth) currentDepth->Release();
  currentDepth = depth;
  return D3D_OK;
}

HRESULT FakeDevice::GetRenderTarget(IDirect3DSurface8** surface) {
  currentTarget->AddRef();
  *surface = currentTarget;
  return D3D_OK;
}

HRESULT FakeDevice::GetDepthStencilSurface(IDirect3DSurface8** surface) {
  *surface = currentDepth;
  // The output has already been set to null when this fails, so the caller isn't left with a stale
  // pointer.
  if (!currentDepth) return D3DERR_NOTFOUND;
  currentDepth->AddRef();
  return D3D_OK;
}

HRESULT FakeDevice::BeginScene() {
  log.push_back("begin");
  // Scenes don't nest: a second begin without an end fails and leaves the first scene open.
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT FakeDevice::EndScene() {
  log.push_back("end");
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

HRESULT FakeDevice::SetViewport(const D3DVIEWPORT8* v) {
  log.push_back("viewport " + std::to_string(v->X) + " " + std::to_string(v->Y) + " " +
                std::to_string(v->Width) + " " + std::to_string(v->Height));
  viewport = *v;
  return D3D_OK;
}

HRESULT FakeDevice::GetViewport(D3DVIEWPORT8* v) {
  *v = viewport;
  return D3D_OK;
}
