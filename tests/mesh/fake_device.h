// A device for mesh tests: buffers in memory, draws recorded, everything else a no-op.
#pragma once

#include <cstdint>
#include <vector>

#include "d3d8_api.h"

namespace testing_device {

template <class Interface, class Desc>
class MemoryBuffer final : public Interface {
 public:
  MemoryBuffer(UINT length, const Desc& desc) : bytes_(length), desc_(desc) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetDevice(IDirect3DDevice8**) override { return E_NOTIMPL; }
  DWORD SetPriority(DWORD) override { return 0; }
  DWORD GetPriority() override { return 0; }
  void PreLoad() override {}
  D3DRESOURCETYPE GetType() override { return desc_.Type; }
  HRESULT Lock(UINT offset, UINT, BYTE** data, DWORD) override {
    if (locked_ || offset > bytes_.size()) return D3DERR_INVALIDCALL;
    locked_ = true;
    *data = bytes_.data() + offset;
    return S_OK;
  }
  HRESULT Unlock() override {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return S_OK;
  }
  HRESULT GetDesc(Desc* desc) override {
    *desc = desc_;
    return S_OK;
  }
  bool locked() const { return locked_; }

 private:
  std::vector<BYTE> bytes_;
  Desc desc_;
  ULONG refs_ = 1;
  bool locked_ = false;
};

using VertexBuffer = MemoryBuffer<IDirect3DVertexBuffer8, D3DVERTEXBUFFER_DESC>;
using IndexBuffer = MemoryBuffer<IDirect3DIndexBuffer8, D3DINDEXBUFFER_DESC>;

struct Draw {
  DWORD fvf;
  IDirect3DVertexBuffer8* stream;
  UINT stride;
  IDirect3DIndexBuffer8* indices;
  UINT minIndex, numVertices, startIndex, primitiveCount;
};

class FakeDevice final : public IDirect3DDevice8 {
 public:
  std::vector<Draw> draws;

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }  // lives on the test's stack
  ULONG refs() const { return refs_; }

  HRESULT TestCooperativeLevel() override { return S_OK; }
  UINT GetAvailableTextureMem() override { return 0; }
  HRESULT GetDirect3D(IDirect3D8**) override { return E_NOTIMPL; }
  HRESULT GetDeviceCaps(D3DCAPS8*) override { return E_NOTIMPL; }
  HRESULT GetDisplayMode(D3DDISPLAYMODE*) override { return E_NOTIMPL; }
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS*) override { return E_NOTIMPL; }
  BOOL ShowCursor(BOOL) override { return FALSE; }
  HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return S_OK; }
  HRESULT GetBackBuffer(UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface8**) override { return E_NOTIMPL; }
  HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture8**) override {
    return E_NOTIMPL;
  }
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer8** buffer) override {
    *buffer = new VertexBuffer(length, {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf});
    return S_OK;
  }
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer8** buffer) override {
    *buffer = new IndexBuffer(length, {format, D3DRTYPE_INDEXBUFFER, usage, pool, length});
    return S_OK;
  }
  HRESULT CreateRenderTarget(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, BOOL, IDirect3DSurface8**) override {
    return E_NOTIMPL;
  }
  HRESULT CreateDepthStencilSurface(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, IDirect3DSurface8**) override {
    return E_NOTIMPL;
  }
  HRESULT CreateImageSurface(UINT, UINT, D3DFORMAT, IDirect3DSurface8**) override { return E_NOTIMPL; }
  HRESULT SetRenderTarget(IDirect3DSurface8*, IDirect3DSurface8*) override { return S_OK; }
  HRESULT GetRenderTarget(IDirect3DSurface8**) override { return E_NOTIMPL; }
  HRESULT GetDepthStencilSurface(IDirect3DSurface8**) override { return E_NOTIMPL; }
  HRESULT BeginScene() override { return S_OK; }
  HRESULT EndScene() override { return S_OK; }
  HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return S_OK; }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return S_OK; }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return S_OK; }
  HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return S_OK; }
  HRESULT SetViewport(const D3DVIEWPORT8*) override { return S_OK; }
  HRESULT GetViewport(D3DVIEWPORT8*) override { return S_OK; }
  HRESULT SetMaterial(const D3DMATERIAL8*) override { return S_OK; }
  HRESULT GetMaterial(D3DMATERIAL8*) override { return S_OK; }
  HRESULT SetLight(DWORD, const D3DLIGHT8*) override { return S_OK; }
  HRESULT GetLight(DWORD, D3DLIGHT8*) override { return S_OK; }
  HRESULT LightEnable(DWORD, BOOL) override { return S_OK; }
  HRESULT GetLightEnable(DWORD, BOOL*) override { return S_OK; }
  HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return S_OK; }
  HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return S_OK; }
  HRESULT GetTexture(DWORD, IDirect3DBaseTexture8**) override { return E_NOTIMPL; }
  HRESULT SetTexture(DWORD, IDirect3DBaseTexture8*) override { return S_OK; }
  HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return S_OK; }
  HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return S_OK; }
  HRESULT ValidateDevice(DWORD*) override { return S_OK; }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return S_OK; }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, UINT minIndex, UINT numVertices,
                               UINT startIndex, UINT primitiveCount) override {
    draws.push_back({fvf_, stream_, stride_, indices_, minIndex, numVertices, startIndex, primitiveCount});
    return S_OK;
  }
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return S_OK; }
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT,
                                 const void*, UINT) override {
    return S_OK;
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
  HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer8**, UINT*) override { return E_NOTIMPL; }
  HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT) override {
    indices_ = buffer;
    return S_OK;
  }
  HRESULT GetIndices(IDirect3DIndexBuffer8**, UINT*) override { return E_NOTIMPL; }

 private:
  ULONG refs_ = 1;
  DWORD fvf_ = 0;
  IDirect3DVertexBuffer8* stream_ = nullptr;
  UINT stride_ = 0;
  IDirect3DIndexBuffer8* indices_ = nullptr;
};

}  // namespace testing_device
