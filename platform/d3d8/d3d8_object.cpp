/*
 * Answers questions about display modes, formats and capabilities from SDL and OpenGL, and checks
 * a device request before passing it to Device::Create. Direct3DCreate8 gets SDL video running
 * first, and the Direct3D methods then work from the display's mode list and a cached set of GL
 * limits. Two function-local singletons hold the shared state, each behind its own mutex: the test
 * overrides with the last CreateDevice call, and the GL limits. Overrides are read afresh at each
 * query, while real modes and limits are kept for the life of the process.
 */
#include "d3d8_object.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <mutex>
#include <optional>

#include "d3d8_device.h"
#include "d3d8_resources.h"
#include "d3d8_testing.h"
#include "sdl_bridge.h"

namespace d3d8 {
namespace {

// The mutex guards the other three fields; lastCall means something only while haveCall is true.
struct TestState {
  std::mutex mutex;
  D3D8TestOverrides overrides;
  bool haveCall = false;
  D3D8CreateDeviceCall lastCall{};
};

TestState& Tests() {
  static TestState state;
  return state;
}

// Returns a copy, so a caller works from one consistent snapshot after the lock is gone. The mutex
// is not recursive: calling this while holding it would deadlock.
D3D8TestOverrides Overrides() {
  std::lock_guard<std::mutex> lock(Tests().mutex);
  return Tests().overrides;
}

bool EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  return WinEnsureSdlVideo();
}

// Goes by pixel size alone, not by channel order: four bytes give X8R8G8B8, and two bytes split on
// 15 or 16 bits. Anything else, such as packed 24-bit, is unknown.
D3DFORMAT FormatOfSdl(Uint32 format) {
  switch (SDL_BYTESPERPIXEL(format)) {
    case 4: return D3DFMT_X8R8G8B8;
    case 2: return SDL_BITSPERPIXEL(format) == 15 ? D3DFMT_X1R5G5B5 : D3DFMT_R5G6B5;
    default: return D3DFMT_UNKNOWN;
  }
}

// Display formats carry no alpha; the back buffer list below adds the two alpha variants, A8R8G8B8
// and A1R5G5B5.
bool IsDisplayFormat(D3DFORMAT f) {
  return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5;
}
bool IsBackBufferFormat(D3DFORMAT f) {
  return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_R5G6B5 ||
         f == D3DFMT_X1R5G5B5 || f == D3DFMT_A1R5G5B5;
}
bool IsDepthFormat(D3DFORMAT f) {
  return f == D3DFMT_D16 || f == D3DFMT_D24S8 || f == D3DFMT_D24X8 || f == D3DFMT_D32;
}

// Lists display 0 in SDL's order, leaving out modes that SDL cannot describe or that have no
// matching format. Without video the list is empty.
std::vector<D3DDISPLAYMODE> RealModes() {
  std::vector<D3DDISPLAYMODE> modes;
  if (!EnsureVideo()) return modes;
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
    const D3DFORMAT format = FormatOfSdl(m.format);
    if (format == D3DFMT_UNKNOWN) continue;
    modes.push_back({static_cast<UINT>(m.w), static_cast<UINT>(m.h),
                     static_cast<UINT>(m.refresh_rate), format});
  }
  return modes;
}

std::vector<D3DDISPLAYMODE> Modes() {
  D3D8TestOverrides o = Overrides();
  if (o.modes) return *o.modes;
  // Queried on first use without an override and then kept, even when empty, so mode indices stay
  // stable between calls.
  static const std::vector<D3DDISPLAYMODE> real = RealModes();
  return real;
}

}  // namespace

// These attributes are SDL's global state and act only when a context is created, so this must
// come before SDL_GL_CreateContext.
void RequestCoreContext() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
}

namespace {

// The limits, read once per process from whichever 3.3 context comes first.
struct LimitsCache {
  // Held during the whole probe, so a second thread waits for the answer instead of opening its
  // own window.
  std::mutex mutex;
  std::optional<GlLimits> limits;
  bool probed = false;  // a hidden-window probe ran (and may have found no GL)
};

LimitsCache& Limits() {
  static LimitsCache cache;
  return cache;
}

// Needs a current context, and the caller must hold the cache's mutex. The point size query
// returns a minimum and a maximum; only the maximum is kept.
GlLimits ReadLimits() {
  GlLimits limits;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limits.maxTextureSize);
  GLfloat range[2] = {1.0f, 1.0f};
  glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
  limits.maxPointSize = range[1];
  glGetIntegerv(GL_MAX_SAMPLES, &limits.maxSamples);
  return limits;
}

}  // namespace

