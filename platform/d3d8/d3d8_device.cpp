/*
 * Carries out Direct3D 8 device calls on an OpenGL 3.3 core context, from creation to teardown.
 * While recording, an interface method hands Record a log entry and a lambda that calls the same
 * method again to do the work. Setters mostly write to state_ and mark what changed with dirty
 * flags, counters or Bump; BindTarget later turns the chosen target and viewport into GL bindings.
 * The back buffer is either the window's own framebuffer or a framebuffer object that Present
 * copies, and LeaveWindowFramebuffer moves from the first to the second. GL objects go when the
 * public reference count reaches zero, the device itself when the internal count does.
 */
#include "d3d8_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "d3d8_math.h"
#include "d3d8_object.h"
#include "d3d8_window_context.h"

namespace d3d8 {
namespace {

// 1 << 20 is 1,048,576 bytes, the first size of the streaming vertex buffer; streamSize_ starts
// from the same number, so the two must agree.
constexpr size_t kStreamBytes = 1u << 20;
// The same number caps vertex and index buffer lengths. 256 << 20 is 268,435,456, which still fits
// a 32-bit UINT.
constexpr UINT kMaxBufferBytes = 256u << 20;  // what GetAvailableTextureMem reports

// Attaches a colour surface that is not a texture level to the bound framebuffer.
void AttachColour(Surface* surface) {
  // targetFbo_ is reused from one target to the next, so the colour attachment may still hold an
  // image of the other kind. Each branch detaches that kind before it attaches its own.
  if (surface->ColourTexture()) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->ColourTexture(), 0);
  } else {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->Renderbuffer());
  }
}

// The depth and stencil bits of the window framebuffer that can stand for the automatic depth
// buffer; false for formats a window cannot have.
bool WindowDepthBits(const D3DPRESENT_PARAMETERS& p, int* depth, int* stencil) {
  *depth = *stencil = 0;
  // Without an automatic depth buffer the window needs no depth or stencil bits, so zero for both
  // is a valid answer and not a refusal.
  if (!p.EnableAutoDepthStencil) return true;
  switch (p.AutoDepthStencilFormat) {
    case D3DFMT_D16: *depth = 16; return true;
    case D3DFMT_D24X8: *depth = 24; return true;
    case D3DFMT_D24S8: *depth = 24, *stencil = 8; return true;
    case D3DFMT_D32: *depth = 32; return true;
    // A refusal here does not fail device creation. Init then skips the exact window context and
    // keeps the back buffer in a framebuffer object.
    default: return false;
  }
}

}  // namespace

// ---- Creation and lifetime -------------------------------------------------------------------

Device* Device::Create(Direct3D* d3d, HWND focus, SDL_Window* window, DWORD behaviour,
                       const D3DPRESENT_PARAMETERS& params, HRESULT* result) {
  auto* device = new Device();
  // A failed Init is undone through the ordinary Release, so ShutdownGl has to cope with a device
  // that stopped at any step of Init.
  if (!device->Init(d3d, focus, window, behaviour, params, result)) {
    device->Release();
    return nullptr;
  }
  return device;
}

// Builds the device in dependency order: context, limits, back buffer size, surfaces,
// framebuffers, shared GL objects, default state, first clear. The result is preset to
// D3DERR_NOTAVAILABLE, so a plain "return false" reports that, and only bad parameters replace it
// with D3DERR_INVALIDCALL. Nothing is freed on the way out, because Create releases the device.
bool Device::Init(Direct3D* d3d, HWND focus, SDL_Window* window, DWORD behaviour,
                  const D3DPRESENT_PARAMETERS& params, HRESULT* result) {
  *result = D3DERR_NOTAVAILABLE;
  d3d_ = d3d;
  d3d_->AddRef();
  window_ = window;
  // The id is kept beside the pointer so that ShutdownGl can ask SDL whether the window still
  // exists without touching the window itself.
  windowId_ = SDL_GetWindowID(window);
  creation_ = {0, D3DDEVTYPE_HAL, focus, behaviour};
  present_ = params;

  // The back buffer lives in the window's own framebuffer when the window can have exactly its
  // depth buffer and size, with nothing to resolve: Present then only swaps. Otherwise it is a
  // framebuffer object copied to the window.
  int windowW = 0, windowH = 0, depthBits = 0, stencilBits = 0;
  SDL_GL_GetDrawableSize(window, &windowW, &windowH);
  // A windowed device that leaves a dimension at zero takes the window's size below, so it matches
  // by definition. Otherwise both sides must be equal: an 800x600 back buffer in a 1024x768 window
  // gives false and needs a copy.
  const bool sameSize = present_.Windowed && (present_.BackBufferWidth == 0 || present_.BackBufferHeight == 0)
                            ? true
                            : present_.BackBufferWidth == static_cast<UINT>(windowW) &&
                                  present_.BackBufferHeight == static_cast<UINT>(windowH);
  // Sample types 0 and 1 count as not multisampled. WindowDepthBits comes last in the condition
  // because it fills in the bit counts that the next call takes.
  if (sameSize && present_.MultiSampleType < 2 && BackBufferMayUseWindow() &&
      WindowDepthBits(present_, &depthBits, &stencilBits))
    context_ = CreateExactWindowContext(window, depthBits, stencilBits);
  windowFramebuffer_ = context_ != nullptr;
  RequestCoreContext();
  // This is reached without a context either when the window could not stand for the back buffer
  // or when no exact context could be made. Both cases fall back to an ordinary core context and a
  // framebuffer object.
  if (!context_) context_ = SDL_GL_CreateContext(window);
  if (!context_) {
    std::fprintf(stderr, "d3d8: no OpenGL 3.3 core context: %s\n", SDL_GetError());
    return false;
  }
  // Set as soon as a context exists, so that a failure further down still makes ShutdownGl delete
  // GL names instead of just forgetting them.
  glAlive_ = true;
  // epoxy packs the version as major times ten plus minor, so 3.3 reads as 33, and the message
  // splits it again with / 10 and % 10.
  if (epoxy_gl_version() < 33) {
    std::fprintf(stderr, "d3d8: OpenGL %d.%d is below 3.3\n", epoxy_gl_version() / 10,
                 epoxy_gl_version() % 10);
    return false;
  }
  const GlLimits limits = CurrentGlLimits();
  FillCaps(limits, &caps_);
  // Drawing into the window needs the clip origin at the top (GL 4.5 or ARB_clip_control).
  if (windowFramebuffer_ && epoxy_gl_version() < 45 && !epoxy_has_gl_extension("GL_ARB_clip_control"))
    windowFramebuffer_ = false;

  // Back buffer: the client area in a window, the chosen size in full screen.
  if (present_.Windowed && (present_.BackBufferWidth == 0 || present_.BackBufferHeight == 0)) {
    // A window can report a zero size, for instance while minimised. Raising it to 1 keeps the
    // surfaces below from being created with an empty dimension.
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    present_.BackBufferWidth = static_cast<UINT>(std::max(w, 1));
    present_.BackBufferHeight = static_cast<UINT>(std::max(h, 1));
  }
  // A full-screen request with a zero dimension ends here, since only windowed devices had theirs
  // filled in above.
  if (present_.BackBufferWidth == 0 || present_.BackBufferHeight == 0 ||
      present_.BackBufferWidth > static_cast<UINT>(limits.maxTextureSize) ||
      present_.BackBufferHeight > static_cast<UINT>(limits.maxTextureSize)) {
    *result = D3DERR_INVALIDCALL;
    return false;
  }
  if (present_.BackBufferFormat == D3DFMT_UNKNOWN) present_.BackBufferFormat = D3DFMT_X8R8G8B8;
  if (present_.BackBufferCount == 0) present_.BackBufferCount = 1;
  D3DMULTISAMPLE_TYPE samples = present_.MultiSampleType;
  if (samples >= 2 && static_cast<int>(samples) > limits.maxSamples) {
    *result = D3DERR_INVALIDCALL;
    return false;
  }

  const UINT w = present_.BackBufferWidth, h = present_.BackBufferHeight;
  // A Window surface stands for the window's framebuffer and gets storage of its own only if
  // LeaveWindowFramebuffer calls CreateStorage later. The depth buffer below follows the same
  // choice, because framebuffer 0 cannot be combined with separate attachments.
  const Surface::Storage storage = windowFramebuffer_ ? Surface::Storage::Window : Surface::Storage::WindowLayout;
  backBuffer_ = new Surface(this, Surface::Kind::Colour, w, h, present_.BackBufferFormat, samples,
                            D3DUSAGE_RENDERTARGET, storage);
  backBuffer_->SetId(NextObjectId());
  if (present_.EnableAutoDepthStencil) {
    FormatInfo info;
    // The format must be known and be a depth format. The back buffer made above stays in its
    // member and is released with the device.
    if (!DescribeFormat(present_.AutoDepthStencilFormat, &info) || !info.depth) {
      *result = D3DERR_INVALIDCALL;
      return false;
    }
    autoDepth_ = new Surface(this, Surface::Kind::DepthStencil, w, h, present_.AutoDepthStencilFormat,
                             samples, D3DUSAGE_DEPTHSTENCIL,
                             windowFramebuffer_ ? Surface::Storage::Window : Surface::Storage::Plain);
    autoDepth_->SetId(NextObjectId());
  }
  if (!backBuffer_->Valid() || (autoDepth_ && !autoDepth_->Valid())) return false;

  // With the window as back buffer there is no backFbo_ yet; its name stays unset until
  // LeaveWindowFramebuffer makes one.
  if (!windowFramebuffer_ && !MakeBackFramebuffer()) return false;
  // Present cannot stretch or flip a multisampled picture in one blit, so it first resolves into
  // this single-sample framebuffer of the same size. Present also uses resolveFbo_ being non-zero
  // as the sign that a resolve is needed.
  if (samples >= 2) {
    glGenRenderbuffers(1, &resolveColour_);
    glBindRenderbuffer(GL_RENDERBUFFER, resolveColour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    glGenFramebuffers(1, &resolveFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColour_);
  }
  // Serves target pairs other than the back buffer with its own depth buffer. It has no
  // attachments yet; BindTarget sets them on each change of target.
  glGenFramebuffers(1, &targetFbo_);

  // A core context refuses to draw without a vertex array object. This one is bound here and
  // unbound in ShutdownGl.
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(1, &streamVbo_);
  glBindBuffer(GL_ARRAY_BUFFER, streamVbo_);
  glBufferData(GL_ARRAY_BUFFER, kStreamBytes, nullptr, GL_STREAM_DRAW);
  glGenBuffers(1, &streamIbo_);
  streamSize_ = kStreamBytes;
  // A bound sampler object overrides the sampling parameters stored in the texture. With one per
  // stage, filtering and addressing belong to the stage, as in Direct3D 8, and a texture can be
  // used differently in two stages.
  glGenSamplers(kStages, samplers_);
  for (int s = 0; s < kStages; ++s) glBindSampler(static_cast<GLuint>(s), samplers_[s]);

  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);  // flat shading takes the first vertex
  // Lets the vertex shader set the point size; otherwise GL would take the fixed size from
  // glPointSize.
  glEnable(GL_PROGRAM_POINT_SIZE);
  glFrontFace(GL_CCW);
  // Rows read back from GL are packed without padding. With GL's default of 4, a row of 3 bytes
  // would take up 4.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // A windowed device swaps without waiting, while a full-screen one waits for the vertical blank.
  SDL_GL_SetSwapInterval(present_.Windowed ? 0 : 1);

  // Assign takes a reference for state_ in addition to the one the member holds, so the back
  // buffer outlives a switch to another render target. ShutdownGl drops both.
  Assign(state_.renderTarget, backBuffer_);
  Assign(state_.depthStencil, autoDepth_);
  // Must follow the creation of the surfaces, because the defaults depend on the back buffer size
  // and on whether there is a depth buffer. It also marks the target dirty, which makes the
  // BindTarget below do real work.
  RestoreDefaults();

  // Start from black, as a fresh swap chain shows.
  BindTarget();
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // GL keeps an error flag until it is read, so this also catches failures of the buffer and
  // sampler calls above, not just of the clear.
  if (glGetError() != GL_NO_ERROR) return false;
  *result = D3D_OK;
  return true;
}

