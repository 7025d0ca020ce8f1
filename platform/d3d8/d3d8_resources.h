// Buffers, textures and surfaces of the device. Every resource keeps a CPU copy where the
// system locks it; the GL object is brought up to date at the next draw that uses it.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "d3d8_com.h"
#include "d3d8_record.h"

namespace d3d8 {

class Device;

// Texel layout of a colour format: bytes per texel and the GL upload description.
struct FormatInfo {
  UINT bytes = 0;
  GLenum internal = 0, format = 0, type = 0;
  bool forceOpaque = false;  // X formats: alpha reads as 1
  bool alphaOnly = false;    // A8
  bool depth = false;
};
// Returns false for formats the device does not offer.
bool DescribeFormat(D3DFORMAT format, FormatInfo* info);

// Common part of the device's resources: the owning device (kept alive while the resource
// lives) and the D3D bookkeeping.
class ResourceLink {
 public:
  explicit ResourceLink(Device* device);
  ~ResourceLink();
  ResourceLink(const ResourceLink&) = delete;
  ResourceLink& operator=(const ResourceLink&) = delete;
  Device* OwnerDevice() const { return device_; }
  bool GlAlive() const;  // false once the device's context is gone

 private:
  Device* device_;
};

// CPU copy of a buffer with a dirty range and the way the next upload may reach the GL object.
class BufferStore {
 public:
  BufferStore(Device* device, UINT size, GLenum target);
  ~BufferStore();
  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags);
  HRESULT Unlock();
  // Brings the GL buffer up to date and leaves it bound to its target.
  void Upload();
  GLuint Name() const { return name_; }
  UINT Size() const { return static_cast<UINT>(data_.size()); }
  const BYTE* Data() const { return data_.data(); }
  bool Locked() const { return lockCount_ > 0; }
  uint32_t Writes() const { return writes_; }  // counts locks that may have changed the data
  ResourceLink& Link() { return link_; }
  // Records a Lock or Unlock of `buffer` (this store's owner) while the device records.
  void Note(CallKind kind, IUnknown* buffer, HRESULT result, std::initializer_list<DWORD> args);

 private:
  HRESULT Refuse(Refusal why) {
    refusal_ = why;
    return D3DERR_INVALIDCALL;
  }
  ResourceLink link_;
  GLenum target_;
  uint32_t writes_ = 0;
  GLuint name_ = 0;
  std::vector<BYTE> data_;
  UINT dirtyBegin_ = 0, dirtyEnd_ = 0;
  bool needSync_ = false, discard_ = false;
  int lockCount_ = 0;
  Refusal refusal_ = Refusal::None;
};

class VertexBuffer final : public RefCounted<IDirect3DVertexBuffer8> {
 public:
  VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
  HRESULT GetDevice(IDirect3DDevice8** device) override;
  DWORD SetPriority(DWORD) override { return 0; }
  DWORD GetPriority() override { return 0; }
  void PreLoad() override {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
  BufferStore& Store() { return store_; }

 private:
  BufferStore store_;
  DWORD usage_, fvf_;
  D3DPOOL pool_;
};

class IndexBuffer final : public RefCounted<IDirect3DIndexBuffer8> {
 public:
  IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  HRESULT GetDevice(IDirect3DDevice8** device) override;
  DWORD SetPriority(DWORD) override { return 0; }
  DWORD GetPriority() override { return 0; }
  void PreLoad() override {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
  BufferStore& Store() { return store_; }
  UINT IndexSize() const { return format_ == D3DFMT_INDEX32 ? 4 : 2; }
  // Largest index in the buffer, rescanned only after writes.
  UINT MaxIndex();
  // Whether indices [start, start + count) all lie below limit.
  bool IndicesBelow(UINT start, UINT count, UINT limit) const;

 private:
  UINT IndexAt(UINT i) const;
  BufferStore store_;
  DWORD usage_;
  D3DFORMAT format_;
  D3DPOOL pool_;
  UINT maxIndex_ = 0;
  uint32_t scannedWrites_ = ~0u;
};

class Texture;

// A surface: a level of a texture, the back buffer, a depth-stencil buffer or a CPU image.
class Surface final : public RefCounted<IDirect3DSurface8> {
 public:
  enum class Kind { TextureLevel, Colour, DepthStencil, Image };
  // Where a colour or depth surface keeps its pixels: a renderbuffer; for a single-sampled
  // colour surface, a texture of GL's BGRA layout, the layout of a window's pixels, so that
  // copying it to the window needs no conversion; or the window's own framebuffer, until
  // CreateStorage gives the surface storage of its own (in the window's layout).
  enum class Storage { Plain, WindowLayout, Window };
  // Renderbuffer- or texture-backed (colour or depth) or CPU image surface.
  Surface(Device* device, Kind kind, UINT width, UINT height, D3DFORMAT format,
          D3DMULTISAMPLE_TYPE samples, DWORD usage, Storage storage = Storage::Plain);
  // Level of a texture; holds a reference to the texture.
  Surface(Texture* texture, UINT level);
  ~Surface() override;

