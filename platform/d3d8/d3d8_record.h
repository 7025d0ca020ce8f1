// The typed call record of a device, for tests.
//
//   D3D8SetCallRecording(device, true);
//   ... calls on the device ...
//   const d3d8::CallRecord record = D3D8TakeCallRecord(device);  // and empties it
//   for (const d3d8::Call* draw : record.Draws()) ...     // or record.Of(CallKind::SetTexture)
//   for (const d3d8::Call& call : record.calls) {
//     if (call.kind == d3d8::CallKind::SetRenderState && call.args[0] == D3DRS_CULLMODE) ...
//     if (call.draw) {                                   // every Draw* call
//       const d3d8::DeviceState& s = call.draw->state;   // everything in force at the draw
//       s.renderStates[D3DRS_ALPHABLENDENABLE], s.world[0], s.stageStates[0][D3DTSS_COLOROP];
//       call.draw->textures[0].resource;                 // "star" when loaded from resource "star"
//       call.draw->stream == d3d8::Identify(vb);         // bound objects by identity
//     }
//     if (call.result == D3DERR_INVALIDCALL) call.refusal ...  // why it was refused
//   }
//   ADD_FAILURE() << record.Text();                      // readable form, for messages only
//
// Every call of the device interface is recorded as itself (getters too, and calls with NULL
// arguments), with buffer Lock/Unlock and the release of a texture's last reference ("Freed").
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "d3d8_api.h"
#include "d3d8_state.h"

