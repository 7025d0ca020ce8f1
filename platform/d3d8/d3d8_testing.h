// Test seams of the Direct3D-8-style layer. The program itself never calls these.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "d3d8_api.h"

// ---- Forced adapter answers ----------------------------------------------------------------
// Each set field replaces what the adapter would report; unset fields keep the real answer.
struct D3D8TestOverrides {
  std::optional<std::vector<D3DDISPLAYMODE>> modes;  // GetAdapterModeCount / EnumAdapterModes
  std::optional<D3DDISPLAYMODE> desktopMode;         // GetAdapterDisplayMode
  std::optional<DWORD> maxTextureWidth;              // caps MaxTextureWidth (and Height)
  std::optional<DWORD> vertexProcessingCaps;         // caps VertexProcessingCaps
  std::optional<HRESULT> checkDeviceType;            // CheckDeviceType result
  std::optional<HRESULT> checkDepthFormat;           // CheckDeviceFormat result for depth formats
  std::optional<HRESULT> checkMultiSample;           // CheckDeviceMultiSampleType result
  std::optional<HRESULT> createDevice;               // CreateDevice fails with this, if a failure
  std::optional<bool> backBufferInWindow;            // false: back buffers are framebuffer objects
};
// Copies the overrides (null clears them). Affects Direct3D objects made before and after.
void D3D8SetTestOverrides(const D3D8TestOverrides* overrides);

// What the last CreateDevice call was asked for (also when it failed); false if none yet.
struct D3D8CreateDeviceCall {
  UINT adapter;
  D3DDEVTYPE type;
  HWND focusWindow;
  DWORD behaviourFlags;
  D3DPRESENT_PARAMETERS params;  // as passed in, before the device filled in any zero field
};
bool D3D8LastCreateDevice(D3D8CreateDeviceCall* call);
void D3D8ResetLastCreateDevice();

// ---- Call recorder -------------------------------------------------------------------------
// While on, every device call is recorded as a typed entry (d3d8_record.h). D3D8TakeCallLog
// gives the same entries as lines, for failure messages: "SetRenderState(D3DRS_LIGHTING, 0)",
// "SetRenderState(D3DRS_FOGSTART, 90)" (float states as numbers), "SetRenderState(D3DRS_AMBIENT,
// 0xffcccccc)" (colour states in hex), "SetTexture(1, tex#3)", "SetTransform(D3DTS_WORLD, [16
// numbers])", "DrawPrimitive(5, 0, 2)", "Lock(vb#7, 8192, 8192, 0x1000)", "Freed(tex#3)"; a
// refused call ends in " = INVALIDCALL (reason)". Objects are named kind#id (D3D8ObjectName).
void D3D8SetCallRecording(IDirect3DDevice8* device, bool on);
// Returns the calls recorded so far as lines and empties the record.
std::vector<std::string> D3D8TakeCallLog(IDirect3DDevice8* device);
// "tex#3", "surf#4", "vb#5", "ib#6" or "NULL": the name an object has in the log.
std::string D3D8ObjectName(IUnknown* object);

// ---- Read-back -----------------------------------------------------------------------------
// 32-bit ARGB pixels of the back buffer (after the draws so far; resolved when multisampled),
// row 0 at the top, width x height values. False on failure.
bool D3D8ReadBackBuffer(IDirect3DDevice8* device, std::vector<uint32_t>* argb, UINT* width,
                        UINT* height);
// The same for a render-target texture's level 0 or any colour surface of the device.
bool D3D8ReadRenderTarget(IDirect3DDevice8* device, IDirect3DBaseTexture8* texture,
                          std::vector<uint32_t>* argb, UINT* width, UINT* height);
bool D3D8ReadSurface(IDirect3DDevice8* device, IDirect3DSurface8* surface,
                     std::vector<uint32_t>* argb, UINT* width, UINT* height);

// ---- Devices for tests ---------------------------------------------------------------------
// A windowed device on a hidden SDL window of the given size (the back buffer has that size),
// with a 16-bit depth buffer and optionally two samples. The window goes with the device's last
// Release; the Direct3D object is released at once. Null when no device can be made (no display
// or no OpenGL 3.3).
IDirect3DDevice8* D3D8CreateTestDevice(UINT width, UINT height, bool multisample = false);

// Whether the device draws the back buffer straight into its window's framebuffer (else into
// a framebuffer object that Present copies to the window).
bool D3D8BackBufferInWindow(IDirect3DDevice8* device);

// The GL texture that holds a texture's levels (textures of the same contents may share one);
// 0 for objects that are not the layer's textures.
unsigned D3D8TextureGlName(IDirect3DBaseTexture8* texture);

// Number of generated programs the device has built so far.
size_t D3D8ProgramCount(IDirect3DDevice8* device);

// Draws that need no GL change between them reach GL as one call; off, each draw is a call of
// its own (the pictures must not differ). GL draw calls the device has made so far.
void D3D8SetDrawQueueing(IDirect3DDevice8* device, bool on);
size_t D3D8GlDrawCalls(IDirect3DDevice8* device);

// Calls hook(context) at every Present, before the picture is shown.
void D3D8SetPresentHook(IDirect3DDevice8* device, void (*hook)(void*), void* context);