// Makes backFbo_ from the back buffer and the automatic depth buffer, which must both have their
// own storage by now. It leaves backFbo_ bound for drawing and reading, and is called by Init or,
// later, by LeaveWindowFramebuffer.
bool Device::MakeBackFramebuffer() {
  glGenFramebuffers(1, &backFbo_);
  BindFramebuffers(backFbo_, backFbo_);
  AttachColour(backBuffer_);
  if (autoDepth_) {
    // D24S8 has to be attached to both the depth and the stencil point, or stencil operations
    // would find no buffer. The other formats carry depth alone.
    const GLenum attachment = present_.AutoDepthStencilFormat == D3DFMT_D24S8
                                  ? GL_DEPTH_STENCIL_ATTACHMENT
                                  : GL_DEPTH_ATTACHMENT;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, autoDepth_->Renderbuffer());
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    std::fprintf(stderr, "d3d8: back buffer framebuffer incomplete\n");
    return false;
  }
  return true;
}

// Gives the back buffer and its depth buffer storage of their own and copies over what the window
// shows so far. The change is one way, as windowFramebuffer_ is not set again here or by the
// callers. It returns nothing: on failure glAlive_ becomes false, so callers must check that
// before making more GL calls.
void Device::LeaveWindowFramebuffer() {
  windowFramebuffer_ = false;
  // The bindings, orientation and masks are changed below, so both the target and the raster state
  // have to be applied again before the next draw.
  targetDirty_ = rasterDirty_ = true;
  if (!backBuffer_->CreateStorage() || (autoDepth_ && !autoDepth_->CreateStorage()) || !MakeBackFramebuffer()) {
    std::fprintf(stderr, "d3d8: cannot give the back buffer storage of its own\n");
    glAlive_ = false;
    return;
  }
  // Carry the picture and the depth over; the window's rows run bottom up.
  const GLint w = static_cast<GLint>(backBuffer_->Width()), h = static_cast<GLint>(backBuffer_->Height());
  // The first argument is the framebuffer drawn to and the second the one read from, so this reads
  // the window and writes backFbo_.
  BindFramebuffers(backFbo_, 0);
  SetOrientation(false);
  // The scissor test also applies to blits. A rectangle left over from drawing would cut off part
  // of the copied picture.
  SetScissorTest(false);
  SetColourMask(0xf);
  SetDepthMask(true);
  SetStencilWriteMask(0xff);
  GLbitfield mask = GL_COLOR_BUFFER_BIT;
  if (autoDepth_) mask |= GL_DEPTH_BUFFER_BIT;
  if (autoDepth_ && autoDepth_->Format() == D3DFMT_D24S8) mask |= GL_STENCIL_BUFFER_BIT;
  // The destination's y range runs from h down to 0, which flips the picture. With h = 600, window
  // row 599, the top one, lands in row 0, and window row 0 in row 599. The sizes are equal, and
  // depth or stencil blits accept no filter other than GL_NEAREST.
  glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, mask, GL_NEAREST);
  // A depth blit between different formats raises an error and copies nothing, colour included, so
  // the colour is copied again by itself.
  if (glGetError() != GL_NO_ERROR)  // depth formats that differ: keep the picture at least
    glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // Clears an error the second blit may have left, which a later glGetError check, such as the one
  // in CreateTexture, would otherwise take for its own.
  glGetError();
}

// Selects which way up GL rasterises: true for the window's framebuffer, false for framebuffer
// objects. gl_.windowRows remembers the last choice, so repeated calls cost nothing, but GL's clip
// origin must then not be changed anywhere else.
void Device::SetOrientation(bool windowRows) {
  if (gl_.windowRows == (windowRows ? 1 : 0)) return;
  gl_.windowRows = windowRows ? 1 : 0;
  // Both ways row 0 of the picture is the rasteriser's top row and the top-left rule holds: in
  // the window with the clip origin at the top, in framebuffer objects with it at the bottom.
  glClipControl(windowRows ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
  // The point sprite origin moves together with the clip origin; otherwise sprites would be
  // textured upside down in one of the two modes.
  glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, windowRows ? GL_UPPER_LEFT : GL_LOWER_LEFT);
}