  HRESULT GetDevice(IDirect3DDevice8** device) override;
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;

  Kind SurfaceKind() const { return kind_; }
  Texture* OwnerTexture() const { return texture_; }
  UINT Level() const { return level_; }
  GLuint Renderbuffer() const { return renderbuffer_; }
  GLuint ColourTexture() const { return colourTexture_; }  // 0 unless in the window's layout
  UINT Width() const { return width_; }
  UINT Height() const { return height_; }
  D3DFORMAT Format() const { return format_; }
  D3DMULTISAMPLE_TYPE Samples() const { return samples_; }
  bool Valid() const { return valid_; }
  // Gives a surface in the window's framebuffer storage of its own; true if it has some.
  bool CreateStorage();

 private:
  ResourceLink link_;
  Kind kind_;
  Texture* texture_ = nullptr;
  UINT level_ = 0;
  UINT width_ = 0, height_ = 0;
  D3DFORMAT format_ = D3DFMT_UNKNOWN;
  D3DMULTISAMPLE_TYPE samples_ = D3DMULTISAMPLE_NONE;
  DWORD usage_ = 0;
  Storage storage_ = Storage::Plain;
  GLuint renderbuffer_ = 0, colourTexture_ = 0;
  std::vector<BYTE> image_;
  bool valid_ = true;
};

// The GL texture behind one or more textures: textures with the same contents share one
// (Device::OfferContents). The GL name goes with the last sharer, unless the context went first.
class TextureStorage {
 public:
  TextureStorage(Device* device, GLuint name) : device_(device), name_(name) {}
  ~TextureStorage();
  TextureStorage(const TextureStorage&) = delete;
  TextureStorage& operator=(const TextureStorage&) = delete;
  GLuint Name() const { return name_; }
  // The device's key for these contents while they are offered for sharing, else null.
  const std::string* OfferedAs() const { return offeredAs_; }
  void SetOfferedAs(const std::string* key) { offeredAs_ = key; }

 private:
  Device* device_;  // kept alive by the sharers' links
  GLuint name_;
  const std::string* offeredAs_ = nullptr;
};

class Texture final : public RefCounted<IDirect3DTexture8> {
 public:
  Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
          D3DPOOL pool, const FormatInfo& info);
  ~Texture() override;

  HRESULT GetDevice(IDirect3DDevice8** device) override;
  DWORD SetPriority(DWORD) override { return 0; }
  DWORD GetPriority() override { return 0; }
  void PreLoad() override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD SetLOD(DWORD lod) override;
  DWORD GetLOD() override { return lod_; }
  DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;
  HRESULT AddDirtyRect(const RECT* rect) override;

  // Uploads dirty levels; leaves the texture bound to the active unit.
  void Upload();
  bool NeedsUpload() const { return anyDirty_; }
  GLuint Name() const { return storage_->Name(); }
  bool RenderTarget() const { return (usage_ & D3DUSAGE_RENDERTARGET) != 0; }
  UINT Width(UINT level = 0) const { return levels_[level].width; }
  UINT Height(UINT level = 0) const { return levels_[level].height; }
  D3DFORMAT Format() const { return format_; }
  void ForgetSurface(UINT level) { levels_[level].surface = nullptr; }
  ResourceLink& Link() { return link_; }
  // The resource the texture was loaded from, for the call record; empty if none.
  const std::string& ResourceName() const { return resourceName_; }
  void SetResourceName(std::string name) { resourceName_ = std::move(name); }
  // Sharing the GL texture with textures of the same contents (D3D8AdoptTextureContents,
  // D3D8OfferTextureContents). `key` names the contents; the texture's shape is added to it.
  bool AdoptContents(const std::string& key);
  void OfferContents(const std::string& key);

 private:
  struct Level {
    UINT width = 0, height = 0;
    std::vector<BYTE> texels;  // the CPU copy while locked or not yet sent; none for render targets
    bool dirty = false, sent = false;
    int locks = 0;
    Surface* surface = nullptr;  // weak: the surface removes itself
  };
  // A new GL texture of the texture's shape, bound to the active unit, its levels unfilled.
  GLuint NewGlTexture() const;
  // Before anything that may change texels: a shared GL texture is left to the other sharers
  // for a copy of the texture's own, and offered contents are withdrawn.
  void OwnContents();
  std::string ContentsKey(const std::string& key) const;
  bool AnyLocked() const;

  ResourceLink link_;
  DWORD usage_;
  D3DFORMAT format_;
  D3DPOOL pool_;
  FormatInfo info_;
  std::vector<Level> levels_;
  std::shared_ptr<TextureStorage> storage_;
  DWORD lod_ = 0;
  bool anyDirty_ = false;
  std::string resourceName_;
};

// Our own object behind an interface pointer, or null for foreign objects.
template <class T, class I>
T* Impl(I* p) {
  return p ? dynamic_cast<T*>(p) : nullptr;
}

}  // namespace d3d8
