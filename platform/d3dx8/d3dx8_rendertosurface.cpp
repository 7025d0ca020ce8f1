/*
 * Draws into a caller's surface by borrowing the device's render target, depth buffer and viewport
 * for the length of one scene. The factory validates the size, builds the object and creates its
 * optional depth buffer. BeginScene saves the device state, switches to the surface and opens a
 * device scene; EndScene closes it, restores that state and drops the saved references. inScene_
 * keeps the two calls paired and rejects nesting. Around a device reset, OnLostDevice must come
 * before OnResetDevice.
 */
#include "d3dx8_rendertosurface.h"

#include <new>

#include "win_com.h"

namespace {

class RenderToSurface final : public ComObject<ID3DXRenderToSurface> {
 public:
  RenderToSurface(IDirect3DDevice8* device, const D3DXRTS_DESC& desc) : device_(device), desc_(desc) {
    device_->AddRef();
  }

  // Does nothing when no depth buffer was requested or one is already held, so a reset call
  // without a preceding OnLostDevice does not overwrite depth_ and leak it.
  HRESULT CreateDepth() {
    if (!desc_.DepthStencil || depth_) return D3D_OK;
    return device_->CreateDepthStencilSurface(desc_.Width, desc_.Height, desc_.DepthStencilFormat,
                                              D3DMULTISAMPLE_NONE, &depth_);
  }

  HRESULT GetDevice(IDirect3DDevice8** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
  }

  HRESULT GetDesc(D3DXRTS_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
  }

  HRESULT BeginScene(IDirect3DSurface8* surface, const D3DVIEWPORT8* viewport) override {
    if (!surface || inScene_) return D3DERR_INVALIDCALL;
    if (desc_.DepthStencil && !depth_) return D3DERR_INVALIDCALL;  // lost and not reset
    D3DSURFACE_DESC target{};
    if (FAILED(surface->GetDesc(&target))) return D3DERR_INVALIDCALL;

    HRESULT hr = device_->GetRenderTarget(&savedTarget_);
    // Without a depth buffer the device reports none, and none is what gets restored.
    if (SUCCEEDED(hr) && FAILED(device_->GetDepthStencilSurface(&savedDepth_)))
      savedDepth_ = nullptr;
    if (SUCCEEDED(hr)) hr = device_->GetViewport(&savedViewport_);
    if (SUCCEEDED(hr)) hr = device_->SetRenderTarget(surface, depth_);
    if (SUCCEEDED(hr)) {
      const D3DVIEWPORT8 whole{0, 0, target.Width, target.Height, 0.0f, 1.0f};
      hr = device_->SetViewport(viewport ? viewport : &whole);
      if (SUCCEEDED(hr)) hr = device_->BeginScene();
      // The device already points at the new surface here, so a failed viewport or scene start
      // must put the old target back before the references are dropped.
      if (FAILED(hr)) Restore();
    }
    if (FAILED(hr)) {
      DropSaved();
      return hr;
    }
    inScene_ = true;
    return D3D_OK;
  }

  HRESULT EndScene() override {
    if (!inScene_) return D3DERR_INVALIDCALL;
    // Cleared before the device calls, so the object can begin another scene even if one of them
    // fails. An EndScene error takes precedence over a restore error.
    inScene_ = false;
    const HRESULT end = device_->EndScene();
    const HRESULT restored = Restore();
    DropSaved();
    return FAILED(end) ? end : restored;
  }

  HRESULT OnLostDevice() override {
    if (inScene_) EndScene();
    if (depth_) {
      depth_->Release();
      depth_ = nullptr;
    }
    return D3D_OK;
  }

  HRESULT OnResetDevice() override { return CreateDepth(); }

 private:
  // Closes an open scene first, because restoring the target still needs device_, which is
  // therefore released last.
  ~RenderToSurface() override {
    if (inScene_) EndScene();
    if (depth_) depth_->Release();
    device_->Release();
  }

  HRESULT Restore() {
    HRESULT hr = device_->SetRenderTarget(savedTarget_, savedDepth_);
    const HRESULT vp = device_->SetViewport(&savedViewport_);
    return FAILED(hr) ? hr : vp;
  }

  void DropSaved() {
    if (savedTarget_) savedTarget_->Release();
    if (savedDepth_) savedDepth_->Release();
    savedTarget_ = nullptr;
    savedDepth_ = nullptr;
  }

  IDirect3DDevice8* device_;
  D3DXRTS_DESC desc_;
  IDirect3DSurface8* depth_ = nullptr;
  IDirect3DSurface8* savedTarget_ = nullptr;
  IDirect3DSurface8* savedDepth_ = nullptr;
  D3DVIEWPORT8 savedViewport_{};
  bool inScene_ = false;
};

}  // namespace

HRESULT D3DXCreateRenderToSurface(IDirect3DDevice8* device, UINT width, UINT height,
                                  D3DFORMAT format, BOOL depthStencil,
                                  D3DFORMAT depthStencilFormat,
                                  ID3DXRenderToSurface** renderToSurface) {
  if (!renderToSurface) return D3DERR_INVALIDCALL;
  *renderToSurface = nullptr;
  if (!device || width == 0 || height == 0) return D3DERR_INVALIDCALL;
  const D3DXRTS_DESC desc{width, height, format, depthStencil ? TRUE : FALSE,
                          depthStencil ? depthStencilFormat : D3DFMT_UNKNOWN};
  auto* created = new (std::nothrow) RenderToSurface(device, desc);
  if (!created) return E_OUTOFMEMORY;
  const HRESULT hr = created->CreateDepth();
  // The destructor is private, so a half-built object is disposed of through Release, which also
  // returns its device reference.
  if (FAILED(hr)) {
    created->Release();
    return hr;
  }
  *renderToSurface = created;
  return D3D_OK;
}