// Resets state_ to the Direct3D defaults and then marks everything as changed, because what GL
// currently holds no longer has to match state_.
void Device::RestoreDefaults() {
  SetDefaults(&state_, autoDepth_ != nullptr,
              (creation_.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0,
              backBuffer_->Width(), backBuffer_->Height());
  keyDirty_ = rasterDirty_ = texturesDirty_ = attributesDirty_ = targetDirty_ = true;
  for (bool& d : samplerDirty_) d = true;
  // Raises the version of every uniform group, so no group can be taken for unchanged after the
  // reset.
  for (auto& v : versions_) ++v;
}

// GL objects are not released here but in ShutdownGl, which runs earlier, when the public count
// reaches zero.
Device::~Device() = default;

// The public count covers the references taken through the interface. internalRefs_ is separate
// and keeps the memory alive after GL has been shut down.
ULONG Device::AddRef() { return ++publicRefs_; }

ULONG Device::Release() {
  // A surplus Release returns 0. Without this test the unsigned count would wrap round to
  // 4294967295 and the device would look alive again.
  if (publicRefs_ == 0) return 0;
  const ULONG left = --publicRefs_;
  if (left == 0) {
    // The order matters: ReleaseInternal may delete the device, so GL has to be shut down first.
    // The count to return is already in a local variable, and no member is read afterwards.
    ShutdownGl();
    ReleaseInternal();
  }
  return left;
}

// The device may be gone when this returns, so a caller must not use its members after the call.
void Device::ReleaseInternal() {
  ForgetBindings();
  if (--internalRefs_ == 0) delete this;
}

// Releases the GL side once the public count has reached zero. References and GL names go first,
// then the context, then the window, since each step needs the next one to exist still. Afterwards
// glAlive_ is false and the pointers are null, which later calls answer with Refusal::NoContext.
void Device::ShutdownGl() {
  // GL deletes names in whichever context is current, so the device's own context must be current
  // before the objects below let go of theirs.
  MakeCurrent();
  // Drop what the device holds while the context still exists, so GL names are freed.
  for (auto& t : state_.textures) SafeRelease(t);
  SafeRelease(state_.stream);
  SafeRelease(state_.indices);
  SafeRelease(state_.renderTarget);
  SafeRelease(state_.depthStencil);
  SafeRelease(backBuffer_);
  SafeRelease(autoDepth_);
  // If the context was given up earlier, no GL call is made and the program cache just drops its
  // names. Otherwise names are tested first, because some exist only in certain set-ups:
  // resolveFbo_ needs multisampling, and backFbo_ is absent while the window is the back buffer.
  if (glAlive_) {
    programs_.Clear();
    glBindVertexArray(0);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (streamVbo_) glDeleteBuffers(1, &streamVbo_);
    if (streamIbo_) glDeleteBuffers(1, &streamIbo_);
    if (transformsBuffer_) glDeleteBuffers(1, &transformsBuffer_);
    glDeleteSamplers(kStages, samplers_);
    const GLuint fbos[] = {backFbo_, resolveFbo_, targetFbo_};
    for (GLuint f : fbos)
      if (f) glDeleteFramebuffers(1, &f);
    if (resolveColour_) glDeleteRenderbuffers(1, &resolveColour_);
  } else {
    programs_.Forget();
  }
  glAlive_ = false;
  // The application may have destroyed the window already. The id is looked up and the pointers
  // are merely compared, so window_ is not dereferenced; the comparison also rules out a different
  // window.
  const bool windowAlive = window_ && SDL_GetWindowFromID(windowId_) == window_;
  if (context_) {
    // The context is detached before it is deleted. A window that is gone must not be passed to
    // SDL, hence the null.
    if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(windowAlive ? window_ : nullptr, nullptr);
    SDL_GL_DeleteContext(context_);
    context_ = nullptr;
  }
  // Only a window the device owns is destroyed here; one supplied by the application stays open.
  if (ownsWindow_ && windowAlive) SDL_DestroyWindow(window_);
  window_ = nullptr;
  SafeRelease(d3d_);
}

// GL may give a deleted texture's name to a new texture, so an attachment made under that name
// cannot be relied on. The next BindTarget attaches the current target afresh.
void Device::TextureDestroyed(const Texture*) { targetDirty_ = true; }

// ---- Shared texture contents -----------------------------------------------------------------

std::shared_ptr<TextureStorage> Device::OfferedContents(const std::string& key) const {
  // The map does not keep contents alive. lock() gives null once the last texture sharing them is
  // gone, so the caller sees the same answer as for an unknown key.
  const auto it = offeredContents_.find(key);
  return it == offeredContents_.end() ? nullptr : it->second.lock();
}

void Device::OfferContents(const std::shared_ptr<TextureStorage>& storage, std::string key) {
  // A storage is offered under one key at most; a second offer is ignored and the first key
  // stands.
  if (storage->OfferedAs()) return;
  // If the key is taken, try_emplace keeps the existing entry and this storage stays unmarked. On
  // success the storage points at the key inside the map entry, so that entry must stay for as
  // long as the pointer is set.
  const auto [it, added] = offeredContents_.try_emplace(std::move(key), storage);
  if (added) storage->SetOfferedAs(&it->first);
}

void Device::WithdrawContents(TextureStorage* storage) {
  if (const std::string* key = storage->OfferedAs()) {
    // The key lies inside the entry being erased. Finding the entry first means the key is read
    // only while it still exists. The entry is there because OfferedAs is set just when one was
    // added.
    offeredContents_.erase(offeredContents_.find(*key));
    storage->SetOfferedAs(nullptr);
  }
}

// ---- Record -----------------------------------------------------------------------------------

Device::Entry::Entry(CallKind k, std::initializer_list<DWORD> a, ObjectId o0, ObjectId o1) {
  kind = k;
  // The list must fit into args, as the copy does not check its length. Slots beyond the list keep
  // their initial values; getters use some of them for results filled in after the call.
  std::copy(a.begin(), a.end(), args);
  objects[0] = std::move(o0);
  objects[1] = std::move(o1);
}

CallRecord Device::TakeRecord() {
  CallRecord record;
  // Swapping with an empty list hands the calls over without copying them and leaves calls_ ready
  // for the next recording.
  record.calls.swap(calls_);
  return record;
}

std::shared_ptr<const DrawSnapshot> Device::Snapshot() const {
  auto s = std::make_shared<DrawSnapshot>();
  // No reference is added here for the objects in the copied state. They are therefore also noted
  // through Identify below, so a reader of the snapshot does not have to follow the pointers.
  s->state = state_;
  for (DWORD i = 0; i < D3D8_STAGE_COUNT; ++i) s->textures[i] = Identify(state_.textures[i]);
  s->stream = Identify(state_.stream);
  s->indices = Identify(state_.indices);
  s->renderTarget = Identify(state_.renderTarget);
  s->depthStencil = Identify(state_.depthStencil);
  return s;
}

// ---- Object queries --------------------------------------------------------------------------

HRESULT Device::TestCooperativeLevel() {
  // The pattern shared by the interface methods: Record gets the entry and a lambda that calls
  // this method again. RecordNow has to answer false during that nested call, or the recursion
  // would not end. A further lambda, where given, adds output values to the entry once they exist.
  if (RecordNow()) return Record(Entry(CallKind::TestCooperativeLevel), [&] { return TestCooperativeLevel(); });
  return D3D_OK;
}

UINT Device::GetAvailableTextureMem() {
  constexpr UINT kBytes = kMaxBufferBytes;
  // The answer is a constant and goes into the entry beforehand, so the recorded action has
  // nothing left to do.
  if (RecordNow()) Record(Entry(CallKind::GetAvailableTextureMem, {kBytes}), [] { return D3D_OK; });
  return kBytes;
}

HRESULT Device::GetDirect3D(IDirect3D8** d3d) {
  if (RecordNow())
    return Record(Entry(CallKind::GetDirect3D), [&] { return GetDirect3D(d3d); });
  if (!d3d) return Refuse(Refusal::NullArgument);
  // d3d_ becomes null in ShutdownGl, so this applies to a device whose public count has already
  // dropped to zero.
  if (!d3d_) return Refuse(Refusal::NoContext);
  *d3d = d3d_;
  // The caller receives a reference of its own and has to release it, as with the other getters
  // that hand out objects.
  d3d_->AddRef();
  return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS8* caps) {
  if (RecordNow())
    return Record(Entry(CallKind::GetDeviceCaps), [&] { return GetDeviceCaps(caps); });
  if (!caps) return Refuse(Refusal::NullArgument);
  *caps = caps_;
  return D3D_OK;
}

HRESULT Device::GetDisplayMode(D3DDISPLAYMODE* mode) {
  if (RecordNow())
    return Record(Entry(CallKind::GetDisplayMode), [&] { return GetDisplayMode(mode); });
  if (!mode) return Refuse(Refusal::NullArgument);
  // In full screen the back buffer's size, format and refresh rate are the display mode. In a
  // window the desktop's mode applies, so the question goes on to adapter 0.
  if (!present_.Windowed) {
    *mode = {present_.BackBufferWidth, present_.BackBufferHeight, present_.FullScreen_RefreshRateInHz,
             present_.BackBufferFormat};
    return D3D_OK;
  }
  return d3d_ ? d3d_->GetAdapterDisplayMode(0, mode) : Refuse(Refusal::NoContext);
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) {
  if (RecordNow())
    return Record(Entry(CallKind::GetCreationParameters), [&] { return GetCreationParameters(params); });
  if (!params) return Refuse(Refusal::NullArgument);
  *params = creation_;
  return D3D_OK;
}

BOOL Device::ShowCursor(BOOL show) {
  if (RecordNow()) {
    // The method returns a BOOL, not an HRESULT, so the nested call passes its answer out through
    // this captured variable. The second lambda then stores it in args[1], next to the requested
    // value in args[0].
    BOOL previous = FALSE;
    Record(Entry(CallKind::ShowCursor, {static_cast<DWORD>(show)}), [&] {
      previous = ShowCursor(show);
      return D3D_OK;
    }, [&](Call& c) { c.args[1] = static_cast<DWORD>(previous); });
    return previous;
  }
  // Returns the state before the call, so it has to be read before cursorShown_ is overwritten.
  const BOOL previous = cursorShown_ ? TRUE : FALSE;
  cursorShown_ = show != FALSE;
  SDL_ShowCursor(cursorShown_ ? SDL_ENABLE : SDL_DISABLE);
  return previous;
}

HRESULT Device::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) {
  if (RecordNow())
    return Record(Entry(CallKind::GetBackBuffer, {index}), [&] { return GetBackBuffer(index, type, surface); },
                  [&](Call& c) { c.objects[0] = Identify(*surface); });
  if (!surface) return Refuse(Refusal::NullArgument);
  *surface = nullptr;
  // Only index 0 is handed out, even when BackBufferCount asks for more. The output was set to
  // null first, so a refused call leaves no stale pointer behind.
  if (index != 0 || !backBuffer_) return Refuse(Refusal::OutOfRange);
  *surface = backBuffer_;
  backBuffer_->AddRef();
  return D3D_OK;
}