// Ignores the probed flag, so a device's context can still supply limits after a failed probe, and
// ProbeGl then succeeds.
GlLimits CurrentGlLimits() {
  LimitsCache& cache = Limits();
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (!cache.limits) cache.limits = ReadLimits();
  return *cache.limits;
}

namespace {

// epoxy encodes the version as ten times major plus minor: 21 prints as 2.1. A context must be
// current.
void ReportOldOpenGl() {
  std::fprintf(stderr, "d3d8: OpenGL %d.%d is below 3.3\n", epoxy_gl_version() / 10, epoxy_gl_version() % 10);
}

// Without a 3.3 core context: names the version that an ordinary context gets instead.
void ReportNoCoreContext(SDL_Window* window) {
  // Dropping the version and profile requests lets the driver give its default context. The 3.3
  // request is put back straight after, before either outcome is handled, so later creations still
  // ask for it.
  SDL_GL_ResetAttributes();
  SDL_GLContext any = SDL_GL_CreateContext(window);
  RequestCoreContext();
  if (!any) {
    std::fprintf(stderr, "d3d8: no OpenGL context: %s\n", SDL_GetError());
    return;
  }
  ReportOldOpenGl();
  SDL_GL_DeleteContext(any);
}

}  // namespace

// Runs the hidden-window probe at most once. The flag is set before the attempt, so a failure is
// remembered and not retried. The output is written only when the result is true.
bool ProbeGl(GlLimits* out) {
  LimitsCache& cache = Limits();
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (!cache.limits && !cache.probed) {
    cache.probed = true;
    if (!EnsureVideo()) return false;
    RequestCoreContext();
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return false;
    // Creating a context makes it current, so whatever the caller had bound is saved here and
    // rebound once the probe's window is gone.
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context) {
      if (epoxy_gl_version() >= 33) cache.limits = ReadLimits();
      else ReportOldOpenGl();
      SDL_GL_DeleteContext(context);
    } else {
      ReportNoCoreContext(window);
    }
    SDL_DestroyWindow(window);
    if (previous) SDL_GL_MakeCurrent(previousWindow, previous);
  }
  if (!cache.limits) return false;
  *out = *cache.limits;
  return true;
}

bool BackBufferMayUseWindow() { return Overrides().backBufferInWindow.value_or(true); }

// Clearing the structure first makes every field not set here report zero. Overrides come last so
// that they win; the width override sets the height too but leaves the aspect ratio at the GL
// limit.
void FillCaps(const GlLimits& limits, D3DCAPS8* caps) {
  *caps = D3DCAPS8{};
  caps->DeviceType = D3DDEVTYPE_HAL;
  caps->AdapterOrdinal = 0;
  caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  caps->PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
  caps->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA |
                      D3DPTEXTURECAPS_PROJECTED | D3DPTEXTURECAPS_MIPMAP;
  caps->MaxTextureWidth = caps->MaxTextureHeight = static_cast<DWORD>(limits.maxTextureSize);
  caps->MaxTextureRepeat = 8192;
  caps->MaxTextureAspectRatio = static_cast<DWORD>(limits.maxTextureSize);
  caps->MaxTextureBlendStages = kStages;
  caps->MaxSimultaneousTextures = kStages;
  caps->VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 |
                               D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS |
                               D3DVTXPCAPS_LOCALVIEWER;
  caps->MaxActiveLights = kLights;
  caps->MaxVertexBlendMatrices = 2;
  caps->MaxPointSize = limits.maxPointSize;
  caps->MaxPrimitiveCount = 0xffffff;
  // Being above 0xffff, this value tells applications that 32-bit indices can be used.
  caps->MaxVertexIndex = 0xffffff;
  caps->MaxStreams = 1;
  caps->MaxStreamStride = 255;
  caps->MaxVertexW = 1e10f;
  const D3D8TestOverrides o = Overrides();
  if (o.maxTextureWidth) caps->MaxTextureWidth = caps->MaxTextureHeight = *o.maxTextureWidth;
  if (o.vertexProcessingCaps) caps->VertexProcessingCaps = *o.vertexProcessingCaps;
}

