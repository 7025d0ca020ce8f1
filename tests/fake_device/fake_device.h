// A CPU-only stand-in for the device. Textures, surfaces and buffers live in memory. Texture
// creation, render target, viewport and scene calls and indexed draws go into a typed call record
// like the real device's (d3d8_record.h; a draw carries the vertex format, stream and indices it
// used); everything else succeeds and does nothing.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "d3d8_api.h"
#include "d3d8_record.h"
#include "fake_resources.h"

namespace testing_device {

// Who a stand-in object is, in the record's terms.
inline d3d8::ObjectId Identify(IUnknown* object) {
  // A null object keeps the default-made ObjectId, so an unbound stream, index buffer or depth
  // surface is recorded as no object rather than as Foreign.
  d3d8::ObjectId out;
  if (!object) return out;
  // The concrete class decides the kind. Ids come from one counter shared by surfaces, textures
  // and buffers, so an id names a single object even without its kind. An object of another class
  // gets only the kind Foreign and no id, so two such objects look alike in the record.
  if (auto* s = dynamic_cast<FakeSurface*>(object)) {
    out = {d3d8::ObjectKind::Surface, s->id, {}};
  } else if (auto* t = dynamic_cast<FakeTexture*>(object)) {
    out = {d3d8::ObjectKind::Texture, t->id, {}};
  } else if (auto* v = dynamic_cast<VertexBuffer*>(object)) {
    out = {d3d8::ObjectKind::VertexBuffer, v->id, {}};
  } else if (auto* i = dynamic_cast<IndexBuffer*>(object)) {
    out = {d3d8::ObjectKind::IndexBuffer, i->id, {}};
  } else {
    out.kind = d3d8::ObjectKind::Foreign;
  }
  return out;
}

// The arguments a recorded call was made with, in the call's order (d3d8::Call).
inline std::vector<DWORD> Args(const d3d8::Call& call, size_t count) {
  // Copies the first count entries, so count must not exceed the length of call.args. Asking for 6
  // on a CreateTexture call yields width, height, levels, usage, format and pool.
  return std::vector<DWORD>(call.args, call.args + count);
}

// A device whose state is public so that tests can set up and inspect it. It owns its back buffer
// and back depth surface, and holds a further reference on whatever is bound as target and depth.
// Calls that are recorded enter the record before they are checked, so refused attempts show up
// there too.
class FakeDevice final : public IDirect3DDevice8 {
 public:
  FakeDevice()
      : backBuffer(new FakeSurface("back", 640, 480, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET)),
        backDepth(new FakeSurface("backdepth", 640, 480, D3DFMT_D16, D3DUSAGE_DEPTHSTENCIL)),
        currentTarget(backBuffer),
        currentDepth(backDepth) {
    // Each surface starts with the one reference of its creation, held by backBuffer and
    // backDepth. This second one belongs to the current binding, which SetRenderTarget gives up
    // when another surface is bound.
    backBuffer->AddRef();
    backDepth->AddRef();
  }
  ~FakeDevice() override {
    // Drops the binding's reference first and the device's own afterwards. With the back buffer
    // still bound its count goes 2, 1, 0; with another target bound, the back buffer is already
    // down to 1 here. The depth binding may be null.
    if (currentTarget) currentTarget->Release();
    if (currentDepth) currentDepth->Release();
    backBuffer->Release();
    backDepth->Release();
  }
  // A copy would hold the same surface pointers without references of its own, and both
  // destructors would release them.
  FakeDevice(const FakeDevice&) = delete;
  FakeDevice& operator=(const FakeDevice&) = delete;

  // Test controls and records.
  DWORD maxTextureSize = 4096;
  // Set this to a failure code to make every CreateTexture fail with it, whatever the arguments.
  // The attempt is still recorded.
  HRESULT createTextureResult = D3D_OK;
  std::vector<d3d8::Call> calls;
  // The most recent texture created, without a reference of its own: the caller of CreateTexture
  // holds the only one, so this pointer dangles once the texture is released. A failed creation
  // leaves it unchanged.
  FakeTexture* lastTexture = nullptr;
  // These two must stay declared before currentTarget and currentDepth: members are initialised in
  // declaration order, and the constructor copies these pointers into the bindings.
  FakeSurface* backBuffer;
  FakeSurface* backDepth;
  IDirect3DSurface8* currentTarget;
  IDirect3DSurface8* currentDepth;
  D3DVIEWPORT8 viewport{0, 0, 640, 480, 0.0f, 1.0f};
  std::vector<FakeSurface*> depthSurfaces;  // every depth buffer created (not owned)