// ---- Resource creation -----------------------------------------------------------------------

namespace {

// Makes a device object; an allocation that fails, also inside its constructor, gives null.
template <class T, class... Args>
T* MakeObject(Args&&... args) {
  try {
    return new T(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Hands out an object just made: E_OUTOFMEMORY when it could not be allocated, `failure` when it
// is not whole, else the next log id and D3D_OK.
template <class T, class Out>
HRESULT HandOut(Device* device, T* made, bool whole, HRESULT failure, Out** out) {
  if (!made) return E_OUTOFMEMORY;
  // The id is drawn before the check, so an object that turns out not to be whole uses one up as
  // well.
  made->SetId(device->NextObjectId());
  if (!whole) {
    made->Release();
    // D3DERR_INVALIDCALL goes through Refuse, which gives it a reason; other codes, such as
    // D3DERR_OUTOFVIDEOMEMORY, are returned unchanged.
    return failure == D3DERR_INVALIDCALL ? device->Refuse(Refusal::GlFailure) : failure;
  }
  *out = made;
  return D3D_OK;
}

}  // namespace

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture8** texture) {
  if (RecordNow())
    return Record(Entry(CallKind::CreateTexture, {width, height, levels, usage, format, pool}),
                  [&] { return CreateTexture(width, height, levels, usage, format, pool, texture); },
                  [&](Call& c) { c.objects[0] = Identify(*texture); });
  MakeCurrent();
  if (!texture) return Refuse(Refusal::NullArgument);
  *texture = nullptr;
  FormatInfo info;
  if (!glAlive_) return Refuse(Refusal::NoContext);
  if (width == 0 || height == 0 || width > caps_.MaxTextureWidth ||
      height > caps_.MaxTextureHeight || !DescribeFormat(format, &info) || info.depth)
    return Refuse(Refusal::BadValue);
  // Counts the levels of a full mip chain by halving both sides, each stopping at 1, until both
  // are 1. A 256x64 texture goes 128x32, 64x16, 32x8, 16x4, 8x2, 4x1, 2x1, 1x1: eight steps, so
  // nine levels.
  UINT full = 1;
  for (UINT w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2))
    ++full;
  // Zero asks for the full chain. A number above it is refused, since the extra levels would have
  // no size.
  if (levels == 0) levels = full;
  if (levels > full) return Refuse(Refusal::BadValue);
  // A texture meant as a render target must be in the default pool and in one of the two 32-bit
  // colour formats, the same formats CreateRenderTarget accepts.
  if (usage & D3DUSAGE_RENDERTARGET) {
    if (pool != D3DPOOL_DEFAULT || (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8))
      return Refuse(Refusal::BadValue);
  }
  Texture* made = MakeObject<Texture>(this, width, height, levels, usage, format, pool, info);
  // The texture's constructor cannot return a result, so an error raised by its GL calls is read
  // here and reported as missing video memory.
  return HandOut(this, made, glGetError() == GL_NO_ERROR, D3DERR_OUTOFVIDEOMEMORY, texture);
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer8** buffer) {
  if (RecordNow())
    return Record(Entry(CallKind::CreateVertexBuffer, {length, usage, fvf, pool}),
                  [&] { return CreateVertexBuffer(length, usage, fvf, pool, buffer); },
                  [&](Call& c) { c.objects[0] = Identify(*buffer); });
  MakeCurrent();
  if (!buffer) return Refuse(Refusal::NullArgument);
  *buffer = nullptr;
  if (!glAlive_) return Refuse(Refusal::NoContext);
  if (length == 0) return Refuse(Refusal::BadValue);
  // A length over the limit counts as a lack of memory, not as a wrong argument, so it differs
  // from the zero length above. At exactly 268,435,456 bytes the request still passes.
  if (length > kMaxBufferBytes) return D3DERR_OUTOFVIDEOMEMORY;
  // The buffer counts as whole once it has been allocated, so the failure code passed here does
  // not come into play.
  return HandOut(this, MakeObject<VertexBuffer>(this, length, usage, fvf, pool), true,
                 D3DERR_INVALIDCALL, buffer);
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer8** buffer) {
  if (RecordNow())
    return Record(Entry(CallKind::CreateIndexBuffer, {length, usage, format, pool}),
                  [&] { return CreateIndexBuffer(length, usage, format, pool, buffer); },
                  [&](Call& c) { c.objects[0] = Identify(*buffer); });
  MakeCurrent();
  if (!buffer) return Refuse(Refusal::NullArgument);
  *buffer = nullptr;
  if (!glAlive_) return Refuse(Refusal::NoContext);
  // Only 16-bit and 32-bit indices exist; other formats are refused before anything is allocated.
  if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
    return Refuse(Refusal::BadValue);
  if (length > kMaxBufferBytes) return D3DERR_OUTOFVIDEOMEMORY;
  return HandOut(this, MakeObject<IndexBuffer>(this, length, usage, format, pool), true,
                 D3DERR_INVALIDCALL, buffer);
}

HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                   D3DMULTISAMPLE_TYPE multiSample, BOOL lockable,
                                   IDirect3DSurface8** surface) {
  if (RecordNow())
    return Record(Entry(CallKind::CreateRenderTarget, {width, height, format, multiSample}),
                  [&] { return CreateRenderTarget(width, height, format, multiSample, lockable, surface); },
                  [&](Call& c) { c.objects[0] = Identify(*surface); });
  MakeCurrent();
  if (!surface) return Refuse(Refusal::NullArgument);
  *surface = nullptr;
  if (!glAlive_) return Refuse(Refusal::NoContext);
  if (width == 0 || height == 0 || (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8))
    return Refuse(Refusal::BadValue);
  auto* made = MakeObject<Surface>(this, Surface::Kind::Colour, width, height, format, multiSample,
                                   D3DUSAGE_RENDERTARGET);
  // The arguments are evaluated before HandOut can test the pointer, so the null check has to
  // stand here as well.
  return HandOut(this, made, made && made->Valid(), D3DERR_INVALIDCALL, surface);
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                          D3DMULTISAMPLE_TYPE multiSample,
                                          IDirect3DSurface8** surface) {
  if (RecordNow())
    return Record(Entry(CallKind::CreateDepthStencilSurface, {width, height, format, multiSample}),
                  [&] { return CreateDepthStencilSurface(width, height, format, multiSample, surface); },
                  [&](Call& c) { c.objects[0] = Identify(*surface); });
  MakeCurrent();
  if (!surface) return Refuse(Refusal::NullArgument);
  *surface = nullptr;
  FormatInfo info;
  if (!glAlive_) return Refuse(Refusal::NoContext);
  // The reverse of the test in CreateTexture: here the format must be a depth format.
  if (width == 0 || height == 0 || !DescribeFormat(format, &info) || !info.depth)
    return Refuse(Refusal::BadValue);
  auto* made = MakeObject<Surface>(this, Surface::Kind::DepthStencil, width, height, format,
                                   multiSample, D3DUSAGE_DEPTHSTENCIL);
  return HandOut(this, made, made && made->Valid(), D3DERR_INVALIDCALL, surface);
}

