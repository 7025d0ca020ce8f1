/*
 * Turns recorded device calls into readable text for logs and tests. CallText joins a call's name,
 * its arguments and any failure, and CallRecord::Text puts one such line per call. Arguments
 * interprets the raw argument array by call kind, so its cases must agree with the order in which
 * the recorder stores values. Identify reduces an interface pointer to a kind and an id, which
 * ObjectId::Name prints later without touching the object.
 */
#include "d3d8_record.h"

#include <cstdio>
#include <cstring>

#include "d3d8_device.h"

namespace d3d8 {
namespace {

// %g keeps six significant digits and drops trailing zeros: 1.0 prints as 1 and 0.5 as 0.5. Values
// that differ only beyond that look the same in the text.
std::string Number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// The digit count is a minimum width filled with zeros: 255 gives 0xff by default and 0x000000ff
// with 8 digits.
std::string Hex(DWORD value, int digits = 0) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%0*x", digits, value);
  return buffer;
}

std::string Floats(const float* values, int count, const char* separator = " ") {
  std::string s;
  for (int i = 0; i < count; ++i) {
    if (i) s += separator;
    s += Number(values[i]);
  }
  return s;
}

// Reads sixteen floats in a row starting at _11, so it relies on D3DMATRIX being stored row by row
// without gaps. An absent matrix prints as NULL.
std::string MatrixText(const std::optional<D3DMATRIX>& m) {
  if (!m) return "NULL";
  std::string s = "[";
  s += Floats(&m->_11, 16);
  s += ']';
  return s;
}

std::string ColourText(const D3DCOLORVALUE& c) { return Floats(&c.r, 4); }

// Float states travel as raw bits in a DWORD, so 0x3f800000 prints as 1. Copying the bytes
// reinterprets them without breaking aliasing rules; a cast would convert the integer instead.
std::string StateValue(DWORD state, DWORD value) {
  if (IsFloatRenderState(state)) {
    float f;
    std::memcpy(&f, &value, sizeof f);
    return Number(f);
  }
  if (IsColourRenderState(state)) return Hex(value, 8);
  return std::to_string(value);
}

// The same slot means different things for different kinds. A kind without a case here prints
// empty brackets, so a new call that takes arguments needs its own case.
std::string Arguments(const Call& c) {
  const DWORD* a = c.args;
  const auto u = [](DWORD v) { return std::to_string(v); };
  const auto list = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? ", " : "") + u(a[i]);
    return s;
  };
  switch (c.kind) {
    case CallKind::ShowCursor: return u(a[0]);
    case CallKind::GetBackBuffer: return u(a[0]);
    // Fixed text; nothing is read from the recorded call.
    case CallKind::Present: return "NULL, NULL, NULL, NULL";
    case CallKind::CreateTexture:
      return u(a[0]) + ", " + u(a[1]) + ", " + u(a[2]) + ", " + Hex(a[3]) + ", " + u(a[4]) + ", " + u(a[5]);
    case CallKind::CreateVertexBuffer:
      return u(a[0]) + ", " + Hex(a[1]) + ", " + Hex(a[2]) + ", " + u(a[3]);
    case CallKind::CreateIndexBuffer:
      return u(a[0]) + ", " + Hex(a[1]) + ", " + u(a[2]) + ", " + u(a[3]);
    case CallKind::CreateRenderTarget: case CallKind::CreateDepthStencilSurface: return list(4);
    case CallKind::CreateImageSurface: return list(3);
    case CallKind::SetRenderTarget: return c.objects[0].Name() + ", " + c.objects[1].Name();
    // The first slot is the rectangle count and also decides whether the pointer shows as rects or
    // NULL. Depth comes from its own field, between the colour and the stencil value: slots 0, 3,
    // 0xff000000, 0 with z 1 print as 0, NULL, 0x3, 0xff000000, 1, 0.
    case CallKind::Clear:
      return u(a[0]) + ", " + (a[0] ? "rects" : "NULL") + ", " + Hex(a[1]) + ", " + Hex(a[2], 8) + ", " +
             Number(c.z) + ", " + u(a[3]);
    case CallKind::SetTransform: case CallKind::MultiplyTransform:
      return std::string(TransformName(a[0])) + ", " + MatrixText(c.matrix);
    case CallKind::GetTransform: return TransformName(a[0]);
    case CallKind::SetViewport:
      if (!c.viewport) return "NULL";
      return u(c.viewport->X) + ", " + u(c.viewport->Y) + ", " + u(c.viewport->Width) + ", " +
             u(c.viewport->Height) + ", " + Number(c.viewport->MinZ) + ", " + Number(c.viewport->MaxZ);
    case CallKind::SetMaterial:
      if (!c.material) return "NULL";
      return ColourText(c.material->Diffuse) + ", " + ColourText(c.material->Ambient) + ", " +
             ColourText(c.material->Specular) + ", " + ColourText(c.material->Emissive) + ", " +
             Number(c.material->Power);
    case CallKind::SetLight: {
      // The index is still printed when no light was stored, so a refused call shows which light
      // it aimed at.
      if (!c.light) return u(a[0]) + ", NULL";
      const D3DLIGHT8& l = *c.light;
      return u(a[0]) + ", type " + u(l.Type) + ", diffuse " + ColourText(l.Diffuse) + ", ambient " +
             ColourText(l.Ambient) + ", position " + Floats(&l.Position.x, 3) + ", direction " +
             Floats(&l.Direction.x, 3) + ", range " + Number(l.Range) + ", attenuation " +
             Number(l.Attenuation0) + " " + Number(l.Attenuation1) + " " + Number(l.Attenuation2);
    }
    case CallKind::GetLight: case CallKind::GetLightEnable: return u(a[0]);
    case CallKind::LightEnable: return list(2);
    case CallKind::SetRenderState: return std::string(RenderStateName(a[0])) + ", " + StateValue(a[0], a[1]);
    case CallKind::GetRenderState: return RenderStateName(a[0]);
    case CallKind::SetTexture: return u(a[0]) + ", " + c.objects[0].Name();
    case CallKind::GetTexture: return u(a[0]);
    case CallKind::SetTextureStageState: return u(a[0]) + ", " + StageStateName(a[1]) + ", " + u(a[2]);
    case CallKind::GetTextureStageState: return u(a[0]) + ", " + StageStateName(a[1]);
    case CallKind::DrawPrimitive: case CallKind::DrawPrimitiveUP: return list(3);
    case CallKind::DrawIndexedPrimitive: case CallKind::DrawIndexedPrimitiveUP: return list(5);
    case CallKind::SetVertexShader: return Hex(a[0]);
    case CallKind::SetStreamSource: return u(a[0]) + ", " + c.objects[0].Name() + ", " + u(a[1]);
    case CallKind::GetStreamSource: return u(a[0]);
    case CallKind::SetIndices: return c.objects[0].Name() + ", " + u(a[0]);
    case CallKind::Lock: return c.objects[0].Name() + ", " + u(a[0]) + ", " + u(a[1]) + ", " + Hex(a[2]);
    case CallKind::Unlock: case CallKind::Freed: return c.objects[0].Name();
    default: return "";
  }
}

}  // namespace