namespace d3d8 {

enum class CallKind : uint8_t {
  TestCooperativeLevel, GetAvailableTextureMem, GetDirect3D, GetDeviceCaps, GetDisplayMode,
  GetCreationParameters, ShowCursor, Present, GetBackBuffer,
  CreateTexture, CreateVertexBuffer, CreateIndexBuffer, CreateRenderTarget,
  CreateDepthStencilSurface, CreateImageSurface,
  SetRenderTarget, GetRenderTarget, GetDepthStencilSurface, BeginScene, EndScene, Clear,
  SetTransform, GetTransform, MultiplyTransform, SetViewport, GetViewport, SetMaterial,
  GetMaterial, SetLight, GetLight, LightEnable, GetLightEnable, SetRenderState, GetRenderState,
  GetTexture, SetTexture, GetTextureStageState, SetTextureStageState, ValidateDevice,
  DrawPrimitive, DrawIndexedPrimitive, DrawPrimitiveUP, DrawIndexedPrimitiveUP,
  SetVertexShader, GetVertexShader, SetStreamSource, GetStreamSource, SetIndices, GetIndices,
  // Resource side.
  Lock, Unlock, Freed,
};
const char* CallName(CallKind kind);  // "SetRenderState"

// Why a call returned D3DERR_INVALIDCALL.
enum class Refusal : uint8_t {
  None,
  NullArgument,    // a pointer the call needs is NULL
  OutOfRange,      // no such state, stage, stream, transform, light, level or back buffer
  BadValue,        // an argument the device does not take: size 0, format, type, pool, flags
  ForeignObject,   // an object this layer did not make, or of the wrong kind
  NoContext,       // the device's GL side is gone
  SceneOrder,      // BeginScene inside a scene, EndScene outside one
  NoVertexFormat,  // the vertex format has no position
  NoStream,        // no vertex buffer or index buffer bound
  OutOfBounds,     // the draw would read past a buffer, or the stride is short
  TargetMismatch,  // render target or depth buffer unfit, or the viewport outside the target
  NotSet,          // GetLight / GetLightEnable of a light never set
  GlFailure,       // GL rejected the work (framebuffer incomplete, no program)
  NotLocked,       // Unlock without Lock
};
const char* RefusalName(Refusal refusal);  // "null argument"

enum class ObjectKind : uint8_t { None, Texture, Surface, VertexBuffer, IndexBuffer, Foreign };

// Who an object is: kind and the device's number for it, and for a texture loaded from a
// resource the resource's name. Compares by kind and number.
struct ObjectId {
  ObjectKind kind = ObjectKind::None;
  unsigned id = 0;
  std::string resource;
  explicit operator bool() const { return kind != ObjectKind::None; }
  bool operator==(const ObjectId& o) const { return kind == o.kind && id == o.id; }
  std::string Name() const;  // "tex#3", "surf#4", "vb#5", "ib#6", "obj#0" or "NULL"
};
ObjectId Identify(IUnknown* object);

// The state at a draw and the bound objects by identity (the state's pointers only identify).
struct DrawSnapshot {
  DeviceState state;
  ObjectId textures[D3D8_STAGE_COUNT];
  ObjectId stream, indices, renderTarget, depthStencil;
};

// One call. `args` hold the integer arguments in the call's order, pointers left out:
//   SetRenderState / GetRenderState      {state, value}      (Get: value is the answer)
//   SetTextureStageState / Get...        {stage, type, value}
//   SetTexture / GetTexture              {stage}             objects[0] the texture
//   SetTransform / GetTransform / MultiplyTransform {state}  matrix
//   SetLight / GetLight {index} light;   LightEnable / GetLightEnable {index, enable}
//   SetViewport / GetViewport viewport;  SetMaterial / GetMaterial material
//   SetVertexShader / GetVertexShader    {handle}
//   SetStreamSource / GetStreamSource    {stream, stride}    objects[0] the buffer
//   SetIndices / GetIndices              {baseVertexIndex}   objects[0] the buffer
//   SetRenderTarget                      objects {target, depth}; Get* objects[0]
//   DrawPrimitive {type, startVertex, count}; DrawIndexedPrimitive {type, minIndex, numVertices,
//   startIndex, count}; DrawPrimitiveUP {type, count, stride}; DrawIndexedPrimitiveUP {type,
//   minIndex, numVertices, count, stride, indexFormat}
//   Clear {count, flags, colour, stencil} z; ShowCursor {show, previous}
//   GetAvailableTextureMem {bytes}; ValidateDevice {passes}; GetBackBuffer {index} objects[0]
//   CreateTexture {width, height, levels, usage, format, pool}; CreateVertexBuffer {length,
//   usage, fvf, pool}; CreateIndexBuffer {length, usage, format, pool}; CreateRenderTarget
//   {width, height, format, multiSample}; CreateDepthStencilSurface {width, height, format,
//   multiSample}; CreateImageSurface {width, height, format}: objects[0] what was made
//   Lock {offset, size, flags} objects[0]; Unlock, Freed objects[0]
// The optional parts are empty where the caller passed NULL or a getter failed.
struct Call {
  CallKind kind{};
  HRESULT result = D3D_OK;
  Refusal refusal = Refusal::None;
  DWORD args[6] = {};
  float z = 0.0f;
  std::optional<D3DMATRIX> matrix;
  std::optional<D3DVIEWPORT8> viewport;
  std::optional<D3DMATERIAL8> material;
  std::optional<D3DLIGHT8> light;
  ObjectId objects[2];
  std::shared_ptr<const DrawSnapshot> draw;  // set for draws: the state the draw was made in
};

// The call as one line, e.g. "SetRenderState(D3DRS_FOGSTART, 90)" (float states as numbers,
// colour states in hex), "SetTexture(1, tex#3)", "SetTransform(D3DTS_WORLD, [16 numbers])";
// a failed call ends in " = INVALIDCALL (null argument)" or " = 0x8876086c".
std::string CallText(const Call& call);

struct CallRecord {
  std::vector<Call> calls;
  std::vector<const Call*> Of(CallKind kind) const;  // the calls of one kind, in order
  std::vector<const Call*> Draws() const;            // the Draw* calls, in order
  std::string Text() const;                          // one CallText per line
};

}  // namespace d3d8

// Takes the record so far and empties it. Recording is switched by D3D8SetCallRecording.
d3d8::CallRecord D3D8TakeCallRecord(IDirect3DDevice8* device);

// Names a texture by the resource it was loaded from (the D3DX loaders do); the name shows in
// the record. Textures of other devices are left alone.
void D3D8SetResourceName(IDirect3DBaseTexture8* texture, const char* resource);

// Lets textures of one device that hold the same texels share one GL texture. `key` (keySize
// bytes, compared as they stand) must name the contents exactly; the device adds the texture's
// format, usage, pool and level sizes. Adopt, on a texture not yet filled: when a live texture
// offered its contents under the key, this one takes them and TRUE means it must not be filled;
// else FALSE and nothing changes. Offer, once every level is filled: sends the levels to GL and
// offers them under the key. A later write to a sharer first gives it a GL texture of its own;
// read-only locks keep sharing. Render targets, locked textures and textures that are not the
// device's own are left alone (FALSE).
BOOL D3D8AdoptTextureContents(IDirect3DBaseTexture8* texture, const void* key, UINT keySize);
void D3D8OfferTextureContents(IDirect3DBaseTexture8* texture, const void* key, UINT keySize);