HRESULT Device::CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                   IDirect3DSurface8** surface) {
  if (RecordNow())
    return Record(Entry(CallKind::CreateImageSurface, {width, height, format}),
                  [&] { return CreateImageSurface(width, height, format, surface); },
                  [&](Call& c) { c.objects[0] = Identify(*surface); });
  // Unlike the other creation methods this one does not make the context current, so constructing
  // an Image surface must not depend on that.
  if (!surface) return Refuse(Refusal::NullArgument);
  *surface = nullptr;
  FormatInfo info;
  if (!glAlive_) return Refuse(Refusal::NoContext);
  if (width == 0 || height == 0 || !DescribeFormat(format, &info) || info.depth)
    return Refuse(Refusal::BadValue);
  return HandOut(this,
                 MakeObject<Surface>(this, Surface::Kind::Image, width, height, format,
                                     D3DMULTISAMPLE_NONE, 0),
                 true, D3DERR_INVALIDCALL, surface);
}

// ---- Targets, scenes, clear, present ---------------------------------------------------------

HRESULT Device::SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) {
  if (RecordNow())
    return Record(Entry(CallKind::SetRenderTarget, {}, Identify(renderTarget), Identify(depthStencil)),
                  [&] { return SetRenderTarget(renderTarget, depthStencil); });
  // A null render target keeps the current one, whereas a null depth surface removes the depth
  // buffer. Impl gives null for an object that is not this layer's, which the next test tells
  // apart from a null argument.
  Surface* rt = renderTarget ? Impl<Surface>(renderTarget) : state_.renderTarget;
  Surface* ds = Impl<Surface>(depthStencil);
  if (!rt || (depthStencil && !ds)) return Refuse(Refusal::ForeignObject);
  // Besides plain colour surfaces, only level 0 of a render-target texture is accepted, because
  // BindTarget attaches level 0.
  const bool colourOk = rt->SurfaceKind() == Surface::Kind::Colour ||
                        (rt->SurfaceKind() == Surface::Kind::TextureLevel &&
                         rt->OwnerTexture()->RenderTarget() && rt->Level() == 0);
  if (!colourOk || (ds && ds->SurfaceKind() != Surface::Kind::DepthStencil))
    return Refuse(Refusal::TargetMismatch);
  // The depth buffer may be larger than the colour target but not smaller. A 1024x1024 depth
  // surface serves a 640x480 target; one 512 wide does not.
  if (ds && (ds->Width() < rt->Width() || ds->Height() < rt->Height()))
    return Refuse(Refusal::TargetMismatch);
  Assign(state_.renderTarget, rt);
  Assign(state_.depthStencil, ds);
  targetDirty_ = true;
  rasterDirty_ = true;  // the depth test follows whether the target has a depth buffer
  // A new target resets the viewport to its full size and the depth range to 0..1. The two groups
  // bumped next are the ones SetViewport bumps too, so they must follow this assignment.
  state_.viewport = {0, 0, rt->Width(), rt->Height(), 0.0f, 1.0f};
  Bump(kProjection);
  Bump(kPoint);
  return D3D_OK;
}

HRESULT Device::GetRenderTarget(IDirect3DSurface8** surface) {
  if (RecordNow())
    return Record(Entry(CallKind::GetRenderTarget), [&] { return GetRenderTarget(surface); },
                  [&](Call& c) { c.objects[0] = Identify(*surface); });
  if (!surface) return Refuse(Refusal::NullArgument);
  *surface = state_.renderTarget;
  if (state_.renderTarget) state_.renderTarget->AddRef();
  // Having no depth buffer is an ordinary state, and so is D3DERR_NOTFOUND in the matching getter
  // below; in that case the output is null.
  return state_.renderTarget ? D3D_OK : D3DERR_NOTFOUND;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface8** surface) {
  if (RecordNow())
    return Record(Entry(CallKind::GetDepthStencilSurface), [&] { return GetDepthStencilSurface(surface); },
                  [&](Call& c) { c.objects[0] = Identify(*surface); });
  if (!surface) return Refuse(Refusal::NullArgument);
  *surface = state_.depthStencil;
  if (state_.depthStencil) state_.depthStencil->AddRef();
  return state_.depthStencil ? D3D_OK : D3DERR_NOTFOUND;
}

// Brings the GL framebuffer, orientation and viewport into line with state_, and does nothing
// while the target is clean. Work that writes pixels has to call it first, as Clear does. False
// means there is no usable target.
bool Device::BindTarget() {
  if (!targetDirty_) return true;
  targetDirty_ = false;
  // Both surfaces must match for the window's framebuffer to be used. The autoDepth_ test below
  // matters on a device without an automatic depth buffer: a texture target with no depth surface
  // compares null with null there, which must not count as using half of the pair.
  const bool backPair = state_.renderTarget == backBuffer_ && state_.depthStencil == autoDepth_;
  // The window's framebuffer holds the back buffer and its depth buffer only as a pair.
  if (windowFramebuffer_ && !backPair &&
      (state_.renderTarget == backBuffer_ || (autoDepth_ && state_.depthStencil == autoDepth_))) {
    // This sets targetDirty_ again, so the next call to BindTarget goes through the binding once
    // more.
    LeaveWindowFramebuffer();
    if (!glAlive_) return false;
  }
  // Must precede SetGlViewport below, because the GL row of the viewport depends on which way up
  // the target is.
  SetOrientation(backPair && windowFramebuffer_);
  if (backPair) {
    BindFramebuffers(windowFramebuffer_ ? 0 : backFbo_, windowFramebuffer_ ? 0 : backFbo_);
  } else {
    BindFramebuffers(targetFbo_, targetFbo_);
    if (state_.renderTarget->SurfaceKind() == Surface::Kind::TextureLevel) {
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                             state_.renderTarget->OwnerTexture()->Name(), 0);
    } else {
      AttachColour(state_.renderTarget);
    }
    const bool stencil = state_.depthStencil && state_.depthStencil->Format() == D3DFMT_D24S8;
    // Empties both the depth and the stencil point first. If a D24S8 surface were followed by a
    // D16 one, replacing only the depth attachment would leave the old surface on the stencil
    // point.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (state_.depthStencil)
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                GL_RENDERBUFFER, state_.depthStencil->Renderbuffer());
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      std::fprintf(stderr, "d3d8: render target framebuffer incomplete\n");
      return false;
    }
  }
  SetGlViewport();
  return true;
}

// Sends the viewport and depth range to GL when they differ from the values last sent. GlRow
// converts the top row and height to GL's row for the bound target, so the target must be bound by
// now; the same Direct3D viewport can give different GL rectangles.
void Device::SetGlViewport() {
  const D3DVIEWPORT8& v = state_.viewport;
  const GLint rect[4] = {static_cast<GLint>(v.X), GlRow(static_cast<GLint>(v.Y), static_cast<GLint>(v.Height)),
                         static_cast<GLint>(v.Width), static_cast<GLint>(v.Height)};
  if (std::memcmp(rect, gl_.viewport, sizeof rect) != 0) {
    std::memcpy(gl_.viewport, rect, sizeof rect);
    glViewport(rect[0], rect[1], rect[2], rect[3]);
  }
  if (gl_.depthRange[0] != v.MinZ || gl_.depthRange[1] != v.MaxZ) {
    gl_.depthRange[0] = v.MinZ, gl_.depthRange[1] = v.MaxZ;
    glDepthRange(v.MinZ, v.MaxZ);
  }
}

