// A CPU-only stand-in for the device. Textures, surfaces and buffers live in memory; render
// target, depth, viewport, scene and texture creation calls are logged; indexed draws are recorded
// with the stream state they used; everything else succeeds and does nothing.
#pragma once

#include <string>
#include <vector>

#include "d3d8_api.h"
#include "fake_resources.h"

namespace testing_device {

inline std::string SurfaceName(IDirect3DSurface8* surface) {
  return surface ? static_cast<FakeSurface*>(surface)->name : "none";
}

// One DrawIndexedPrimitive call and the state it drew with.
struct Draw {
  DWORD fvf;
  IDirect3DVertexBuffer8* stream;
  UINT stride;
  IDirect3DIndexBuffer8* indices;
  UINT minIndex, numVertices, startIndex, primitiveCount;
};

class FakeDevice final : public IDirect3DDevice8 {
 public:
  FakeDevice()
      : backBuffer(new FakeSurface("back", 640, 480, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET)),
        backDepth(new FakeSurface("backdepth", 640, 480, D3DFMT_D16, D3DUSAGE_DEPTHSTENCIL)),
        currentTarget(backBuffer),
        currentDepth(backDepth) {
    backBuffer->AddRef();
    backDepth->AddRef();
  }
  ~FakeDevice() override {
    if (currentTarget) currentTarget->Release();
    if (currentDepth) currentDepth->Release();
    backBuffer->Release();
    backDepth->Release();
  }
  FakeDevice(const FakeDevice&) = delete;
  FakeDevice& operator=(const FakeDevice&) = delete;

  // Test controls and records.
  DWORD maxTextureSize = 4096;
  HRESULT createTextureResult = D3D_OK;
  std::vector<std::string> log;  // "target <name> depth <name>", "viewport x y w h", "begin", ...
  FakeTexture* lastTexture = nullptr;
  FakeSurface* backBuffer;
  FakeSurface* backDepth;
  IDirect3DSurface8* currentTarget;
  IDirect3DSurface8* currentDepth;
  D3DVIEWPORT8 viewport{0, 0, 640, 480, 0.0f, 1.0f};
  std::vector<FakeSurface*> depthSurfaces;  // every depth buffer created (not owned)
  std::vector<Draw> draws;

  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }  // lives on the test's stack
  ULONG refs() const { return refs_; }

