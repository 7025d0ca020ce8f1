/*
 * Keeps CPU copies of buffers, image surfaces and textures for callers to lock, and moves changed
 * contents to GL later. A writing lock on a buffer or texture marks data dirty, and Upload sends
 * it and leaves the object bound. Buffers keep their copy throughout, while an unlocked texture
 * level drops its copy once sent and reads it back from GL at the next lock. Textures may share
 * one GL texture through a counted storage object, so a writer must split off before it changes
 * anything. Objects hold the device through a link, because their destructors still need its GL
 * context.
 */
#include "d3d8_resources.h"

#include <algorithm>
#include <cstring>

#include "d3d8_device.h"

namespace d3d8 {

// Returns false for a format outside the table and then leaves *info untouched. A NULL info just
// asks whether the format is supported. The first number of each entry is the bytes per texel,
// from which pitches and level sizes are computed.
bool DescribeFormat(D3DFORMAT format, FormatInfo* info) {
  FormatInfo f;
  switch (format) {
    case D3DFMT_A8R8G8B8:
      // With GL_BGRA the _REV type takes blue from the lowest byte and alpha from the highest,
      // which is D3D's 0xAARRGGBB word: 0x80FF0000 is half-transparent red.
      f = {4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
      break;
    case D3DFMT_X8R8G8B8:
      // The trailing true is forceOpaque: the X bits may hold anything, so the texture's alpha is
      // swizzled to one instead of being read from them.
      f = {4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true};
      break;
    case D3DFMT_R5G6B5:
      f = {2, GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
      break;
    case D3DFMT_A1R5G5B5:
      f = {2, GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
      break;
    case D3DFMT_X1R5G5B5:
      f = {2, GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true};
      break;
    case D3DFMT_A4R4G4B4:
      f = {2, GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
      break;
    case D3DFMT_X4R4G4B4:
      f = {2, GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, true};
      break;
    case D3DFMT_A8:
      // The alpha byte is stored in the red channel, and NewGlTexture swizzles it back into alpha.
      f = {1, GL_R8, GL_RED, GL_UNSIGNED_BYTE, false, true};
      break;
    case D3DFMT_D16:
      f = {2, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false, false, true};
      break;
    case D3DFMT_D24X8:
      f = {4, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false, false, true};
      break;
    case D3DFMT_D24S8:
      f = {4, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false, false, true};
      break;
    case D3DFMT_D32:
      f = {4, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false, false, true};
      break;
    default:
      return false;
  }
  if (info) *info = f;
  return true;
}

// ---- ResourceLink ----------------------------------------------------------------------------

ResourceLink::ResourceLink(Device* device) : device_(device) { device_->RetainInternal(); }
ResourceLink::~ResourceLink() { device_->ReleaseInternal(); }
// This also makes the context current, so a caller may issue GL calls right after a true result
// and must issue none after false.
bool ResourceLink::GlAlive() const { return device_->MakeCurrent(); }

// ---- BufferStore -----------------------------------------------------------------------------

BufferStore::BufferStore(Device* device, UINT size, GLenum target)
    : link_(device), target_(target), data_(size) {
  glGenBuffers(1, &name_);
  glBindBuffer(target_, name_);
  glBufferData(target_, size, nullptr, GL_DYNAMIC_DRAW);
  // The whole range starts dirty, so the first Upload sends every byte of the copy, including
  // those no lock has written.
  dirtyBegin_ = 0;
  dirtyEnd_ = size;
  needSync_ = true;
}

BufferStore::~BufferStore() {
  if (link_.GlAlive() && name_) glDeleteBuffers(1, &name_);
}

// Reads refusal_ as the last Lock or Unlock left it, so it must run right after that call, before
// another one resets it. The argument list must fit the six slots of Call::args.
void BufferStore::Note(CallKind kind, IUnknown* buffer, HRESULT result,
                       std::initializer_list<DWORD> args) {
  Device* d = link_.OwnerDevice();
  if (!d->Recording()) return;
  Call call;
  call.kind = kind;
  call.result = result;
  call.refusal = refusal_;
  std::copy(args.begin(), args.end(), call.args);
  call.objects[0] = Identify(buffer);
  d->Note(std::move(call));
}

// All checks come before any bookkeeping, so a refused lock leaves the count and the dirty range
// alone. Size 0 means up to the end: offset 40 in a 100-byte buffer locks 60 bytes.
HRESULT BufferStore::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
  refusal_ = Refusal::None;
  if (!data) return Refuse(Refusal::NullArgument);
  *data = nullptr;
  const UINT total = static_cast<UINT>(data_.size());
  if (offset > total) return Refuse(Refusal::OutOfBounds);
  if (size == 0) size = total - offset;  // to the end (the whole buffer from 0)
  // Comparing with the remaining bytes avoids the wrap that offset + size could have: offset 4
  // with size 0xFFFFFFFE would add up to 2 and pass. The offset check above keeps the subtraction
  // from going below zero.
  if (size > total - offset) return Refuse(Refusal::OutOfBounds);
  *data = data_.data() + offset;
  ++lockCount_;
  if (flags & D3DLOCK_READONLY) return D3D_OK;
  // IndexBuffer::MaxIndex compares this counter with the one it last saw, so each writing lock
  // makes its cached maximum stale.
  ++writes_;
  // One range covers all writes since the last upload, gaps included: locks of [0,16) and [64,80)
  // give [0,80).
  if (dirtyEnd_ > dirtyBegin_) {
    dirtyBegin_ = std::min(dirtyBegin_, offset);
    dirtyEnd_ = std::max(dirtyEnd_, offset + size);
  } else {
    dirtyBegin_ = offset;
    dirtyEnd_ = offset + size;
  }
  // The flags add up until the next upload. A single plain lock sets needSync_, which then
  // outweighs every discard or no-overwrite lock in the same batch, since its region may still be
  // in use by the GPU.
  if (flags & D3DLOCK_DISCARD)
    discard_ = true;
  else if (!(flags & D3DLOCK_NOOVERWRITE))
    needSync_ = true;
  return D3D_OK;
}

HRESULT BufferStore::Unlock() {
  refusal_ = Refusal::None;
  if (lockCount_ == 0) return Refuse(Refusal::NotLocked);
  --lockCount_;
  return D3D_OK;
}

// Binds the buffer even when nothing is dirty. The lock flags gathered since the last upload
// choose between orphaning the storage, an unsynchronized map and an ordered update.
void BufferStore::Upload() {
  glBindBuffer(target_, name_);
  if (dirtyEnd_ <= dirtyBegin_) return;
  const GLsizeiptr total = static_cast<GLsizeiptr>(data_.size());
  if (discard_ && !needSync_) {
    // The caller gave up the old contents: orphan the storage, refill it from the copy.
    glBufferData(target_, total, nullptr, GL_DYNAMIC_DRAW);
    // The whole copy is sent, not just the dirty range, because orphaned storage has undefined
    // contents everywhere.
    glBufferSubData(target_, 0, total, data_.data());
  } else if (!needSync_) {
    // Only regions the GPU is not using were written: no wait.
    const GLsizeiptr length = dirtyEnd_ - dirtyBegin_;
    // The unsynchronized bit skips GL's wait for earlier draws, so this path relies on the
    // caller's no-overwrite promise.
    void* p = glMapBufferRange(target_, dirtyBegin_, length,
                               GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                   GL_MAP_INVALIDATE_RANGE_BIT);
    // Mapping can fail and return NULL. The same bytes then go through glBufferSubData, which
    // needs no mapping.
    if (p) {
      std::memcpy(p, data_.data() + dirtyBegin_, static_cast<size_t>(length));
      glUnmapBuffer(target_);
    } else {
      glBufferSubData(target_, dirtyBegin_, length, data_.data() + dirtyBegin_);
    }
  } else {
    // GL orders this update after the draws already issued, so they still see the old bytes, at
    // the cost of a possible wait or an internal copy.
    glBufferSubData(target_, dirtyBegin_, dirtyEnd_ - dirtyBegin_, data_.data() + dirtyBegin_);
  }
  dirtyBegin_ = dirtyEnd_ = 0;
  needSync_ = discard_ = false;
}

// ---- Vertex and index buffers ----------------------------------------------------------------

VertexBuffer::VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : store_(device, length, GL_ARRAY_BUFFER), usage_(usage), fvf_(fvf), pool_(pool) {}

// The returned device carries a new reference, which the caller must release.
HRESULT VertexBuffer::GetDevice(IDirect3DDevice8** device) {
  if (!device) return D3DERR_INVALIDCALL;
  *device = store_.Link().OwnerDevice();
  (*device)->AddRef();
  return D3D_OK;
}

// The outcome is recorded after the store has decided it, so refused locks appear in the record
// with their reason. The size is recorded as passed, so 0 stays 0.
HRESULT VertexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
  const HRESULT hr = store_.Lock(offset, size, data, flags);
  store_.Note(CallKind::Lock, this, hr, {offset, size, flags});
  return hr;
}
HRESULT VertexBuffer::Unlock() {
  const HRESULT hr = store_.Unlock();
  store_.Note(CallKind::Unlock, this, hr, {});
  return hr;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, pool_, store_.Size(), fvf_};
  return D3D_OK;
}

IndexBuffer::IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : store_(device, length, GL_ELEMENT_ARRAY_BUFFER), usage_(usage), format_(format), pool_(pool) {}

HRESULT IndexBuffer::GetDevice(IDirect3DDevice8** device) {
  if (!device) return D3DERR_INVALIDCALL;
  *device = store_.Link().OwnerDevice();
  (*device)->AddRef();
  return D3D_OK;
}

HRESULT IndexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
  const HRESULT hr = store_.Lock(offset, size, data, flags);
  store_.Note(CallKind::Lock, this, hr, {offset, size, flags});
  return hr;
}
HRESULT IndexBuffer::Unlock() {
  const HRESULT hr = store_.Unlock();
  store_.Note(CallKind::Unlock, this, hr, {});
  return hr;
}

// Does no bounds check: i must be below the buffer size divided by the index size. 16-bit indices
// are widened to UINT.
UINT IndexBuffer::IndexAt(UINT i) const {
  const BYTE* p = store_.Data() + static_cast<size_t>(i) * IndexSize();
  if (IndexSize() == 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Scans the whole buffer once per change and caches the result. While a lock is open the caller
// may still be writing through its pointer without raising the write count, so the cache is not
// used then. An empty buffer gives 0.
UINT IndexBuffer::MaxIndex() {
  if (scannedWrites_ != store_.Writes() || store_.Locked()) {
    const UINT count = store_.Size() / IndexSize();
    UINT m = 0;
    for (UINT i = 0; i < count; ++i) m = std::max(m, IndexAt(i));
    maxIndex_ = m;
    scannedWrites_ = store_.Writes();
  }
  return maxIndex_;
}

// Checks just the indices a draw uses, where MaxIndex covers the whole buffer and may be too
// strict. The limit is exclusive: indices 0, 1, 3 fail with limit 3 and pass with limit 4. The
// range must lie inside the buffer; a count of 0 passes.
bool IndexBuffer::IndicesBelow(UINT start, UINT count, UINT limit) const {
  for (UINT i = start; i < start + count; ++i)
    if (IndexAt(i) >= limit) return false;
  return true;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = {format_, D3DRTYPE_INDEXBUFFER, usage_, pool_, store_.Size()};
  return D3D_OK;
}

// ---- Surfaces --------------------------------------------------------------------------------

Surface::Surface(Device* device, Kind kind, UINT width, UINT height, D3DFORMAT format,
                 D3DMULTISAMPLE_TYPE samples, DWORD usage, Storage storage)
    : link_(device), kind_(kind), width_(width), height_(height), format_(format),
      samples_(samples), usage_(usage), storage_(storage) {
  // An unsupported format or failed storage shows in valid_, since a constructor returns no
  // result. Image surfaces live in CPU memory alone, and window surfaces get no GL storage here.
  FormatInfo info;
  if (!DescribeFormat(format, &info)) {
    valid_ = false;
    return;
  }
  if (kind == Kind::Image) {
    image_.resize(static_cast<size_t>(width) * height * info.bytes);
    return;
  }
  if (storage != Storage::Window) valid_ = CreateStorage();
}

// Does nothing when storage already exists, so repeated calls are harmless. Single-sampled colour
// surfaces that are not Plain become textures; depth, multisampled and Plain colour surfaces
// become renderbuffers.
bool Surface::CreateStorage() {
  if (renderbuffer_ || colourTexture_ || kind_ == Kind::Image) return true;
  FormatInfo info;
  DescribeFormat(format_, &info);
  const GLsizei w = static_cast<GLsizei>(width_), h = static_cast<GLsizei>(height_);
  if (kind_ == Kind::Colour && storage_ != Storage::Plain && samples_ < 2) {
    // The unsized format with BGRA data picks the driver's BGRA layout; still 8 bits a channel.
    link_.OwnerDevice()->TextureBindingsChanged();
    glGenTextures(1, &colourTexture_);
    glBindTexture(GL_TEXTURE_2D, colourTexture_);
    // The default minifying filter expects mipmaps, and without this limit a texture with just
    // level 0 would count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
  } else {
    // Colour renderbuffers get RGBA8 whatever D3D format was asked for; depth formats use their
    // table entry.
    const GLenum internal = kind_ == Kind::Colour ? GL_RGBA8 : info.internal;
    glGenRenderbuffers(1, &renderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    if (samples_ >= 2)
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samples_), internal, w, h);
    else
      glRenderbufferStorage(GL_RENDERBUFFER, internal, w, h);
  }
  // A failed allocation shows only in GL's error state, and this result becomes valid_ in the
  // constructor.
  return glGetError() == GL_NO_ERROR;
}

Surface::Surface(Texture* texture, UINT level)
    : link_(texture->Link().OwnerDevice()), kind_(Kind::TextureLevel), texture_(texture),
      level_(level), width_(texture->Width(level)), height_(texture->Height(level)),
      format_(texture->Format()) {
  // The surface keeps its texture alive. The texture's pointer back to the surface is not counted,
  // so the two do not hold each other forever.
  texture_->AddRef();
  usage_ = texture->RenderTarget() ? D3DUSAGE_RENDERTARGET : 0;
}

Surface::~Surface() {
  if (texture_) {
    // The texture must drop its pointer to this surface before Release, which may destroy the
    // texture.
    texture_->ForgetSurface(level_);
    texture_->Release();
  }
  if (renderbuffer_ && link_.GlAlive()) glDeleteRenderbuffers(1, &renderbuffer_);
  if (colourTexture_ && link_.GlAlive()) glDeleteTextures(1, &colourTexture_);
}

HRESULT Surface::GetDevice(IDirect3DDevice8** device) {
  if (!device) return D3DERR_INVALIDCALL;
  *device = link_.OwnerDevice();
  (*device)->AddRef();
  return D3D_OK;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  if (texture_) return texture_->GetLevelDesc(level_, desc);
  FormatInfo info;
  DescribeFormat(format_, &info);
  desc->Format = format_;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = usage_;
  desc->Pool = D3DPOOL_DEFAULT;
  desc->Size = width_ * height_ * info.bytes;
  desc->MultiSampleType = samples_;
  desc->Width = width_;
  desc->Height = height_;
  return D3D_OK;
}

// Texture levels pass the lock to their texture. Of the rest, just image surfaces have memory to
// hand out, so render targets and depth surfaces are refused. Rectangles must be non-empty and
// inside the surface.
HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (texture_) return texture_->LockRect(level_, locked, rect, flags);
  if (!locked || kind_ != Kind::Image) return D3DERR_INVALIDCALL;
  FormatInfo info;
  DescribeFormat(format_, &info);
  const INT pitch = static_cast<INT>(width_ * info.bytes);
  size_t offset = 0;
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(width_) ||
        rect->bottom > static_cast<LONG>(height_) || rect->left >= rect->right ||
        rect->top >= rect->bottom)
      return D3DERR_INVALIDCALL;
    // Rows are packed without padding. For a surface 64 wide at 4 bytes per texel the pitch is
    // 256, so left 10, top 2 starts at 2 * 256 + 10 * 4 = 552.
    offset = static_cast<size_t>(rect->top) * pitch + static_cast<size_t>(rect->left) * info.bytes;
  }
  locked->Pitch = pitch;
  locked->pBits = image_.data() + offset;
  return D3D_OK;
}