// The macro makes each label and its text from one token, so they cannot drift apart. An
// enumerator left out of the list falls through to the question mark.
const char* CallName(CallKind kind) {
  switch (kind) {
#define NAME(x) \
  case CallKind::x: return #x;
    NAME(TestCooperativeLevel) NAME(GetAvailableTextureMem) NAME(GetDirect3D) NAME(GetDeviceCaps)
    NAME(GetDisplayMode) NAME(GetCreationParameters) NAME(ShowCursor) NAME(Present)
    NAME(GetBackBuffer) NAME(CreateTexture) NAME(CreateVertexBuffer) NAME(CreateIndexBuffer)
    NAME(CreateRenderTarget) NAME(CreateDepthStencilSurface) NAME(CreateImageSurface)
    NAME(SetRenderTarget) NAME(GetRenderTarget) NAME(GetDepthStencilSurface) NAME(BeginScene)
    NAME(EndScene) NAME(Clear) NAME(SetTransform) NAME(GetTransform) NAME(MultiplyTransform)
    NAME(SetViewport) NAME(GetViewport) NAME(SetMaterial) NAME(GetMaterial) NAME(SetLight)
    NAME(GetLight) NAME(LightEnable) NAME(GetLightEnable) NAME(SetRenderState)
    NAME(GetRenderState) NAME(GetTexture) NAME(SetTexture) NAME(GetTextureStageState)
    NAME(SetTextureStageState) NAME(ValidateDevice) NAME(DrawPrimitive) NAME(DrawIndexedPrimitive)
    NAME(DrawPrimitiveUP) NAME(DrawIndexedPrimitiveUP) NAME(SetVertexShader) NAME(GetVertexShader)
    NAME(SetStreamSource) NAME(GetStreamSource) NAME(SetIndices) NAME(GetIndices) NAME(Lock)
    NAME(Unlock) NAME(Freed)
#undef NAME
  }
  return "?";
}