  HRESULT GetDeviceCaps(D3DCAPS8* caps) override {
    *caps = D3DCAPS8{};
    caps->MaxTextureWidth = maxTextureSize;
    caps->MaxTextureHeight = maxTextureSize;
    return D3D_OK;
  }

  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, IDirect3DTexture8** texture) override {
    log.push_back("texture " + std::to_string(width) + "x" + std::to_string(height) + " levels " +
                  std::to_string(levels) + " usage " + std::to_string(usage) + " format " +
                  std::to_string(format) + " pool " + std::to_string(pool));
    if (FAILED(createTextureResult)) return createTextureResult;
    if (width == 0 || height == 0 || width > maxTextureSize || height > maxTextureSize ||
        levels == 0)
      return D3DERR_INVALIDCALL;
    lastTexture = new FakeTexture(width, height, levels, usage, format, pool);
    *texture = lastTexture;
    return D3D_OK;
  }
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer8** buffer) override {
    *buffer = new VertexBuffer(
        length, {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf});
    return S_OK;
  }
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer8** buffer) override {
    *buffer = new IndexBuffer(length, {format, D3DRTYPE_INDEXBUFFER, usage, pool, length});
    return S_OK;
  }
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                    D3DMULTISAMPLE_TYPE, IDirect3DSurface8** surface) override {
    auto* s = new FakeSurface(("depth" + std::to_string(depthSurfaces.size())).c_str(), width,
                              height, format, D3DUSAGE_DEPTHSTENCIL);
    depthSurfaces.push_back(s);
    *surface = s;
    return D3D_OK;
  }

  HRESULT SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth) override {
    log.push_back("target " + SurfaceName(target) + " depth " + SurfaceName(depth));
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
  HRESULT GetRenderTarget(IDirect3DSurface8** surface) override {
    currentTarget->AddRef();
    *surface = currentTarget;
    return D3D_OK;
  }
  HRESULT GetDepthStencilSurface(IDirect3DSurface8** surface) override {
    *surface = currentDepth;
    if (!currentDepth) return D3DERR_NOTFOUND;
    currentDepth->AddRef();
    return D3D_OK;
  }
  HRESULT BeginScene() override {
    log.push_back("begin");
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
  }
  HRESULT EndScene() override {
    log.push_back("end");
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
  }
  HRESULT SetViewport(const D3DVIEWPORT8* v) override {
    log.push_back("viewport " + std::to_string(v->X) + " " + std::to_string(v->Y) + " " +
                  std::to_string(v->Width) + " " + std::to_string(v->Height));
    viewport = *v;
    return D3D_OK;
  }
  HRESULT GetViewport(D3DVIEWPORT8* v) override {
    *v = viewport;
    return D3D_OK;
  }

  HRESULT SetVertexShader(DWORD handle) override {
    fvf_ = handle;
    return S_OK;
  }
  HRESULT GetVertexShader(DWORD* handle) override {
    *handle = fvf_;
    return S_OK;
  }
  HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer8* buffer, UINT stride) override {
    stream_ = buffer;
    stride_ = stride;
    return S_OK;
  }
  HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT) override {
    indices_ = buffer;
    return S_OK;
  }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, UINT minIndex, UINT numVertices,
                               UINT startIndex, UINT primitiveCount) override {
    draws.push_back(
        {fvf_, stream_, stride_, indices_, minIndex, numVertices, startIndex, primitiveCount});
    return S_OK;
  }

  // Accepted and ignored.
  HRESULT TestCooperativeLevel() override { return S_OK; }
  HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return S_OK; }
  HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return S_OK; }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return S_OK; }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return S_OK; }
  HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return S_OK; }
  HRESULT SetMaterial(const D3DMATERIAL8*) override { return S_OK; }
  HRESULT GetMaterial(D3DMATERIAL8*) override { return S_OK; }
  HRESULT SetLight(DWORD, const D3DLIGHT8*) override { return S_OK; }
  HRESULT GetLight(DWORD, D3DLIGHT8*) override { return S_OK; }
  HRESULT LightEnable(DWORD, BOOL) override { return S_OK; }
  HRESULT GetLightEnable(DWORD, BOOL*) override { return S_OK; }
  HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return S_OK; }
  HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return S_OK; }
  HRESULT SetTexture(DWORD, IDirect3DBaseTexture8*) override { return S_OK; }
  HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return S_OK; }
  HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return S_OK; }
  HRESULT ValidateDevice(DWORD*) override { return S_OK; }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return S_OK; }
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return S_OK; }
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT,
                                 const void*, UINT) override {
    return S_OK;
  }

  // Not available.
  UINT GetAvailableTextureMem() override { return 0; }
  BOOL ShowCursor(BOOL) override { return FALSE; }
  HRESULT GetDirect3D(IDirect3D8**) override { return E_NOTIMPL; }
  HRESULT GetDisplayMode(D3DDISPLAYMODE*) override { return E_NOTIMPL; }
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS*) override { return E_NOTIMPL; }
  HRESULT GetBackBuffer(UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface8**) override { return E_NOTIMPL; }
  HRESULT CreateRenderTarget(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, BOOL,
                             IDirect3DSurface8**) override {
    return E_NOTIMPL;
  }
  HRESULT CreateImageSurface(UINT, UINT, D3DFORMAT, IDirect3DSurface8**) override { return E_NOTIMPL; }
  HRESULT GetTexture(DWORD, IDirect3DBaseTexture8**) override { return E_NOTIMPL; }
  HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer8**, UINT*) override { return E_NOTIMPL; }
  HRESULT GetIndices(IDirect3DIndexBuffer8**, UINT*) override { return E_NOTIMPL; }

 private:
  ULONG refs_ = 1;
  bool inScene_ = false;
  DWORD fvf_ = 0;
  IDirect3DVertexBuffer8* stream_ = nullptr;
  UINT stride_ = 0;
  IDirect3DIndexBuffer8* indices_ = nullptr;
};

}  // namespace testing_device