  // The recorded calls of one kind.
  std::vector<d3d8::Call> Calls(d3d8::CallKind kind) const {
    // Returns copies in call order, so the result stays valid while further calls are recorded.
    std::vector<d3d8::Call> out;
    for (const d3d8::Call& call : calls)
      if (call.kind == kind) out.push_back(call);
    return out;
  }
  std::vector<d3d8::CallKind> Kinds() const {
    std::vector<d3d8::CallKind> out;
    for (const d3d8::Call& call : calls) out.push_back(call.kind);
    return out;
  }
  std::vector<d3d8::Call> Draws() const { return Calls(d3d8::CallKind::DrawIndexedPrimitive); }
  std::string Text() const { return d3d8::CallRecord{calls}.Text(); }

  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The count starts at 1 and is only kept for inspection. Code under test that balances its
  // references brings refs() back to the value it had before.
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }  // lives on the test's stack
  ULONG refs() const { return refs_; }

  HRESULT GetDeviceCaps(D3DCAPS8* caps) override {
    *caps = D3DCAPS8{};
    // The rest of the caps stays zero. The reported limit is the one CreateTexture enforces, so
    // changing maxTextureSize changes both together.
    caps->MaxTextureWidth = maxTextureSize;
    caps->MaxTextureHeight = maxTextureSize;
    return D3D_OK;
  }

  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, IDirect3DTexture8** texture) override {
    // Recorded ahead of the checks so that a failed attempt keeps its arguments. On failure the
    // caller's pointer is not written.
    d3d8::Call& call = Record(d3d8::CallKind::CreateTexture,
                              {width, height, levels, usage, static_cast<DWORD>(format),
                               static_cast<DWORD>(pool)});
    // The assignment stores the result in the record and returns the same value. No refusal reason
    // is set, which tells a forced failure from a rejected argument.
    if (FAILED(createTextureResult)) return call.result = createTextureResult;
    // The limit is inclusive: with the default of 4096, a width of 4096 passes and 4097 is
    // refused. Zero levels is refused because FakeTexture builds exactly the number of levels it
    // is given.
    if (width == 0 || height == 0 || width > maxTextureSize || height > maxTextureSize ||
        levels == 0)
      return Refuse(call, d3d8::Refusal::BadValue);
    lastTexture = new FakeTexture(width, height, levels, usage, format, pool);
    call.objects[0] = Identify(lastTexture);
    *texture = lastTexture;
    return D3D_OK;
  }
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer8** buffer) override {
    *buffer = new VertexBuffer(
        length, {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf});
    return S_OK;
  }
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer8** buffer) override {
    *buffer = new IndexBuffer(length, {format, D3DRTYPE_INDEXBUFFER, usage, pool, length});
    return S_OK;
  }
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                    D3DMULTISAMPLE_TYPE, IDirect3DSurface8** surface) override {
    // The number is the count of depth surfaces before this one, so the first is named "depth0".
    // The temporary string lives until the constructor has copied the name.
    auto* s = new FakeSurface(("depth" + std::to_string(depthSurfaces.size())).c_str(), width,
                              height, format, D3DUSAGE_DEPTHSTENCIL);
    // Kept for inspection without a reference, so an entry is only usable while someone else still
    // holds the surface.
    depthSurfaces.push_back(s);
    *surface = s;
    return D3D_OK;
  }

  HRESULT SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth) override {
    d3d8::Call& call = Record(d3d8::CallKind::SetRenderTarget);
    call.objects[0] = Identify(target);
    call.objects[1] = Identify(depth);
    // The two arguments treat null differently: a null target keeps the current one, while a null
    // depth unbinds the depth surface.
    if (target) {
      // The new reference is taken before the old one is dropped. Rebinding a surface that only
      // the device still holds would otherwise delete it in between.
      target->AddRef();
      currentTarget->Release();
      currentTarget = target;
    }
    if (depth) depth->AddRef();
    if (currentDepth) currentDepth->Release();
    currentDepth = depth;
    return D3D_OK;
  }
  HRESULT GetRenderTarget(IDirect3DSurface8** surface) override {
    // The caller receives a reference of its own and must release it.
    currentTarget->AddRef();
    *surface = currentTarget;
    return D3D_OK;
  }
  HRESULT GetDepthStencilSurface(IDirect3DSurface8** surface) override {
    *surface = currentDepth;
    // With no depth surface bound the caller gets null together with the error, and nothing to
    // release.
    if (!currentDepth) return D3DERR_NOTFOUND;
    currentDepth->AddRef();
    return D3D_OK;
  }
  HRESULT BeginScene() override {
    d3d8::Call& call = Record(d3d8::CallKind::BeginScene);
    // A second BeginScene without an EndScene is refused and leaves the scene open, so one
    // EndScene still closes it.
    if (inScene_) return Refuse(call, d3d8::Refusal::SceneOrder);
    inScene_ = true;
    return D3D_OK;
  }
  HRESULT EndScene() override {
    d3d8::Call& call = Record(d3d8::CallKind::EndScene);
    if (!inScene_) return Refuse(call, d3d8::Refusal::SceneOrder);
    inScene_ = false;
    return D3D_OK;
  }
  HRESULT SetViewport(const D3DVIEWPORT8* v) override {
    Record(d3d8::CallKind::SetViewport).viewport = *v;
    viewport = *v;
    return D3D_OK;
  }
  HRESULT GetViewport(D3DVIEWPORT8* v) override {
    *v = viewport;
    return D3D_OK;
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
    // The pointer is kept without a reference, so the buffer must outlive every draw made with it.
    // The stream number is ignored: the latest call wins.
    stream_ = buffer;
    stride_ = stride;
    return S_OK;
  }
  HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT) override {
    indices_ = buffer;
    return S_OK;
  }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                               UINT startIndex, UINT primitiveCount) override {
    d3d8::Call& call = Record(d3d8::CallKind::DrawIndexedPrimitive,
                              {static_cast<DWORD>(type), minIndex, numVertices, startIndex,
                               primitiveCount});
    // The snapshot copies the state in force at this draw, so later changes to shader, stream,
    // indices, viewport or targets do not alter draws already recorded.
    auto draw = std::make_shared<d3d8::DrawSnapshot>();
    draw->state.vertexShader = fvf_;
    draw->state.streamStride = stride_;
    draw->state.viewport = viewport;
    draw->stream = Identify(stream_);
    draw->indices = Identify(indices_);
    draw->renderTarget = Identify(currentTarget);
    draw->depthStencil = Identify(currentDepth);
    call.draw = std::move(draw);
    return S_OK;
  }

  // Accepted and ignored.
  HRESULT TestCooperativeLevel() override { return S_OK; }
  HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return S_OK; }
  HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return S_OK; }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return S_OK; }
  // The getters in this group report success without writing their output, so the caller's
  // variable keeps what it held before.
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return S_OK; }
  HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return S_OK; }
  HRESULT SetMaterial(const D3DMATERIAL8*) override { return S_OK; }
  HRESULT GetMaterial(D3DMATERIAL8*) override { return S_OK; }
  HRESULT SetLight(DWORD, const D3DLIGHT8*) override { return S_OK; }
  HRESULT GetLight(DWORD, D3DLIGHT8*) override { return S_OK; }
  HRESULT LightEnable(DWORD, BOOL) override { return S_OK; }
  HRESULT GetLightEnable(DWORD, BOOL*) override { return S_OK; }
  HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return S_OK; }
  HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return S_OK; }
  HRESULT SetTexture(DWORD, IDirect3DBaseTexture8*) override { return S_OK; }
  HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return S_OK; }
  HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return S_OK; }
  HRESULT ValidateDevice(DWORD*) override { return S_OK; }
  // This draw and the two UP variants leave no entry in calls, so Draws() does not count them.
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return S_OK; }
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return S_OK; }
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT,
                                 const void*, UINT) override {
    return S_OK;
  }

  // Not available.
  UINT GetAvailableTextureMem() override { return 0; }
  BOOL ShowCursor(BOOL) override { return FALSE; }
  HRESULT GetDirect3D(IDirect3D8**) override { return E_NOTIMPL; }
  HRESULT GetDisplayMode(D3DDISPLAYMODE*) override { return E_NOTIMPL; }
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS*) override { return E_NOTIMPL; }
  HRESULT GetBackBuffer(UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface8**) override { return E_NOTIMPL; }
  HRESULT CreateRenderTarget(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, BOOL,
                             IDirect3DSurface8**) override {
    return E_NOTIMPL;
  }
  HRESULT CreateImageSurface(UINT, UINT, D3DFORMAT, IDirect3DSurface8**) override { return E_NOTIMPL; }
  HRESULT GetTexture(DWORD, IDirect3DBaseTexture8**) override { return E_NOTIMPL; }
  HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer8**, UINT*) override { return E_NOTIMPL; }
  HRESULT GetIndices(IDirect3DIndexBuffer8**, UINT*) override { return E_NOTIMPL; }

 private:
  // The returned reference points into calls and holds only until the next Record, whose push_back
  // may move the elements. Each caller therefore finishes with it before anything else is
  // recorded. The arguments must fit in call.args; the longest list here is CreateTexture's six.
  d3d8::Call& Record(d3d8::CallKind kind, std::initializer_list<DWORD> args = {}) {
    d3d8::Call call;
    call.kind = kind;
    std::copy(args.begin(), args.end(), call.args);
    calls.push_back(std::move(call));
    return calls.back();
  }
  // Writes the reason and the error into the record and hands back the same error, so the record
  // and the caller agree.
  static HRESULT Refuse(d3d8::Call& call, d3d8::Refusal why) {
    call.refusal = why;
    return call.result = D3DERR_INVALIDCALL;
  }

  ULONG refs_ = 1;
  bool inScene_ = false;
  // The four bindings below are read only by DrawIndexedPrimitive, when it fills its snapshot,
  // apart from the vertex shader handle, which can also be read back.
  DWORD fvf_ = 0;
  IDirect3DVertexBuffer8* stream_ = nullptr;
  UINT stride_ = 0;
  IDirect3DIndexBuffer8* indices_ = nullptr;
};

}  // namespace testing_device
