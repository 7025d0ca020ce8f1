/*
 * Lets tests reach behind the public interfaces: functions here turn an interface pointer into the
 * layer's own object, check it and forward the call. A pointer that yields no object gives false,
 * 0 or no action instead of a crash. D3D8CreateTestDevice supplies the device, together with a
 * hidden window that the device ends up owning.
 */
#include "d3d8_testing.h"

#include "d3d8_device.h"
#include "d3d8_object.h"

namespace {

// The result may be null and is tested before use, except in D3D8CreateTestDevice, which passes a
// device it has just made.
d3d8::Device* DeviceOf(IDirect3DDevice8* device) { return d3d8::Impl<d3d8::Device>(device); }

}  // namespace

void D3D8SetCallRecording(IDirect3DDevice8* device, bool on) {
  if (auto* d = DeviceOf(device)) d->SetRecording(on);
}

std::vector<std::string> D3D8TakeCallLog(IDirect3DDevice8* device) {
  std::vector<std::string> lines;
  // Lines and typed entries come from the same record, so taking one form leaves nothing for the
  // other.
  for (const d3d8::Call& call : D3D8TakeCallRecord(device).calls) lines.push_back(d3d8::CallText(call));
  return lines;
}

std::string D3D8ObjectName(IUnknown* object) { return d3d8::Identify(object).Name(); }

bool D3D8ReadBackBuffer(IDirect3DDevice8* device, std::vector<uint32_t>* argb, UINT* width,
                        UINT* height) {
  auto* d = DeviceOf(device);
  return d && d->ReadSurface(d->BackBuffer(), argb, width, height);
}

bool D3D8ReadRenderTarget(IDirect3DDevice8* device, IDirect3DBaseTexture8* texture,
                          std::vector<uint32_t>* argb, UINT* width, UINT* height) {
  auto* d = DeviceOf(device);
  auto* t = d3d8::Impl<d3d8::Texture>(texture);
  if (!d || !t) return false;
  IDirect3DSurface8* surface = nullptr;
  // GetSurfaceLevel hands out a reference, which is released below whether or not the read
  // succeeds; the result is therefore kept in a local first.
  if (FAILED(t->GetSurfaceLevel(0, &surface))) return false;
  const bool ok = d->ReadSurface(static_cast<d3d8::Surface*>(surface), argb, width, height);
  surface->Release();
  return ok;
}

bool D3D8ReadSurface(IDirect3DDevice8* device, IDirect3DSurface8* surface,
                     std::vector<uint32_t>* argb, UINT* width, UINT* height) {
  auto* d = DeviceOf(device);
  auto* s = d3d8::Impl<d3d8::Surface>(surface);
  return d && s && d->ReadSurface(s, argb, width, height);
}

IDirect3DDevice8* D3D8CreateTestDevice(UINT width, UINT height, bool multisample) {
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  if (!d3d) return nullptr;
  // SDL applies GL attributes when it creates a window, so the context request has to come before
  // SDL_CreateWindow.
  d3d8::RequestCoreContext();
  SDL_Window* window = SDL_CreateWindow("d3d8 test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        static_cast<int>(width), static_cast<int>(height),
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) {
    d3d->Release();
    return nullptr;
  }
  D3DPRESENT_PARAMETERS params{};
  params.BackBufferWidth = width;
  params.BackBufferHeight = height;
  params.BackBufferFormat = D3DFMT_X8R8G8B8;
  params.MultiSampleType = multisample ? D3DMULTISAMPLE_2_SAMPLES : D3DMULTISAMPLE_NONE;
  // Direct3D 8 allows multisampling only with the discard swap effect.
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.Windowed = TRUE;
  params.EnableAutoDepthStencil = TRUE;
  params.AutoDepthStencilFormat = D3DFMT_D16;
  IDirect3DDevice8* device = nullptr;
  // The cast reaches a creation call that takes an SDL window directly. The local Direct3D
  // reference is dropped afterwards on success and failure alike.
  const HRESULT hr = static_cast<d3d8::Direct3D*>(d3d)->CreateDeviceOnWindow(
      window, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device);
  d3d->Release();
  if (FAILED(hr) || !device) {
    // Until AdoptWindow runs, the window still belongs to this function, so a failed creation must
    // destroy it here.
    SDL_DestroyWindow(window);
    return nullptr;
  }
  DeviceOf(device)->AdoptWindow(true);
  return device;
}

bool D3D8BackBufferInWindow(IDirect3DDevice8* device) {
  auto* d = DeviceOf(device);
  return d && d->BackBufferInWindow();
}

unsigned D3D8TextureGlName(IDirect3DBaseTexture8* texture) {
  auto* t = d3d8::Impl<d3d8::Texture>(texture);
  return t ? t->Name() : 0;
}

size_t D3D8ProgramCount(IDirect3DDevice8* device) {
  auto* d = DeviceOf(device);
  return d ? d->ProgramCount() : 0;
}

void D3D8SetPresentHook(IDirect3DDevice8* device, void (*hook)(void*), void* context) {
  // The hook and whatever context points to must stay valid for as long as the device can present
  // with them.
  if (auto* d = DeviceOf(device)) d->SetFrameHook(hook, context);
}

void D3D8SetDrawQueueing(IDirect3DDevice8* device, bool on) {
  if (auto* d = DeviceOf(device)) d->SetDrawQueueing(on);
}

size_t D3D8GlDrawCalls(IDirect3DDevice8* device) {
  auto* d = DeviceOf(device);
  // The count is a running total, so a test compares readings: 10 before and 11 after two draws
  // means they were joined into one call.
  return d ? d->GlDrawCalls() : 0;
}
