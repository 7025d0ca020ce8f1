// A CPU-only stand-in for the device: textures and surfaces in memory, and a log of the
// target, depth, viewport and scene calls. Enough for the texture and render-to-surface logic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d3d8_api.h"

class FakeDevice;

// A reference-counted object that counts how many are alive.
template <typename Interface>
class Counted : public Interface {
 public:
  // There is one counter for each Interface, so surfaces and textures are counted apart. A test
  // can compare the value before and after to find a lost reference.
  static inline int alive = 0;
  Counted() { ++alive; }
  // The output is cleared as COM requires, and no interface is offered, not even IUnknown.
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // The count is copied first because the member is gone after the delete. The virtual destructor
  // makes the delete run the derived class's cleanup too.
  ULONG Release() override {
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
  // A new object starts with one reference, which belongs to whoever called new.
  ULONG refs = 1;

 protected:
  // Protected, so code outside can't delete through a Counted pointer and has to go through
  // Release.
  ~Counted() override { --alive; }
};

// A surface that keeps its texels in ordinary memory. Tests read the public fields directly
// instead of locking.
class FakeSurface : public Counted<IDirect3DSurface8> {
 public:
  FakeSurface(const char* name, UINT width, UINT height, D3DFORMAT format, DWORD usage);
  // No link back to the device is stored, so there is nothing to return.
  HRESULT GetDevice(IDirect3DDevice8**) override { return E_NOTIMPL; }
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT*, DWORD) override;
  // Surface locks aren't tracked; only locks made through a FakeTexture are counted.
  HRESULT UnlockRect() override { return D3D_OK; }

  // Appears in the device's log lines, for example "back" or "depth0".
  std::string name;
  D3DSURFACE_DESC desc{};
  UINT pitchTexels;  // row length in memory: a little more than the width
  // One 32-bit word per texel whatever format is declared, so even the D16 depth buffer takes four
  // bytes a texel.
  std::vector<std::uint32_t> memory;
  // Steps by the padded row length: with width 4 and pitch 7, Texel(2, 1) reads word 9. The
  // coordinates aren't checked, so the caller must stay inside the picture.
  std::uint32_t Texel(UINT x, UINT y) const { return memory[y * pitchTexels + x]; }
};

// A mip chain of FakeSurface objects. Calls that name a level beyond the chain return
// D3DERR_INVALIDCALL; priority, LOD and dirty-rectangle calls do nothing.
class FakeTexture : public Counted<IDirect3DTexture8> {
 public:
  FakeTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  HRESULT GetDevice(IDirect3DDevice8**) override { return E_NOTIMPL; }
  DWORD SetPriority(DWORD) override { return 0; }
  DWORD GetPriority() override { return 0; }
  void PreLoad() override {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD SetLOD(DWORD) override { return 0; }
  DWORD GetLOD() override { return 0; }
  DWORD GetLevelCount() override { return static_cast<DWORD>(levels.size()); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;
  HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }

  // Kept for tests to inspect; the surface descriptions report D3DPOOL_DEFAULT regardless of it.
  D3DPOOL pool;
  // Level 0 is the full size. The texture owns one reference to each entry and releases it in its
  // destructor.
  std::vector<FakeSurface*> levels;
  // Locks made through LockRect and not yet undone; it is back at 0 once they have been paired
  // with unlocks.
  int openLocks = 0;

 protected:
  ~FakeTexture() override;
};

// The device that tests pass to the code under test. It is built directly by the test, so its
// reference count is only a number and reaching 0 destroys nothing.
class FakeDevice : public IDirect3DDevice8 {
 public:
  FakeDevice();
  ~FakeDevice() override;

  // Test controls.
  DWORD maxTextureSize = 4096;
  // Set this to a failure code to make CreateTexture return it without creating anything.
  HRESULT createTextureResult = D3D_OK;
  std::vector<std::string> log;  // "target <name> depth <name>", "viewport x y w h", "begin", ...
  // Not an owning pointer: it is usable only while someone still holds a reference to the texture.
  // It stays null until a creation succeeds.
  FakeTexture* lastTexture = nullptr;
  // The device holds a reference to this and to backDepth for its whole life, so tests can compare
  // against them after the target has changed.
  FakeSurface* backBuffer;
  FakeSurface* backDepth;
  // Holds a counted reference. SetRenderTarget ignores a null target, so it doesn't clear this
  // field.
  IDirect3DSurface8* currentTarget;
  // Also a counted reference, but null after SetRenderTarget was given no depth surface.
  IDirect3DSurface8* currentDepth;
  // Starts as the whole 640x480 back buffer. SetRenderTarget doesn't touch it, so a change of
  // target leaves the old viewport in place.
  D3DVIEWPORT8 viewport{0, 0, 640, 480, 0.0f, 1.0f};
  std::vector<FakeSurface*> depthSurfaces;  // every depth buffer created (not owned)

  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // the test owns the object
  ULONG refs = 1;