// Image surfaces keep no lock count, so unlocking one succeeds whether or not a lock came before.
HRESULT Surface::UnlockRect() {
  if (texture_) return texture_->UnlockRect(level_);
  return kind_ == Kind::Image ? D3D_OK : D3DERR_INVALIDCALL;
}

// ---- Textures --------------------------------------------------------------------------------

TextureStorage::~TextureStorage() {
  // The offer is withdrawn before the GL name is deleted, so that no later texture adopts a dead
  // name.
  if (offeredAs_) device_->WithdrawContents(this);
  if (name_ && device_->MakeCurrent()) glDeleteTextures(1, &name_);
}

Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage,
                 D3DFORMAT format, D3DPOOL pool, const FormatInfo& info)
    : link_(device), usage_(usage), format_(format), pool_(pool), info_(info) {
  levels_.resize(levels);
  UINT w = width, h = height;
  // Each level halves the one before, rounding down but never below 1: 64x16 gives 32x8, 16x4,
  // 8x2, 4x1, 2x1, 1x1.
  for (Level& level : levels_) {
    level.width = w;
    level.height = h;
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  device->TextureBindingsChanged();
  storage_ = std::make_shared<TextureStorage>(device, NewGlTexture());
}

// Allocates every level without filling it and leaves the new texture bound. It does not tell the
// device about the changed binding, so callers call TextureBindingsChanged themselves. There must
// be at least one level.
GLuint Texture::NewGlTexture() const {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (size_t i = 0; i < levels_.size(); ++i)
    glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(info_.internal),
                 static_cast<GLsizei>(levels_[i].width), static_cast<GLsizei>(levels_[i].height), 0,
                 info_.format, info_.type, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  // A chain that stops before 1x1 would be incomplete for mipmapped sampling unless GL is told
  // where it ends.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_.size() - 1));
  if (info_.forceOpaque) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
  if (info_.alphaOnly) {
    // A stored byte of 0x80 samples as black with alpha of about 0.5.
    const GLint swizzle[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  }
  return name;
}

Texture::~Texture() {
  Device* device = link_.OwnerDevice();
  if (device->Recording()) {
    Call freed;
    freed.kind = CallKind::Freed;
    freed.objects[0] = {ObjectKind::Texture, Id(), resourceName_};
    device->Note(std::move(freed));
  }
  device->TextureDestroyed(this);
  // Released explicitly while link_ still holds the device, because the storage's destructor calls
  // into it. A GL texture that other textures share survives this.
  storage_.reset();
}

HRESULT Texture::GetDevice(IDirect3DDevice8** device) {
  if (!device) return D3DERR_INVALIDCALL;
  *device = link_.OwnerDevice();
  (*device)->AddRef();
  return D3D_OK;
}

void Texture::PreLoad() {
  if (!link_.GlAlive()) return;
  link_.OwnerDevice()->TextureBindingsChanged();
  Upload();
}

// The level is clamped to the last one, so 9 on a four-level texture becomes 3. Outside the
// managed pool the call changes nothing, and it returns the previous value either way.
DWORD Texture::SetLOD(DWORD lod) {
  const DWORD old = lod_;
  if (pool_ == D3DPOOL_MANAGED) lod_ = std::min<DWORD>(lod, GetLevelCount() - 1);
  return old;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (!desc || level >= levels_.size()) return D3DERR_INVALIDCALL;
  desc->Format = format_;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = usage_;
  desc->Pool = pool_;
  desc->Size = levels_[level].width * levels_[level].height * info_.bytes;
  desc->MultiSampleType = D3DMULTISAMPLE_NONE;
  desc->Width = levels_[level].width;
  desc->Height = levels_[level].height;
  return D3D_OK;
}

// A level has one Surface at a time, and repeated calls return it with another reference. Once the
// last reference goes, the next call makes a new surface with a new id.
HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (level >= levels_.size()) return D3DERR_INVALIDCALL;
  Level& l = levels_[level];
  if (l.surface) {
    l.surface->AddRef();
  } else {
    l.surface = new Surface(this, level);
    l.surface->SetId(link_.OwnerDevice()->NextObjectId());
  }
  *surface = l.surface;
  return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (!locked || level >= levels_.size() || RenderTarget()) return D3DERR_INVALIDCALL;
  Level& l = levels_[level];
  const INT pitch = static_cast<INT>(l.width * info_.bytes);
  size_t offset = 0;
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(l.width) ||
        rect->bottom > static_cast<LONG>(l.height) || rect->left >= rect->right ||
        rect->top >= rect->bottom)
      return D3DERR_INVALIDCALL;
    offset = static_cast<size_t>(rect->top) * pitch + static_cast<size_t>(rect->left) * info_.bytes;
  }
  // Must come before the level is marked dirty, or the next upload would change the texels of
  // every texture sharing the storage. Read-only locks skip it and keep sharing.
  if (!(flags & D3DLOCK_READONLY)) OwnContents();
  if (l.texels.empty()) {
    // The CPU copy goes once the GL texture has the level; a lock brings it back, from the GL
    // texture if the level was sent there, else as the zeros GL's storage starts with.
    l.texels.assign(static_cast<size_t>(l.width) * l.height * info_.bytes, 0);
    if (l.sent && link_.GlAlive() && link_.OwnerDevice()->MakeCurrent()) {
      link_.OwnerDevice()->TextureBindingsChanged();
      glBindTexture(GL_TEXTURE_2D, storage_->Name());
      glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), info_.format, info_.type, l.texels.data());
    }
  }
  locked->Pitch = pitch;
  locked->pBits = l.texels.data() + offset;
  // An open lock keeps Upload from freeing the memory the caller points into.
  ++l.locks;
  // The whole level becomes dirty even when a rectangle was locked, so the upload sends all of it.
  if (!(flags & D3DLOCK_READONLY)) l.dirty = anyDirty_ = true;
  return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level) {
  if (level >= levels_.size() || levels_[level].locks == 0) return D3DERR_INVALIDCALL;
  --levels_[level].locks;
  return D3D_OK;
}