HRESULT Device::BeginScene() {
  if (RecordNow())
    return Record(Entry(CallKind::BeginScene), [&] { return BeginScene(); });
  // Scenes do not nest: a second BeginScene without an EndScene is refused, as is an EndScene
  // without a BeginScene.
  if (inScene_) return Refuse(Refusal::SceneOrder);
  inScene_ = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  if (RecordNow())
    return Record(Entry(CallKind::EndScene), [&] { return EndScene(); });
  if (!inScene_) return Refuse(Refusal::SceneOrder);
  inScene_ = false;
  IssueDraws();  // the scene's draws go to GL now, as a driver submits its batch
  return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                      DWORD stencil) {
  // z is a float and does not belong among the DWORD arguments, so it is stored separately through
  // WithZ.
  if (RecordNow())
    return Record(Entry(CallKind::Clear, {count, flags, colour, stencil}).WithZ(z),
                  [&] { return Clear(count, rects, flags, colour, z, stencil); });
  MakeCurrent();
  if (!glAlive_) return Refuse(Refusal::NoContext);
  if (count && !rects) return Refuse(Refusal::NullArgument);
  if (!BindTarget()) return Refuse(Refusal::GlFailure);
  GLbitfield mask = 0;
  if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
  // Flags for a buffer the target lacks are dropped without an error. If none remain, the call
  // succeeds and does nothing.
  if ((flags & D3DCLEAR_ZBUFFER) && state_.depthStencil) mask |= GL_DEPTH_BUFFER_BIT;
  if ((flags & D3DCLEAR_STENCIL) && state_.depthStencil && state_.depthStencil->Format() == D3DFMT_D24S8)
    mask |= GL_STENCIL_BUFFER_BIT;
  if (!mask) return D3D_OK;
  // The comparison is made in 64 bits, which leaves room for a cached value that equals no 32-bit
  // colour.
  if ((mask & GL_COLOR_BUFFER_BIT) && gl_.clearColour != static_cast<int64_t>(colour)) {
    gl_.clearColour = colour;
    // D3DCOLOR holds alpha, red, green and blue from the top byte down. 0xff336699 becomes red
    // 51/255 = 0.2, green 0.4, blue 0.6 and alpha 1.0.
    glClearColor(((colour >> 16) & 0xff) / 255.0f, ((colour >> 8) & 0xff) / 255.0f,
                 (colour & 0xff) / 255.0f, ((colour >> 24) & 0xff) / 255.0f);
  }
  const float depth = std::clamp(z, 0.0f, 1.0f);
  if ((mask & GL_DEPTH_BUFFER_BIT) && gl_.clearDepth != depth) {
    gl_.clearDepth = depth;
    glClearDepth(depth);
  }
  if ((mask & GL_STENCIL_BUFFER_BIT) && gl_.clearStencil != static_cast<int64_t>(stencil)) {
    gl_.clearStencil = stencil;
    glClearStencil(static_cast<GLint>(stencil));
  }
  // glClear obeys the write masks. Masks left closed by an earlier draw would keep the clear from
  // reaching the buffers, so they are opened for the buffers concerned.
  SetColourMask(0xf);
  if (mask & GL_DEPTH_BUFFER_BIT) SetDepthMask(true);
  if (mask & GL_STENCIL_BUFFER_BIT) SetStencilWriteMask(0xff);
  // The bounds are signed so that negative rectangle coordinates compare correctly; as unsigned
  // numbers they would turn into huge ones.
  const LONG vx1 = static_cast<LONG>(state_.viewport.X), vy1 = static_cast<LONG>(state_.viewport.Y);
  const LONG vx2 = vx1 + static_cast<LONG>(state_.viewport.Width), vy2 = vy1 + static_cast<LONG>(state_.viewport.Height);
  const LONG tw = static_cast<LONG>(state_.renderTarget->Width()), th = static_cast<LONG>(state_.renderTarget->Height());
  const auto clearRect = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
    // Clears are limited to the viewport, as in Direct3D. With a viewport of 640x480 at the
    // origin, the rectangle (-10, -10, 100, 50) becomes (0, 0, 100, 50). One that lies wholly
    // outside ends up empty and is skipped.
    x1 = std::max(x1, vx1), y1 = std::max(y1, vy1), x2 = std::min(x2, vx2), y2 = std::min(y2, vy2);
    if (x2 <= x1 || y2 <= y1) return;
    // The whole target needs no scissor.
    const bool whole = x1 == 0 && y1 == 0 && x2 >= tw && y2 >= th;
    SetScissorTest(!whole);
    if (!whole) glScissor(x1, GlRow(y1, y2 - y1), x2 - x1, y2 - y1);
    glClear(mask);
  };
  // No rectangles means the whole viewport, not the whole target. With several rectangles each
  // gets its own glClear, because the scissor holds one rectangle at a time.
  if (count == 0) {
    clearRect(vx1, vy1, vx2, vy2);
  } else {
    for (DWORD i = 0; i < count; ++i) clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
  }
  SetScissorTest(false);
  // The masks and the scissor were changed for the clear, so the next draw has to apply its own
  // raster state again.
  rasterDirty_ = true;
  return D3D_OK;
}

HRESULT Device::Present(const RECT* source, const RECT* dest, HWND overrideWindow,
                        const RGNDATA* dirtyRegion) {
  if (RecordNow())
    return Record(Entry(CallKind::Present), [&] { return Present(source, dest, overrideWindow, dirtyRegion); });
  MakeCurrent();
  if (!glAlive_) return Refuse(Refusal::NoContext);
  // The hook runs with the context current and before the picture is copied or swapped.
  if (frameHook_) frameHook_(frameHookContext_);
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  const GLint w = static_cast<GLint>(backBuffer_->Width()), h = static_cast<GLint>(backBuffer_->Height());
  // A window that changed size no longer fits the back buffer: from now on it is copied there.
  if (windowFramebuffer_ && (dw != w || dh != h)) {
    LeaveWindowFramebuffer();
    if (!glAlive_) return Refuse(Refusal::GlFailure);
  }
  // The picture is already in the window's framebuffer, so a swap is enough and the bindings stay
  // as they are.
  if (windowFramebuffer_) {
    SDL_GL_SwapWindow(window_);
    return D3D_OK;
  }
  SetScissorTest(false);
  SetColourMask(0xf);
  GLuint from = backFbo_;
  // GL requires equal source and destination rectangles when it reads a multisampled framebuffer.
  // The samples are therefore resolved at the same size first, and the flip and stretch are done
  // from the result.
  if (resolveFbo_) {
    BindFramebuffers(resolveFbo_, backFbo_);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    from = resolveFbo_;
  }
  // Draws to the window and reads the finished picture. For a 640x480 back buffer in a 1280x960
  // window, the destination's y runs from 960 to 0, so row 0 fills the top two window rows. The
  // filter is linear when sizes differ and nearest, thus exact, when they match.
  BindFramebuffers(0, from);
  SetOrientation(false);
  // Our row 0 is the top; the window's is the bottom.
  glBlitFramebuffer(0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                    dw == w && dh == h ? GL_NEAREST : GL_LINEAR);
  SDL_GL_SwapWindow(window_);
  // The copy left framebuffer 0 bound and changed the mask and scissor, so the next draw must bind
  // its target and raster state again.
  targetDirty_ = rasterDirty_ = true;
  return D3D_OK;
}

