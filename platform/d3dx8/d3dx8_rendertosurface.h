// D3DX-style render-to-surface helper: draws a scene into a surface (usually a level of a
// render-target texture) with a depth buffer of its own.
#pragma once

#include "d3d8_api.h"

struct D3DXRTS_DESC {
  UINT Width;
  UINT Height;
  D3DFORMAT Format;
  BOOL DepthStencil;
  D3DFORMAT DepthStencilFormat;
};

struct ID3DXRenderToSurface : IUnknown {
  virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
  virtual HRESULT GetDesc(D3DXRTS_DESC* desc) = 0;
  // Makes surface the device's render target with this object's depth buffer, sets the viewport
  // (NULL: the whole surface) and begins a device scene. The previous target, depth buffer and
  // viewport are restored by EndScene.
  virtual HRESULT BeginScene(IDirect3DSurface8* surface, const D3DVIEWPORT8* viewport) = 0;
  virtual HRESULT EndScene() = 0;
  // Let go of and re-create the depth buffer around a device reset.
  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;
};

// width x height is the size of the surfaces that will be drawn to; with depthStencil TRUE the
// object creates a depth buffer of depthStencilFormat and that size.
HRESULT D3DXCreateRenderToSurface(IDirect3DDevice8* device, UINT width, UINT height,
                                  D3DFORMAT format, BOOL depthStencil,
                                  D3DFORMAT depthStencilFormat,
                                  ID3DXRenderToSurface** renderToSurface);