// The rectangle is ignored: every level that has a CPU copy is sent again in full.
HRESULT Texture::AddDirtyRect(const RECT*) {
  if (RenderTarget()) return D3D_OK;
  // Levels without a CPU copy are already what GL has.
  const bool anyCopy = std::any_of(levels_.begin(), levels_.end(),
                                   [](const Level& l) { return !l.texels.empty(); });
  if (!anyCopy) return D3D_OK;
  OwnContents();
  for (Level& l : levels_)
    if (!l.texels.empty()) l.dirty = anyDirty_ = true;
  return D3D_OK;
}

// Binds the texture even when nothing is dirty, on whichever texture unit is active. The GL
// context must be current.
void Texture::Upload() {
  glBindTexture(GL_TEXTURE_2D, storage_->Name());
  if (!anyDirty_) return;
  // Rows are tightly packed, so GL's default alignment of 4 would misread narrow levels: 3 texels
  // of 2 bytes take 6 bytes, where GL would step 8.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (size_t i = 0; i < levels_.size(); ++i) {
    Level& l = levels_[i];
    if (!l.dirty) continue;
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), 0, 0, static_cast<GLsizei>(l.width),
                    static_cast<GLsizei>(l.height), info_.format, info_.type, l.texels.data());
    l.dirty = false;
    l.sent = true;
    // Swapping with an empty vector really frees the memory, which clear() need not do. LockRect
    // takes the empty copy together with sent as the sign to read back from GL.
    if (l.locks == 0) std::vector<BYTE>().swap(l.texels);
  }
  anyDirty_ = false;
}