// CallText uses these words only for INVALIDCALL results, to tell apart causes that share one
// error code.
const char* RefusalName(Refusal refusal) {
  switch (refusal) {
    case Refusal::None: return "no reason";
    case Refusal::NullArgument: return "null argument";
    case Refusal::OutOfRange: return "out of range";
    case Refusal::BadValue: return "bad value";
    case Refusal::ForeignObject: return "foreign object";
    case Refusal::NoContext: return "no context";
    case Refusal::SceneOrder: return "scene order";
    case Refusal::NoVertexFormat: return "no vertex format";
    case Refusal::NoStream: return "no stream";
    case Refusal::OutOfBounds: return "out of bounds";
    case Refusal::TargetMismatch: return "target mismatch";
    case Refusal::NotSet: return "not set";
    case Refusal::GlFailure: return "GL failure";
    case Refusal::NotLocked: return "not locked";
  }
  return "?";
}

// A texture with id 7 becomes tex#7. The None kind returns early, so its id is not shown, and
// Foreign keeps the obj prefix.
std::string ObjectId::Name() const {
  const char* prefix = "obj";
  switch (kind) {
    case ObjectKind::None: return "NULL";
    case ObjectKind::Texture: prefix = "tex"; break;
    case ObjectKind::Surface: prefix = "surf"; break;
    case ObjectKind::VertexBuffer: prefix = "vb"; break;
    case ObjectKind::IndexBuffer: prefix = "ib"; break;
    case ObjectKind::Foreign: break;
  }
  return std::string(prefix) + "#" + std::to_string(id);
}

// Works by run-time type, so it accepts objects that this library did not create: they get id 0
// and the Foreign kind, and print as obj#0. Null leaves the default ObjectId. Only textures add a
// resource name.
ObjectId Identify(IUnknown* object) {
  ObjectId out;
  if (!object) return out;
  const auto* impl = dynamic_cast<Object*>(object);
  out.id = impl ? impl->Id() : 0;
  if (const auto* t = dynamic_cast<Texture*>(object)) {
    out.kind = ObjectKind::Texture;
    out.resource = t->ResourceName();
  } else if (dynamic_cast<Surface*>(object)) {
    out.kind = ObjectKind::Surface;
  } else if (dynamic_cast<VertexBuffer*>(object)) {
    out.kind = ObjectKind::VertexBuffer;
  } else if (dynamic_cast<IndexBuffer*>(object)) {
    out.kind = ObjectKind::IndexBuffer;
  } else {
    out.kind = ObjectKind::Foreign;
  }
  return out;
}

// A successful call gets no suffix. INVALIDCALL is followed by the refusal in words, and other
// failures by the result code in hex.
std::string CallText(const Call& call) {
  std::string s = std::string(CallName(call.kind)) + "(" + Arguments(call) + ")";
  if (call.result == D3DERR_INVALIDCALL)
    s += std::string(" = INVALIDCALL (") + RefusalName(call.refusal) + ")";
  else if (FAILED(call.result))
    s += " = " + Hex(static_cast<DWORD>(call.result));
  return s;
}

// The pointers refer into this record's own calls, in recorded order. They dangle once the record
// is destroyed or its calls are moved or reallocated, so keep the record alive while using them.
std::vector<const Call*> CallRecord::Of(CallKind kind) const {
  std::vector<const Call*> out;
  for (const Call& call : calls)
    if (call.kind == kind) out.push_back(&call);
  return out;
}

// Selects by the presence of draw data, not by kind, so a draw call recorded without it is left
// out. The pointers have the same lifetime as those from Of.
std::vector<const Call*> CallRecord::Draws() const {
  std::vector<const Call*> out;
  for (const Call& call : calls)
    if (call.draw) out.push_back(&call);
  return out;
}

std::string CallRecord::Text() const {
  std::string s;
  for (const Call& call : calls) s += CallText(call) + "\n";
  return s;
}

}  // namespace d3d8

// When Impl yields no Device, the caller gets an empty record, the same as if nothing had been
// recorded.
d3d8::CallRecord D3D8TakeCallRecord(IDirect3DDevice8* device) {
  auto* d = d3d8::Impl<d3d8::Device>(device);
  return d ? d->TakeRecord() : d3d8::CallRecord{};
}

// A null name is stored as an empty one, and a texture that Impl cannot resolve is ignored.
// Identify copies the name into the resource field; the printed tex# text does not change.
void D3D8SetResourceName(IDirect3DBaseTexture8* texture, const char* resource) {
  if (auto* t = d3d8::Impl<d3d8::Texture>(texture)) t->SetResourceName(resource ? resource : "");
}
