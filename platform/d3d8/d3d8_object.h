// The Direct3D object: the display's modes, capability answers and device creation.
#pragma once

#include <SDL.h>

#include "d3d8_com.h"

namespace d3d8 {

class Direct3D final : public RefCounted<IDirect3D8> {
 public:
  UINT GetAdapterCount() override { return 1; }
  UINT GetAdapterModeCount(UINT adapter) override;
  HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) override;
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                          D3DFORMAT backBufferFormat, BOOL windowed) override;
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                     BOOL windowed, D3DMULTISAMPLE_TYPE multiSample) override;
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                 D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) override;

  // Creation on an SDL window directly (tests).
  HRESULT CreateDeviceOnWindow(SDL_Window* window, HWND focus, DWORD behaviour,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device);
};

// Capabilities of the GL implementation, read once per process: from the first device's context,
// or before any device on a hidden window of its own (ProbeGl; false without GL 3.3).
struct GlLimits {
  int maxTextureSize = 0;
  float maxPointSize = 1.0f;
  int maxSamples = 0;
};
bool ProbeGl(GlLimits* limits);
GlLimits CurrentGlLimits();  // a 3.3 context is current
// Asks SDL for a 3.3 core context on subsequent context creation.
void RequestCoreContext();
// False when tests ask for back buffers in framebuffer objects only.
bool BackBufferMayUseWindow();
// The device's caps: GL limits plus test overrides.
void FillCaps(const GlLimits& limits, D3DCAPS8* caps);

}  // namespace d3d8