bool Texture::AnyLocked() const {
  return std::any_of(levels_.begin(), levels_.end(), [](const Level& l) { return l.locks > 0; });
}

// Puts the texture's shape before the caller's key, so equal keys match only between textures of
// the same layout. Two levels give 4 + 2 * 2 = 8 DWORDs, or 32 bytes, ahead of the key. The level
// count within them fixes the prefix length.
std::string Texture::ContentsKey(const std::string& key) const {
  std::vector<DWORD> shape = {static_cast<DWORD>(format_), usage_, static_cast<DWORD>(pool_),
                              static_cast<DWORD>(levels_.size())};
  for (const Level& l : levels_) {
    shape.push_back(l.width);
    shape.push_back(l.height);
  }
  std::string full(reinterpret_cast<const char*>(shape.data()), shape.size() * sizeof(DWORD));
  return full + key;
}

// On success the texture drops its own storage and CPU copies, so anything written to it before is
// lost. A locked texture is refused because the caller still points into a copy that would be
// freed.
bool Texture::AdoptContents(const std::string& key) {
  if (RenderTarget() || AnyLocked() || !link_.GlAlive()) return false;
  std::shared_ptr<TextureStorage> offered = link_.OwnerDevice()->OfferedContents(ContentsKey(key));
  if (!offered) return false;
  // Already sharing this storage, so there is nothing to replace and the CPU copies may stay.
  if (offered == storage_) return true;
  storage_ = std::move(offered);
  // Every level is what the shared GL texture holds.
  for (Level& l : levels_) {
    std::vector<BYTE>().swap(l.texels);
    l.dirty = false;
    l.sent = true;
  }
  anyDirty_ = false;
  link_.OwnerDevice()->TextureBindingsChanged();
  return true;
}

