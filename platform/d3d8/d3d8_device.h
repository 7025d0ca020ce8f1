// The device: Direct3D 8's state machine with its documented defaults, drawing through
// generated programs on an OpenGL 3.3 core context, into framebuffer objects whose row 0 is
// the top of the picture.
#pragma once

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "d3d8_com.h"
#include "d3d8_record.h"
#include "d3d8_resources.h"
#include "d3d8_shader.h"
#include "d3d8_state.h"

namespace d3d8 {

class Direct3D;

class Device final : public RefCounted<IDirect3DDevice8> {
 public:
  // Makes the GL context on the window and the back buffer; returns null (with *result set)
  // when either cannot be made.
  static Device* Create(Direct3D* d3d, HWND focus, SDL_Window* window, DWORD behaviour,
                        const D3DPRESENT_PARAMETERS& params, HRESULT* result);

  // IUnknown: the last public Release ends the GL side; the object itself lives on until the
  // last resource that points at it is gone.
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT TestCooperativeLevel() override;
  UINT GetAvailableTextureMem() override;
  HRESULT GetDirect3D(IDirect3D8** d3d) override;
  HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
  HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) override;
  BOOL ShowCursor(BOOL show) override;
  HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow,
                  const RGNDATA* dirtyRegion) override;
  HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override;

  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, IDirect3DTexture8** texture) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer8** buffer) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer8** buffer) override;
  HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                             D3DMULTISAMPLE_TYPE multiSample, BOOL lockable,
                             IDirect3DSurface8** surface) override;
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                    D3DMULTISAMPLE_TYPE multiSample,
                                    IDirect3DSurface8** surface) override;
  HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                             IDirect3DSurface8** surface) override;

  HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) override;
  HRESULT GetRenderTarget(IDirect3DSurface8** surface) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface8** surface) override;

  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                DWORD stencil) override;

  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
  HRESULT SetMaterial(const D3DMATERIAL8* material) override;
  HRESULT GetMaterial(D3DMATERIAL8* material) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT8* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT ValidateDevice(DWORD* passes) override;

  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                               UINT startIndex, UINT primitiveCount) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                          UINT stride) override;
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                 UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                 const void* vertices, UINT stride) override;

  HRESULT SetVertexShader(DWORD handle) override;
  HRESULT GetVertexShader(DWORD* handle) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) override;
  HRESULT GetIndices(IDirect3DIndexBuffer8** buffer, UINT* baseVertexIndex) override;

  // Internal side.
  // Makes our context current before GL work (tests may hold two devices). Once the window is
  // gone the context cannot be made current again: the GL side counts as ended and its objects
  // go with the context.
  // Every caller may go on to change or read what queued draws use, so those are issued first.
  bool MakeCurrent() {
    if (!BindContext()) return false;
    if (queue_.draws) IssueDraws();
    return true;
  }
  // A resource made or freed may have bound or unbound GL objects behind the draw path's back.
  void RetainInternal() {
    ++internalRefs_;
    ForgetBindings();
  }
  void ReleaseInternal();
  unsigned NextObjectId() { return ++objectIds_; }
  const D3DCAPS8& Caps() const { return caps_; }
  Surface* BackBuffer() const { return backBuffer_; }
  void TextureDestroyed(const Texture* texture);
  void TextureBindingsChanged() { texturesDirty_ = true; }
  // Texture contents offered for sharing, by the key that names them exactly. The storage is
  // withdrawn when it goes or before it could change; a key already offered keeps its storage.
  std::shared_ptr<TextureStorage> OfferedContents(const std::string& key) const;
  void OfferContents(const std::shared_ptr<TextureStorage>& storage, std::string key);
  void WithdrawContents(TextureStorage* storage);

  // Refuses a call: D3DERR_INVALIDCALL, with the reason kept for the record.
  HRESULT Refuse(Refusal why) {
    refusal_ = why;
    return D3DERR_INVALIDCALL;
  }

  // Test hooks (d3d8_testing.h, d3d8_record.h).
  bool Recording() const { return recording_; }
  void SetRecording(bool on) {
    IssueDraws();
    recording_ = on;
  }
  // Records a call made on one of the device's resources.
  void Note(Call&& call) {
    if (recording_) calls_.push_back(std::move(call));
  }
  CallRecord TakeRecord();
  bool ReadSurface(Surface* surface, std::vector<uint32_t>* argb, UINT* width, UINT* height);
  size_t ProgramCount() const { return programs_.Size(); }
  bool BackBufferInWindow() const { return windowFramebuffer_; }
  void AdoptWindow(bool own) { ownsWindow_ = own; }
  void SetFrameHook(void (*hook)(void*), void* context) { frameHook_ = hook; frameHookContext_ = context; }
  // Off: every draw reaches GL as a call of its own.
  void SetDrawQueueing(bool on) {
    IssueDraws();
    queueing_ = on;
  }
  size_t GlDrawCalls() const { return glDrawCalls_; }

 private:
  Device() = default;
  ~Device() override;
  bool Init(Direct3D* d3d, HWND focus, SDL_Window* window, DWORD behaviour,
            const D3DPRESENT_PARAMETERS& params, HRESULT* result);
  void RestoreDefaults();
  void ShutdownGl();

  // Makes our context current; false once the GL side has ended.
  bool BindContext() {
    if (!glAlive_) return false;
    if (SDL_GL_GetCurrentContext() == context_) return true;
    if (SDL_GetWindowFromID(windowId_) != window_ || SDL_GL_MakeCurrent(window_, context_) != 0) {
      glAlive_ = false;
      return false;
    }
    return true;
  }

  // Draw path.
  HRESULT PrepareDraw(D3DPRIMITIVETYPE type);
  // Runs of draws that need no GL change between them are queued and reach GL as one call.
  // Whatever is about to change GL state, or to read or write what the queued draws use,
  // issues them first; so does everything that calls MakeCurrent.
  void IssueDraws();
  void QueueDraw(GLenum mode, GLenum indexType, GLint first, GLsizei count, const void* indices,
                 GLint baseVertex);  // indexType 0: from the vertices in order
  // Brings a buffer a draw reads up to date in GL (the index buffer: bound to the vertex array).
  void UseBuffer(BufferStore& store, const BufferStore*& uploaded, uint32_t& uploadedWrites);
  void ForgetBindings() {
    texturesDirty_ = attributesDirty_ = true;
    uploadedVertices_ = uploadedIndices_ = nullptr;
  }
  // Stores the value in the shadow; true when it differs from what was there (queued draws
  // are issued first, as GL is about to change).
  bool Changed(int64_t& shadow, int64_t value) {
    if (shadow == value) return false;
    IssueDraws();
    shadow = value;
    return true;
  }
  void Toggle(GLenum capability, int64_t& shadow, bool on);
  void ApplyRaster();
  // Fixed GL state through the shadow below: each reaches GL only when it changes.
  void SetColourMask(unsigned rgba);  // bit 0 red .. bit 3 alpha
  void SetDepthMask(bool on);
  void SetStencilWriteMask(DWORD mask);
  void SetScissorTest(bool on);
  void BindFramebuffers(GLuint draw, GLuint read);
  void BindReadFramebuffer(GLuint read);
  void UploadUniforms(Program& program);
  void UploadTransforms(uint8_t parts);  // TransformParts
  void BindAttributes(GLuint buffer, UINT stride, size_t baseOffset);
  bool BindTarget();
  void SetGlViewport();
  // The back buffer in the window's framebuffer (windowFramebuffer_): rows there run bottom up,
  // so GL rectangles on it are flipped; the clip origin and point-sprite origin follow the
  // target (SetOrientation). LeaveWindowFramebuffer gives the back buffer and its depth buffer
  // storage of their own, with what the window holds, for targets the window cannot stand for.
  bool MakeBackFramebuffer();
  void LeaveWindowFramebuffer();
  void SetOrientation(bool windowRows);
  bool WindowBound() const { return gl_.windowRows == 1; }
  GLint GlRow(GLint top, GLint height) const {
    return WindowBound() ? static_cast<GLint>(backBuffer_->Height()) - top - height : top;
  }
  // Copies client vertex data into the streaming buffer; returns its byte offset there.
  size_t Stream(const void* data, size_t bytes);

  void MarkKey() { keyDirty_ = true; }

  // Record side: a public call made while recording runs again inside Record(), which keeps its
  // entry; calls the device makes on itself meanwhile are not entries of their own.
  bool RecordNow() const { return recording_ && !inCall_; }
  struct Entry : Call {
    explicit Entry(CallKind k, std::initializer_list<DWORD> a = {}, ObjectId o0 = {}, ObjectId o1 = {});
    template <class T>
    Entry&& With(const T* value) && {
      if (!value) return std::move(*this);
      if constexpr (std::is_same_v<T, D3DMATRIX>) matrix = *value;
      else if constexpr (std::is_same_v<T, D3DVIEWPORT8>) viewport = *value;
      else if constexpr (std::is_same_v<T, D3DMATERIAL8>) material = *value;
      else light = *value;
      return std::move(*this);
    }
    Entry&& With(std::shared_ptr<const DrawSnapshot> snapshot) && {
      draw = std::move(snapshot);
      return std::move(*this);
    }
    Entry&& WithZ(float value) && {
      z = value;
      return std::move(*this);
    }
  };
  template <class Body, class Fill>
  HRESULT Record(Entry&& entry, Body&& body, Fill&& fill) {
    const size_t at = calls_.size();
    calls_.push_back(std::move(entry));
    inCall_ = true;
    refusal_ = Refusal::None;
    const HRESULT hr = body();
    inCall_ = false;
    Call& call = calls_[at];
    call.result = hr;
    if (hr == D3DERR_INVALIDCALL) call.refusal = refusal_;
    if (SUCCEEDED(hr)) fill(call);
    return hr;
  }
  template <class Body>
  HRESULT Record(Entry&& entry, Body&& body) {
    return Record(std::move(entry), body, [](Call&) {});
  }
  std::shared_ptr<const DrawSnapshot> Snapshot() const;
  void Bump(UniformGroup group) { ++versions_[group]; }

  // Creation state.
  Direct3D* d3d_ = nullptr;
  SDL_Window* window_ = nullptr;
  Uint32 windowId_ = 0;
  bool ownsWindow_ = false;
  SDL_GLContext context_ = nullptr;
  D3DDEVICE_CREATION_PARAMETERS creation_{};
  D3DPRESENT_PARAMETERS present_{};
  D3DCAPS8 caps_{};
  bool glAlive_ = false;
  unsigned internalRefs_ = 1;  // the public side counts as one
  unsigned objectIds_ = 0;
  ULONG publicRefs_ = 1;

  // Targets.
  Surface* backBuffer_ = nullptr;
  Surface* autoDepth_ = nullptr;
  GLuint backFbo_ = 0, resolveFbo_ = 0, resolveColour_ = 0, targetFbo_ = 0;
  bool windowFramebuffer_ = false;
  bool targetDirty_ = true;
  bool inScene_ = false;

  // State.
  DeviceState state_;
  VertexLayout layout_;  // of state_.vertexShader

  // Derived and GL-side state.
  // keyDirty_ and rasterDirty_: the key or the raster state must be worked out again whatever
  // the render and stage states say (other inputs changed, or GL's state was disturbed).
  bool keyDirty_ = true, rasterDirty_ = true, samplerDirty_[kStages] = {true, true};
  // The key and raster render states (and key stage states) as they were when the key was last
  // built and the raster state last applied, and how many of each kind differ from that now:
  // states set and set back leave nothing to do.
  DWORD appliedRenderStates_[D3D8_RENDERSTATE_COUNT] = {};
  DWORD keyedStageStates_[kStages][D3D8_STAGESTATE_COUNT] = {};
  int keyStatesAway_ = 0, rasterStatesAway_ = 0;
  // Texture unit and vertex attribute bindings that GL may no longer have as shadowed below.
  bool texturesDirty_ = true, attributesDirty_ = true;
  bool lastPoints_ = false;
  ShaderKey key_{};
  Program* program_ = nullptr;
  GLuint currentProgram_ = 0;
  ProgramCache programs_;
  uint32_t versions_[kGroups] = {1, 1, 1, 1, 1, 1, 1, 1};
  GLuint vao_ = 0, streamVbo_ = 0, streamIbo_ = 0;
  size_t streamSize_ = 0, streamOffset_ = 0;
  GLuint samplers_[kStages] = {};
  // The transforms block's buffer, the world and view version it holds and which parts of it.
  GLuint transformsBuffer_ = 0;
  uint32_t transformsVersion_ = 0;
  uint8_t transformsHeld_ = 0;
  // What the context's fixed state was last set to (-1: not known yet).
  struct GlShadow {
    int64_t polygonMode = -1, cull = -1, cullFace = -1, depthTest = -1, depthFunc = -1, depthMask = -1;
    int64_t blend = -1, blendSrc = -1, blendDst = -1, blendEquation = -1, colourMask = -1;
    int64_t stencil = -1, stencilFunc = -1, stencilRef = -1, stencilValueMask = -1;
    int64_t stencilFail = -1, stencilZFail = -1, stencilPass = -1, stencilWriteMask = -1;
    int64_t multisample = -1, scissor = -1, drawFbo = -1, readFbo = -1, windowRows = -1;
    int64_t clearColour = -1, clearStencil = -1;
    float clearDepth = -1.0f;
    GLint viewport[4] = {-1, -1, -1, -1};
    float depthRange[2] = {-1.0f, -1.0f};
  } gl_;
  // What each texture unit and sampler holds in GL.
  GLuint boundTextures_[kStages] = {};
  struct SamplerParameters {
    GLint minFilter = -1, magFilter = -1, wrapS = -1, wrapT = -1;
    DWORD border = 0, lodBias = 0, maxLevel = 0;
  } samplerGl_[kStages];
  // The buffers last brought up to date, with their write counts then; a resource made or freed
  // forgets them (ForgetBindings), so a pointer here always names a live buffer.
  const BufferStore* uploadedVertices_ = nullptr;
  const BufferStore* uploadedIndices_ = nullptr;
  uint32_t uploadedVertexWrites_ = 0, uploadedIndexWrites_ = 0;
  // Queued draws: one mode and, for indexed draws, one index type.
  struct DrawQueue {
    size_t draws = 0;
    GLenum mode = 0;
    GLenum indexType = 0;  // 0: arrays
    std::vector<GLint> firsts, baseVertices;
    std::vector<GLsizei> counts;
    std::vector<const void*> offsets;
  } queue_;
  bool queueing_ = true;
  size_t glDrawCalls_ = 0;
  GLuint attribBuffer_ = 0;
  UINT attribStride_ = 0;
  size_t attribOffset_ = ~size_t{0};
  DWORD attribFvf_ = ~0u;

  // Shared texture contents (weak: the storage withdraws itself).
  std::unordered_map<std::string, std::weak_ptr<TextureStorage>> offeredContents_;

  // Test side.
  bool recording_ = false, inCall_ = false;
  Refusal refusal_ = Refusal::None;
  std::vector<Call> calls_;
  void (*frameHook_)(void*) = nullptr;
  void* frameHookContext_ = nullptr;
  bool cursorShown_ = true;
};

// Names used in the call log.
const char* RenderStateName(DWORD state);
const char* StageStateName(DWORD type);
const char* TransformName(DWORD state);
bool IsFloatRenderState(DWORD state);
bool IsColourRenderState(DWORD state);

}  // namespace d3d8