UINT Direct3D::GetAdapterModeCount(UINT adapter) {
  return adapter == 0 ? static_cast<UINT>(Modes().size()) : 0;
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) {
  if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
  // The bounds check and the read use the same copy, so an override changed in between cannot make
  // the index invalid.
  const std::vector<D3DDISPLAYMODE> modes = Modes();
  if (mode >= modes.size()) return D3DERR_INVALIDCALL;
  *out = modes[mode];
  return D3D_OK;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
  if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
  const D3D8TestOverrides o = Overrides();
  if (o.desktopMode) {
    *mode = *o.desktopMode;
    return D3D_OK;
  }
  SDL_DisplayMode m;
  if (!EnsureVideo() || SDL_GetDesktopDisplayMode(0, &m) != 0) return D3DERR_NOTAVAILABLE;
  *mode = {static_cast<UINT>(m.w), static_cast<UINT>(m.h), static_cast<UINT>(m.refresh_rate),
           FormatOfSdl(m.format)};
  // A desktop with no matching format, such as 24-bit, is reported as X8R8G8B8, so the answer
  // passes IsDisplayFormat when handed back to the checks below.
  if (mode->Format == D3DFMT_UNKNOWN) mode->Format = D3DFMT_X8R8G8B8;
  return D3D_OK;
}

// An override answers before any argument is looked at. The windowed flag has no influence.
HRESULT Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                  D3DFORMAT backBufferFormat, BOOL) {
  const D3D8TestOverrides o = Overrides();
  if (o.checkDeviceType) return *o.checkDeviceType;
  if (adapter != 0) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  if (!IsDisplayFormat(displayFormat) || !IsBackBufferFormat(backBufferFormat))
    return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

// Usage picks the rule: depth-stencil is tested first, then render target, and what remains is
// treated as a plain texture or surface. The depth override applies only to depth-stencil usage on
// adapter 0.
HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                    DWORD usage, D3DRESOURCETYPE resourceType,
                                    D3DFORMAT checkFormat) {
  if (adapter != 0) return D3DERR_INVALIDCALL;
  if (usage & D3DUSAGE_DEPTHSTENCIL) {
    const D3D8TestOverrides o = Overrides();
    if (o.checkDepthFormat) return *o.checkDepthFormat;
  }
  if (type != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
  if (usage & D3DUSAGE_DEPTHSTENCIL)
    return resourceType == D3DRTYPE_SURFACE && IsDepthFormat(checkFormat) ? D3D_OK
                                                                          : D3DERR_NOTAVAILABLE;
  if (usage & D3DUSAGE_RENDERTARGET)
    return checkFormat == D3DFMT_A8R8G8B8 || checkFormat == D3DFMT_X8R8G8B8 ? D3D_OK
                                                                           : D3DERR_NOTAVAILABLE;
  FormatInfo info;
  if (resourceType != D3DRTYPE_TEXTURE && resourceType != D3DRTYPE_SURFACE)
    return D3DERR_NOTAVAILABLE;
  // The && order matters: info is read only after DescribeFormat has succeeded. Depth formats are
  // refused here because they need the depth-stencil usage.
  return DescribeFormat(checkFormat, &info) && !info.depth ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                             BOOL, D3DMULTISAMPLE_TYPE multiSample) {
  const D3D8TestOverrides o = Overrides();
  if (o.checkMultiSample) return *o.checkMultiSample;
  if (adapter != 0) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL || !IsBackBufferFormat(surfaceFormat)) return D3DERR_NOTAVAILABLE;
  // No multisampling needs no GL limits, so this answer comes without a probe. Otherwise, with
  // maxSamples 8, types 2 to 8 pass and 9 fails.
  if (multiSample == D3DMULTISAMPLE_NONE) return D3D_OK;
  GlLimits limits;
  if (!ProbeGl(&limits)) return D3DERR_NOTAVAILABLE;
  return static_cast<int>(multiSample) <= limits.maxSamples && multiSample >= 2 ? D3D_OK
                                                                                : D3DERR_NOTAVAILABLE;
}