// Uploads first, because adopters see just what the GL texture holds. A texture with any level
// never sent is not offered.
void Texture::OfferContents(const std::string& key) {
  if (RenderTarget() || AnyLocked() || !link_.GlAlive()) return;
  link_.OwnerDevice()->TextureBindingsChanged();
  Upload();
  // A level never written has no defined contents to share.
  for (const Level& l : levels_)
    if (!l.sent) return;
  link_.OwnerDevice()->OfferContents(storage_, ContentsKey(key));
}

// Prepares the texture for a write. A sole owner just withdraws its offer, since its contents will
// no longer match the key; a sharer moves to a GL texture of its own.
void Texture::OwnContents() {
  Device* device = link_.OwnerDevice();
  // The count covers textures sharing the storage, so the device's table of offers must not own
  // it, or a sole owner would look like a sharer.
  if (storage_.use_count() == 1) {
    if (storage_->OfferedAs()) device->WithdrawContents(storage_.get());
    return;
  }
  // Shared storage is never dirty: every level the texture has no copy of is read back and
  // goes to the new GL texture at the next upload.
  const bool gl = link_.GlAlive();
  if (gl) {
    device->TextureBindingsChanged();
    glBindTexture(GL_TEXTURE_2D, storage_->Name());
  }
  for (size_t i = 0; i < levels_.size(); ++i) {
    Level& l = levels_[i];
    // Levels copied by an earlier read-only lock already hold the shared texels. The others are
    // read back here, while storage_ is still the shared one.
    if (l.texels.empty() && l.sent) {
      l.texels.assign(static_cast<size_t>(l.width) * l.height * info_.bytes, 0);
      if (gl) glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(i), info_.format, info_.type, l.texels.data());
    }
    // The new GL texture starts without contents, so all copied levels must be sent, not just the
    // one about to be written.
    if (!l.texels.empty()) l.dirty = anyDirty_ = true;
  }
  // This gives up the texture's share while the other sharers keep the old storage and its offer.
  // Without a context the new storage has the name 0.
  storage_ = std::make_shared<TextureStorage>(device, gl ? NewGlTexture() : 0);
}

}  // namespace d3d8

// FALSE tells the caller to fill the texture itself, and also covers a NULL key or a texture that
// Impl does not resolve. The key is copied by length, so zero bytes inside it count.
BOOL D3D8AdoptTextureContents(IDirect3DBaseTexture8* texture, const void* key, UINT keySize) {
  auto* t = d3d8::Impl<d3d8::Texture>(texture);
  if (!t || !key) return FALSE;
  return t->AdoptContents(std::string(static_cast<const char*>(key), keySize)) ? TRUE : FALSE;
}

// Reports nothing back: a texture that cannot be offered is simply left unshared, so callers need
// no error path.
void D3D8OfferTextureContents(IDirect3DBaseTexture8* texture, const void* key, UINT keySize) {
  if (auto* t = d3d8::Impl<d3d8::Texture>(texture); t && key)
    t->OfferContents(std::string(static_cast<const char*>(key), keySize));
}