// ---- State -----------------------------------------------------------------------------------

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (RecordNow())
    return Record(Entry(CallKind::SetTransform, {state}).With(matrix), [&] { return SetTransform(state, matrix); });
  if (!matrix) return Refuse(Refusal::NullArgument);
  D3DMATRIX* slot = nullptr;
  // View and world matrices stay with this default group; the projection and texture branches
  // choose their own.
  UniformGroup group = kTransforms;
  if (state == D3DTS_VIEW) {
    slot = &state_.view;
  } else if (state == D3DTS_PROJECTION) {
    slot = &state_.projection;
    group = kProjection;
  } else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) {
    slot = &state_.texture[state - D3DTS_TEXTURE0];
    group = kTexMatrices;
  } else if (state >= D3DTS_WORLD && state < D3DTS_WORLD + 4) {
    // World matrices 0 to 3 have a slot. Numbers 4 to 255 are accepted but not stored, and
    // GetTransform answers identity for them; from 256 on the call is refused.
    slot = &state_.world[state - D3DTS_WORLD];
  } else if (state >= D3DTS_WORLD && state < D3DTS_WORLD + 256) {
    return D3D_OK;  // blend matrices beyond the two the pipeline uses
  } else {
    return Refuse(Refusal::OutOfRange);
  }
  // Setting an identical matrix leaves the versions alone, so it does not cause the uniforms to be
  // sent again.
  if (std::memcmp(slot, matrix, sizeof *slot) == 0) return D3D_OK;
  *slot = *matrix;
  Bump(group);
  // The light uniforms depend on the view matrix too, so they go out of date with it.
  if (state == D3DTS_VIEW) Bump(kLightsGroup);
  return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  if (RecordNow())
    return Record(Entry(CallKind::GetTransform, {state}), [&] { return GetTransform(state, matrix); },
                  [&](Call& c) { c.matrix = *matrix; });
  if (!matrix) return Refuse(Refusal::NullArgument);
  if (state == D3DTS_VIEW) *matrix = state_.view;
  else if (state == D3DTS_PROJECTION) *matrix = state_.projection;
  else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) *matrix = state_.texture[state - D3DTS_TEXTURE0];
  else if (state >= D3DTS_WORLD && state < D3DTS_WORLD + 4) *matrix = state_.world[state - D3DTS_WORLD];
  else if (state >= D3DTS_WORLD && state < D3DTS_WORLD + 256) *matrix = Identity();
  else return Refuse(Refusal::OutOfRange);
  return D3D_OK;
}

HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (RecordNow())
    return Record(Entry(CallKind::MultiplyTransform, {state}).With(matrix),
                  [&] { return MultiplyTransform(state, matrix); });
  if (!matrix) return Refuse(Refusal::NullArgument);
  D3DMATRIX current;
  // The nested GetTransform and SetTransform calls reuse the range checks and change marks of
  // those methods. While recording they run inside this method's own entry.
  const HRESULT hr = GetTransform(state, &current);
  if (FAILED(hr)) return hr;
  // Matrix multiplication is not commutative: the new matrix is the first operand and the current
  // one the second.
  const D3DMATRIX product = Multiply(*matrix, current);
  return SetTransform(state, &product);
}

HRESULT Device::SetViewport(const D3DVIEWPORT8* viewport) {
  if (RecordNow())
    return Record(Entry(CallKind::SetViewport).With(viewport), [&] { return SetViewport(viewport); });
  if (!viewport) return Refuse(Refusal::NullArgument);
  // An empty viewport or one reaching past the target is refused. On a 640x480 target, X = 600
  // with Width = 40 just fits, while Width = 41 does not.
  if (viewport->Width == 0 || viewport->Height == 0 || !state_.renderTarget ||
      viewport->X + viewport->Width > state_.renderTarget->Width() ||
      viewport->Y + viewport->Height > state_.renderTarget->Height())
    return Refuse(Refusal::TargetMismatch);
  if (std::memcmp(&state_.viewport, viewport, sizeof state_.viewport) == 0) return D3D_OK;
  state_.viewport = *viewport;
  // GL is updated at once only if the target is already bound. While a change of target is
  // pending, BindTarget sets the viewport itself, once the orientation is known.
  if (!targetDirty_ && MakeCurrent()) SetGlViewport();
  Bump(kProjection);
  Bump(kPoint);
  return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* viewport) {
  if (RecordNow())
    return Record(Entry(CallKind::GetViewport), [&] { return GetViewport(viewport); },
                  [&](Call& c) { c.viewport = *viewport; });
  if (!viewport) return Refuse(Refusal::NullArgument);
  *viewport = state_.viewport;
  return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL8* material) {
  if (RecordNow())
    return Record(Entry(CallKind::SetMaterial).With(material), [&] { return SetMaterial(material); });
  if (!material) return Refuse(Refusal::NullArgument);
  if (std::memcmp(&state_.material, material, sizeof state_.material) == 0) return D3D_OK;
  state_.material = *material;
  Bump(kMaterial);
  return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL8* material) {
  if (RecordNow())
    return Record(Entry(CallKind::GetMaterial), [&] { return GetMaterial(material); },
                  [&](Call& c) { c.material = *material; });
  if (!material) return Refuse(Refusal::NullArgument);
  *material = state_.material;
  return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT8* light) {
  if (RecordNow())
    return Record(Entry(CallKind::SetLight, {index}).With(light), [&] { return SetLight(index, light); });
  if (!light) return Refuse(Refusal::NullArgument);
  // The vector grows to the highest index used, so this limit of 65,536 lights also bounds its
  // memory.
  if (index >= 0x10000) return Refuse(Refusal::OutOfRange);
  if (light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL || light->Range < 0.0f)
    return Refuse(Refusal::BadValue);
  // Growing adds unset slots in between. Setting light 5 in an empty list makes six slots, and
  // GetLight still answers NotSet for 0 to 4.
  if (index >= state_.lights.size()) state_.lights.resize(index + 1);
  LightSlot& slot = state_.lights[index];
  // The key depends on the types of the enabled lights. A changed type on a light that is off
  // matters only when LightEnable switches it on, and that marks the key itself.
  if (slot.enabled && slot.light.Type != light->Type) MarkKey();
  slot.light = *light;
  slot.set = true;
  Bump(kLightsGroup);
  return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT8* light) {
  if (RecordNow())
    return Record(Entry(CallKind::GetLight, {index}), [&] { return GetLight(index, light); },
                  [&](Call& c) { c.light = *light; });
  if (!light) return Refuse(Refusal::NullArgument);
  if (index >= state_.lights.size() || !state_.lights[index].set) return Refuse(Refusal::NotSet);
  *light = state_.lights[index].light;
  return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
  if (RecordNow())
    return Record(Entry(CallKind::LightEnable, {index, static_cast<DWORD>(enable)}),
                  [&] { return LightEnable(index, enable); });
  if (index >= 0x10000) return Refuse(Refusal::OutOfRange);
  if (index >= state_.lights.size()) state_.lights.resize(index + 1);
  LightSlot& slot = state_.lights[index];
  // The default is filled in even when the call switches the light off, so GetLight and
  // GetLightEnable succeed for this index afterwards.
  if (!slot.set) {
    // Direct3D's default light: white, directional, pointing along +z.
    slot.light = D3DLIGHT8{};
    slot.light.Type = D3DLIGHT_DIRECTIONAL;
    slot.light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    slot.light.Direction = {0.0f, 0.0f, 1.0f};
    slot.set = true;
  }
  const bool on = enable != FALSE;
  if (slot.enabled == on) return D3D_OK;
  slot.enabled = on;
  // Switching a light changes both the set of lights in the key and the values in the light
  // uniforms, so both are marked.
  MarkKey();
  Bump(kLightsGroup);
  return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
  if (RecordNow())
    return Record(Entry(CallKind::GetLightEnable, {index}), [&] { return GetLightEnable(index, enable); },
                  [&](Call& c) { c.args[1] = static_cast<DWORD>(*enable); });
  if (!enable) return Refuse(Refusal::NullArgument);
  if (index >= state_.lights.size() || !state_.lights[index].set) return Refuse(Refusal::NotSet);
  *enable = state_.lights[index].enabled ? TRUE : FALSE;
  return D3D_OK;
}

