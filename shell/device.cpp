// Creation of the Direct3D object and the one device, windowed or in an exact full-screen mode.
#include <cstdarg>
#include <cstdio>

#include "demo_shell.h"

// Set by whichever creation function runs; both need g_hwnd to exist already, as it is the focus
// window.
IDirect3D8* g_d3d = nullptr;
IDirect3DDevice8* g_device = nullptr;
// Holds its final value only after device creation, so render-target scenes must be constructed
// with it later than that.
int g_renderTargetSize = 256;

namespace {

// Any vertex processing capability at all selects the hardware path; zero means that Direct3D
// transforms vertices on the CPU.
DWORD BehaviourFlags(const D3DCAPS8& caps) {
  return caps.VertexProcessingCaps != 0 ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                        : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
}

// Only ever raises the size: a limit of 2048 gives 512, while 256 leaves the default.
void ApplyRenderTargetRule(const D3DCAPS8& caps) {
  if (caps.MaxTextureWidth >= 512) g_renderTargetSize = 512;
}

// One line on stderr saying which step failed; the device layer explains its own refusals of
// the caps query and of the creation when they come from OpenGL.
HRESULT Fail(const char* format, ...) {
  // Returns E_FAIL itself, so that a caller can report and leave in one return statement.
  std::va_list args;
  va_start(args, format);
  std::fputs("lumenrig: cannot create the Direct3D device: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  return E_FAIL;
}

// D3DERR_NOTAVAILABLE becomes a plain E_FAIL without a message; other codes are printed in
// hexadecimal.
HRESULT CreationFailed(HRESULT hr) {
  return hr == D3DERR_NOTAVAILABLE ? E_FAIL : Fail("the device refused the parameters (0x%08x)",
                                                   static_cast<unsigned>(hr));
}

}  // namespace

// Ignores the requested size: the back buffer fields stay zero, and Direct3D then takes the size
// of the window's client area.
HRESULT CreateWindowedDevice(int, int) {
  g_d3d = Direct3DCreate8(D3D_SDK_VERSION);
  if (!g_d3d) return Fail("no Direct3D object");

  // In a window the back buffer has to use the desktop's format, so the depth check and the device
  // both take it from here.
  D3DDISPLAYMODE mode;
  if (FAILED(g_d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)))
    return Fail("the desktop display mode cannot be read");
  if (g_d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_DEPTHSTENCIL,
                               D3DRTYPE_SURFACE, D3DFMT_D16) == D3DERR_NOTAVAILABLE)
    return Fail("no 16-bit depth buffer for the desktop format (%u)", static_cast<unsigned>(mode.Format));

  D3DCAPS8 caps;
  if (FAILED(g_d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps))) return E_FAIL;
  DWORD behaviour = BehaviourFlags(caps);
  ApplyRenderTargetRule(caps);

  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferFormat = mode.Format;
  // Direct3D 8 treats a count of 0 as one back buffer.
  pp.BackBufferCount = 0;
  pp.MultiSampleType = D3DMULTISAMPLE_NONE;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = nullptr;
  pp.Windowed = TRUE;
  // Direct3D creates and binds the depth buffer itself, in the format checked above.
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  if (const HRESULT hr = g_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, g_hwnd, behaviour, &pp,
                                             &g_device);
      FAILED(hr))
    return CreationFailed(hr);
  return S_OK;
}

// Tests mode, device type and depth format in turn before creating anything, so that a refusal
// names the step that failed.
HRESULT CreateFullscreenDevice(int width, int height) {
  g_d3d = Direct3DCreate8(D3D_SDK_VERSION);
  if (!g_d3d) return Fail("no Direct3D object");

  UINT modeCount = g_d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT);
  bool found = false;
  for (UINT i = 0; i < modeCount && !found; ++i) {
    D3DDISPLAYMODE mode;
    if (FAILED(g_d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, i, &mode)))
      return Fail("the display modes cannot be listed");
    // Size and format must both match: 800 x 600 in a 16-bit format does not count for a request
    // of 800 x 600. The refresh rate plays no part, and the first match ends the loop.
    found = mode.Width == static_cast<UINT>(width) && mode.Height == static_cast<UINT>(height) &&
            mode.Format == D3DFMT_X8R8G8B8;
  }
  if (!found) return Fail("no full-screen mode of %d x %d in 32-bit colour", width, height);

  if (FAILED(g_d3d->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                    D3DFMT_X8R8G8B8, FALSE)))
    return Fail("no 32-bit full-screen device");
  if (FAILED(g_d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                      D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16)))
    return Fail("no 16-bit depth buffer in 32-bit full screen");

  D3DCAPS8 caps;
  if (FAILED(g_d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps))) return E_FAIL;
  DWORD behaviour = BehaviourFlags(caps);
  ApplyRenderTargetRule(caps);

  D3DPRESENT_PARAMETERS pp{};
  // Full screen has no client area to fall back on, so the size must be given and must be that of
  // a listed mode.
  pp.BackBufferWidth = static_cast<UINT>(width);
  pp.BackBufferHeight = static_cast<UINT>(height);
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 0;
  pp.MultiSampleType = D3DMULTISAMPLE_NONE;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = nullptr;
  pp.Windowed = FALSE;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  // Zero leaves the refresh rate and the presentation interval at Direct3D's defaults.
  pp.FullScreen_RefreshRateInHz = 0;
  pp.FullScreen_PresentationInterval = 0;
  // Antialiasing is a wish, not a condition: without support for two samples the device is created
  // without it. Multisampling also requires the discard swap effect set above.
  if (g_fsaa && g_d3d->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                                  FALSE, D3DMULTISAMPLE_2_SAMPLES) == D3D_OK)
    pp.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES;

  if (const HRESULT hr = g_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, g_hwnd, behaviour, &pp,
                                             &g_device);
      FAILED(hr))
    return CreationFailed(hr);
  return S_OK;
}