  // Only the two maximum texture sides are filled in; the other capabilities read as zero.
  HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, IDirect3DTexture8** texture) override;
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                    D3DMULTISAMPLE_TYPE, IDirect3DSurface8** surface) override;
  HRESULT SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth) override;
  HRESULT GetRenderTarget(IDirect3DSurface8** surface) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface8** surface) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT8* viewport) override;

  // Not used by the code under test.
  HRESULT TestCooperativeLevel() override { return E_NOTIMPL; }
  // The return type has no failure code, so this reports 0 where the neighbouring methods return
  // E_NOTIMPL.
  UINT GetAvailableTextureMem() override { return 0; }
  HRESULT GetDirect3D(IDirect3D8**) override { return E_NOTIMPL; }
  HRESULT GetDisplayMode(D3DDISPLAYMODE*) override { return E_NOTIMPL; }
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS*) override { return E_NOTIMPL; }
  BOOL ShowCursor(BOOL) override { return FALSE; }
  HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return E_NOTIMPL; }
  HRESULT GetBackBuffer(UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface8**) override { return E_NOTIMPL; }
  HRESULT CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer8**) override {
    return E_NOTIMPL;
  }
  HRESULT CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer8**) override {
    return E_NOTIMPL;
  }
  HRESULT CreateRenderTarget(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, BOOL,
                             IDirect3DSurface8**) override {
    return E_NOTIMPL;
  }
  HRESULT CreateImageSurface(UINT, UINT, D3DFORMAT, IDirect3DSurface8**) override { return E_NOTIMPL; }
  HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return E_NOTIMPL; }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return E_NOTIMPL; }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return E_NOTIMPL; }
  HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return E_NOTIMPL; }
  HRESULT SetMaterial(const D3DMATERIAL8*) override { return E_NOTIMPL; }
  HRESULT GetMaterial(D3DMATERIAL8*) override { return E_NOTIMPL; }
  HRESULT SetLight(DWORD, const D3DLIGHT8*) override { return E_NOTIMPL; }
  HRESULT GetLight(DWORD, D3DLIGHT8*) override { return E_NOTIMPL; }
  HRESULT LightEnable(DWORD, BOOL) override { return E_NOTIMPL; }
  HRESULT GetLightEnable(DWORD, BOOL*) override { return E_NOTIMPL; }
  HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return E_NOTIMPL; }
  HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return E_NOTIMPL; }
  HRESULT GetTexture(DWORD, IDirect3DBaseTexture8**) override { return E_NOTIMPL; }
  HRESULT SetTexture(DWORD, IDirect3DBaseTexture8*) override { return E_NOTIMPL; }
  HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return E_NOTIMPL; }
  HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return E_NOTIMPL; }
  HRESULT ValidateDevice(DWORD*) override { return E_NOTIMPL; }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return E_NOTIMPL; }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, UINT, UINT, UINT, UINT) override { return E_NOTIMPL; }
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return E_NOTIMPL; }
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT,
                                 const void*, UINT) override {
    return E_NOTIMPL;
  }
  HRESULT SetVertexShader(DWORD) override { return E_NOTIMPL; }
  HRESULT GetVertexShader(DWORD*) override { return E_NOTIMPL; }
  HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer8*, UINT) override { return E_NOTIMPL; }
  HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer8**, UINT*) override { return E_NOTIMPL; }
  HRESULT SetIndices(IDirect3DIndexBuffer8*, UINT) override { return E_NOTIMPL; }
  HRESULT GetIndices(IDirect3DIndexBuffer8**, UINT*) override { return E_NOTIMPL; }

 private:
  // True between a successful BeginScene and its EndScene; both methods use it to refuse calls out
  // of turn.
  bool inScene_ = false;
};

// Returns "none" for null. Other pointers must be FakeSurface objects, because the cast isn't
// checked.
std::string SurfaceName(IDirect3DSurface8* surface);