// SetRenderState counts a state as a key state or a raster state, never both.
constexpr bool KeyAndRasterStatesApart() {
  // The conditional in SetRenderState adds to just one of the two counters. A state with both
  // effects would be counted for the key and missed for the raster state, so the build stops if
  // the table ever has one.
  for (const detail::StateEffectEntry& e : detail::kRenderStateEntries)
    if ((e.effects & kAffectsKey) && (e.effects & kAffectsRaster)) return false;
  return true;
}
static_assert(KeyAndRasterStatesApart());

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (RecordNow())
    return Record(Entry(CallKind::SetRenderState, {state, value}), [&] { return SetRenderState(state, value); });
  if (state >= D3D8_RENDERSTATE_COUNT) return Refuse(Refusal::OutOfRange);
  DWORD& slot = state_.renderStates[state];
  if (slot == value) return D3D_OK;
  const StateEffects& e = kRenderStateEffects[state];
  if (e.effects & (kAffectsKey | kAffectsRaster)) {
    // The counters hold how many states differ from the values last applied. With 1 applied, going
    // from 1 to 2 adds 1, from 2 to 3 adds 0, and back to 1 subtracts 1. A state that is changed
    // and then restored before a draw thus leaves no work behind.
    const DWORD applied = appliedRenderStates_[state];
    (e.effects & kAffectsKey ? keyStatesAway_ : rasterStatesAway_) += (value != applied) - (slot != applied);
  }
  slot = value;
  // Uniform states are not counted against an applied value; a change raises the group's version
  // straight away.
  if (e.effects & kAffectsUniforms) Bump(e.group);
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (RecordNow())
    return Record(Entry(CallKind::GetRenderState, {state}), [&] { return GetRenderState(state, value); },
                  [&](Call& c) { c.args[1] = *value; });
  if (!value) return Refuse(Refusal::NullArgument);
  if (state >= D3D8_RENDERSTATE_COUNT) return Refuse(Refusal::OutOfRange);
  *value = state_.renderStates[state];
  return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
  if (RecordNow())
    return Record(Entry(CallKind::GetTexture, {stage}), [&] { return GetTexture(stage, texture); },
                  [&](Call& c) { c.objects[0] = Identify(*texture); });
  if (!texture) return Refuse(Refusal::NullArgument);
  if (stage >= D3D8_STAGE_COUNT) return Refuse(Refusal::OutOfRange);
  *texture = state_.textures[stage];
  // An empty stage is a valid answer here: the output is null and the call succeeds, unlike
  // GetRenderTarget.
  if (*texture) (*texture)->AddRef();
  return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
  if (RecordNow())
    return Record(Entry(CallKind::SetTexture, {stage}, Identify(texture)), [&] { return SetTexture(stage, texture); });
  if (stage >= D3D8_STAGE_COUNT) return Refuse(Refusal::OutOfRange);
  // Binding what is bound (NULL included) is free and skips the type check.
  if (texture == static_cast<IDirect3DBaseTexture8*>(state_.textures[stage])) return D3D_OK;
  if (texture && !Impl<Texture>(texture)) return Refuse(Refusal::ForeignObject);
  Texture* impl = static_cast<Texture*>(texture);
  // The key records whether a stage has a texture, not which one, so replacing one texture with
  // another leaves it alone.
  if ((state_.textures[stage] == nullptr) != (impl == nullptr)) MarkKey();
  Assign(state_.textures[stage], impl);
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  if (RecordNow())
    return Record(Entry(CallKind::GetTextureStageState, {stage, type}),
                  [&] { return GetTextureStageState(stage, type, value); },
                  [&](Call& c) { c.args[2] = *value; });
  if (!value) return Refuse(Refusal::NullArgument);
  if (stage >= D3D8_STAGE_COUNT || type >= D3D8_STAGESTATE_COUNT) return Refuse(Refusal::OutOfRange);
  *value = state_.stageStates[stage][type];
  return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (RecordNow())
    return Record(Entry(CallKind::SetTextureStageState, {stage, type, value}),
                  [&] { return SetTextureStageState(stage, type, value); });
  if (stage >= D3D8_STAGE_COUNT || type >= D3D8_STAGESTATE_COUNT) return Refuse(Refusal::OutOfRange);
  DWORD& slot = state_.stageStates[stage][type];
  if (slot == value) return D3D_OK;
  const DWORD old = slot;
  slot = value;
  // Direct3D has more stages than the pipeline runs. States of the further stages are stored so
  // that they can be read back, but they have no sampler or key to affect.
  if (stage >= static_cast<DWORD>(kStages)) return D3D_OK;
  const StateEffects& e = kStageStateEffects[type];
  if (e.effects & kAffectsKey) {
    const DWORD applied = keyedStageStates_[stage][type];
    // The same counting as in SetRenderState, against the values the current key was built from.
    keyStatesAway_ += (value != applied) - (old != applied);
  }
  if (e.effects & kAffectsSampler) samplerDirty_[stage] = true;
  return D3D_OK;
}

HRESULT Device::ValidateDevice(DWORD* passes) {
  if (RecordNow())
    return Record(Entry(CallKind::ValidateDevice), [&] { return ValidateDevice(passes); },
                  [&](Call& c) { c.args[0] = *passes; });
  if (passes) *passes = 1;
  return D3D_OK;
}

HRESULT Device::SetVertexShader(DWORD handle) {
  if (RecordNow())
    return Record(Entry(CallKind::SetVertexShader, {handle}), [&] { return SetVertexShader(handle); });
  if (handle == state_.vertexShader) return D3D_OK;
  // The handle is read as a vertex format code. A format without a position is refused before
  // state_ is touched, so the previous format stays in force.
  const VertexLayout layout = DescribeVertexFormat(handle);
  if (layout.positionFloats == 0) return Refuse(Refusal::NoVertexFormat);
  state_.vertexShader = handle;
  // The decoded layout is kept with the handle, so it does not have to be worked out again; the
  // two must change together.
  layout_ = layout;
  MarkKey();
  return D3D_OK;
}

HRESULT Device::GetVertexShader(DWORD* handle) {
  if (RecordNow())
    return Record(Entry(CallKind::GetVertexShader), [&] { return GetVertexShader(handle); },
                  [&](Call& c) { c.args[0] = *handle; });
  if (!handle) return Refuse(Refusal::NullArgument);
  *handle = state_.vertexShader;
  return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
  if (RecordNow())
    return Record(Entry(CallKind::SetStreamSource, {stream, stride}, Identify(buffer)),
                  [&] { return SetStreamSource(stream, buffer, stride); });
  if (stream != 0) return Refuse(Refusal::OutOfRange);
  // Setting the bound buffer again with the same stride returns before the type check. A null
  // buffer does not take this path and is compared further down.
  if (buffer && buffer == static_cast<IDirect3DVertexBuffer8*>(state_.stream) && stride == state_.streamStride)
    return D3D_OK;
  if (buffer && !Impl<VertexBuffer>(buffer)) return Refuse(Refusal::ForeignObject);
  if (state_.stream == buffer && state_.streamStride == stride) return D3D_OK;
  // Assign adds the new reference before dropping the old one, so a call that changes only the
  // stride cannot free the buffer in between.
  Assign(state_.stream, Impl<VertexBuffer>(buffer));
  state_.streamStride = stride;
  return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) {
  if (RecordNow())
    return Record(Entry(CallKind::GetStreamSource, {stream}), [&] { return GetStreamSource(stream, buffer, stride); },
                  [&](Call& c) {
                    c.args[1] = *stride;
                    c.objects[0] = Identify(*buffer);
                  });
  if (!buffer || !stride) return Refuse(Refusal::NullArgument);
  if (stream != 0) return Refuse(Refusal::OutOfRange);
  *buffer = state_.stream;
  if (state_.stream) state_.stream->AddRef();
  *stride = state_.streamStride;
  return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) {
  if (RecordNow())
    return Record(Entry(CallKind::SetIndices, {baseVertexIndex}, Identify(buffer)),
                  [&] { return SetIndices(buffer, baseVertexIndex); });
  // The type check is skipped for null and for the buffer already bound, which passed it when it
  // was first set.
  if (buffer && buffer != static_cast<IDirect3DIndexBuffer8*>(state_.indices) && !Impl<IndexBuffer>(buffer))
    return Refuse(Refusal::ForeignObject);
  if (state_.indices != buffer) Assign(state_.indices, Impl<IndexBuffer>(buffer));
  // The base index is stored even when the buffer stays the same, so a caller can move through one
  // buffer by changing this number alone.
  state_.baseVertexIndex = baseVertexIndex;
  return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer8** buffer, UINT* baseVertexIndex) {
  if (RecordNow())
    return Record(Entry(CallKind::GetIndices), [&] { return GetIndices(buffer, baseVertexIndex); },
                  [&](Call& c) {
                    c.args[0] = *baseVertexIndex;
                    c.objects[0] = Identify(*buffer);
                  });
  // Both outputs are required; if either is null the call is refused before a reference is taken,
  // so none can leak.
  if (!buffer || !baseVertexIndex) return Refuse(Refusal::NullArgument);
  *buffer = state_.indices;
  if (state_.indices) state_.indices->AddRef();
  *baseVertexIndex = state_.baseVertexIndex;
  return D3D_OK;
}

}  // namespace d3d8