// Judges each format on its own, so every accepted depth format matches every accepted render
// target format.
HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT renderTargetFormat,
                                         D3DFORMAT depthStencilFormat) {
  if (adapter != 0) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat) ||
      !IsBackBufferFormat(renderTargetFormat) || !IsDepthFormat(depthStencilFormat))
    return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) {
  if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  GlLimits limits;
  if (!ProbeGl(&limits)) return D3DERR_NOTAVAILABLE;
  FillCaps(limits, caps);
  return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) {
  if (device) *device = nullptr;
  // Recorded before validation, so tests also see refused calls, though not those with null
  // params. The copy keeps the values as passed, before a zero size is filled in. The block ends
  // the lock before Overrides takes the same mutex.
  if (params) {
    std::lock_guard<std::mutex> lock(Tests().mutex);
    Tests().haveCall = true;
    Tests().lastCall = {adapter, type, focusWindow, behaviorFlags, *params};
  }
  if (!params || !device) return D3DERR_INVALIDCALL;
  const D3D8TestOverrides o = Overrides();
  // Only a failing override stops here; a success code lets real creation go on.
  if (o.createDevice && FAILED(*o.createDevice)) return *o.createDevice;
  if (adapter != 0) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  HWND windowHandle = params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
  SDL_Window* window = windowHandle ? WinGetSdlWindow(windowHandle) : nullptr;
  if (!window) return D3DERR_INVALIDCALL;
  // Full screen needs a listed mode with exactly this width, height and format; the refresh rate
  // is not compared.
  if (!params->Windowed) {
    bool found = false;
    for (const D3DDISPLAYMODE& m : Modes())
      found = found || (m.Width == params->BackBufferWidth && m.Height == params->BackBufferHeight &&
                        m.Format == params->BackBufferFormat);
    if (!found) return D3DERR_NOTAVAILABLE;
  }
  return CreateDeviceOnWindow(window, focusWindow, behaviorFlags, params, device);
}

// A null device paired with a success code still becomes an error, so the caller never sees D3D_OK
// without a device.
HRESULT Direct3D::CreateDeviceOnWindow(SDL_Window* window, HWND focus, DWORD behaviour,
                                       D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) {
  HRESULT result = D3D_OK;
  Device* made = Device::Create(this, focus, window, behaviour, *params, &result);
  if (!made) return FAILED(result) ? result : D3DERR_NOTAVAILABLE;
  // If either dimension was zero, both are replaced by the size the back buffer really got, which
  // the caller reads from params.
  if (params->BackBufferWidth == 0 || params->BackBufferHeight == 0) {
    D3DSURFACE_DESC desc;
    made->BackBuffer()->GetDesc(&desc);
    params->BackBufferWidth = desc.Width;
    params->BackBufferHeight = desc.Height;
  }
  *device = made;
  return D3D_OK;
}

}  // namespace d3d8

IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
  if (sdkVersion != D3D_SDK_VERSION) return nullptr;
  if (!d3d8::EnsureVideo()) return nullptr;
  return new d3d8::Direct3D();
}

// Replaces the whole set, so fields left empty clear earlier overrides; null clears them all.
void D3D8SetTestOverrides(const D3D8TestOverrides* overrides) {
  std::lock_guard<std::mutex> lock(d3d8::Tests().mutex);
  d3d8::Tests().overrides = overrides ? *overrides : D3D8TestOverrides{};
}

bool D3D8LastCreateDevice(D3D8CreateDeviceCall* call) {
  std::lock_guard<std::mutex> lock(d3d8::Tests().mutex);
  if (!d3d8::Tests().haveCall) return false;
  if (call) *call = d3d8::Tests().lastCall;
  return true;
}

// Clearing the flag is enough, since D3D8LastCreateDevice does not read the stored call without
// it.
void D3D8ResetLastCreateDevice() {
  std::lock_guard<std::mutex> lock(d3d8::Tests().mutex);
  d3d8::Tests().haveCall = false;
}
