// CPU-only resources for the stand-in device: surfaces and textures with their texels in memory,
// and vertex and index buffers as plain bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "d3d8_api.h"

namespace testing_device {

// Numbers the stand-in objects, for their identity in the call record.
inline unsigned NextObjectId() {
  // An inline function has one static for the whole program, so all object kinds draw from the
  // same sequence. It starts at 1. A texture takes its own id before its levels are made: if it
  // gets 3, its two levels get 4 and 5.
  static unsigned last = 0;
  return ++last;
}

// A reference-counted object that counts how many of its kind are alive.
template <typename Interface>
class Counted : public Interface {
 public:
  // One count per interface type, so surfaces and textures are counted apart. Texture levels count
  // as surfaces, as do the two a FakeDevice makes for itself; leak checks should compare with a
  // value taken beforehand.
  static inline int alive = 0;
  Counted() { ++alive; }
  const unsigned id = NextObjectId();
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    // The count is copied first because refs no longer exists after the delete.
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
  ULONG refs = 1;

 protected:
  // The destructor is virtual through the interface, so the delete in Release also runs the
  // derived class's cleanup.
  ~Counted() override { --alive; }
};

// A surface with four bytes per texel whatever its format. Rows are three texels longer than the
// width, so code that steps by width instead of Pitch lands on the wrong texel. For a 4 by 2
// surface, pitchTexels is 7, Pitch is 28 bytes and Texel(1, 1) reads memory[8]. The fill value
// makes texels nobody wrote easy to spot.
class FakeSurface : public Counted<IDirect3DSurface8> {
 public:
  FakeSurface(const char* n, UINT width, UINT height, D3DFORMAT format, DWORD usage)
      : name(n),
        pitchTexels(width + 3),
        memory(static_cast<std::size_t>(pitchTexels) * height, 0xdeadbeef) {
    desc.Format = format;
    desc.Type = D3DRTYPE_SURFACE;
    desc.Usage = usage;
    desc.Pool = D3DPOOL_DEFAULT;
    // Counts the visible texels only; the padding at the end of each row is left out.
    desc.Size = width * height * 4;
    desc.MultiSampleType = D3DMULTISAMPLE_NONE;
    desc.Width = width;
    desc.Height = height;
  }
  HRESULT GetDevice(IDirect3DDevice8**) override { return E_NOTIMPL; }
  HRESULT GetDesc(D3DSURFACE_DESC* out) override {
    *out = desc;
    return D3D_OK;
  }
  // The rectangle and flags are ignored: pBits is the surface's first texel. Open locks are
  // counted by FakeTexture, not here.
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT*, DWORD) override {
    locked->Pitch = static_cast<INT>(pitchTexels * 4);
    locked->pBits = memory.data();
    return D3D_OK;
  }
  HRESULT UnlockRect() override { return D3D_OK; }

  std::string name;
  D3DSURFACE_DESC desc{};
  // Must stay declared before memory, whose size is computed from it.
  UINT pitchTexels;  // row length in memory: a little more than the width
  std::vector<std::uint32_t> memory;
  std::uint32_t Texel(UINT x, UINT y) const { return memory[y * pitchTexels + x]; }
};

// A mip chain of surfaces named "level0", "level1", ...
class FakeTexture : public Counted<IDirect3DTexture8> {
 public:
  FakeTexture(UINT width, UINT height, UINT count, DWORD usage, D3DFORMAT format, D3DPOOL p)
      : pool(p) {
    for (UINT i = 0; i < count; ++i) {
      levels.push_back(new FakeSurface(("level" + std::to_string(i)).c_str(), width, height,
                                       format, usage));
      // Each side halves but stops at 1. An 8 by 2 texture with four levels gets 8x2, 4x1, 2x1 and
      // 1x1; a higher count adds more 1x1 levels.
      width = std::max(1u, width / 2);
      height = std::max(1u, height / 2);
    }
  }
  HRESULT GetDevice(IDirect3DDevice8**) override { return E_NOTIMPL; }
  DWORD SetPriority(DWORD) override { return 0; }
  DWORD GetPriority() override { return 0; }
  void PreLoad() override {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD SetLOD(DWORD) override { return 0; }
  DWORD GetLOD() override { return 0; }
  DWORD GetLevelCount() override { return static_cast<DWORD>(levels.size()); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
    if (level >= levels.size()) return D3DERR_INVALIDCALL;
    return levels[level]->GetDesc(desc);
  }
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override {
    if (level >= levels.size()) return D3DERR_INVALIDCALL;
    // The caller's own reference lets the level outlive the texture.
    levels[level]->AddRef();
    *surface = levels[level];
    return D3D_OK;
  }
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
    if (level >= levels.size()) return D3DERR_INVALIDCALL;
    // One count covers all levels, so a test sees 0 when locks and unlocks balance.
    ++openLocks;
    return levels[level]->LockRect(locked, rect, flags);
  }
  HRESULT UnlockRect(UINT level) override {
    if (level >= levels.size() || openLocks == 0) return D3DERR_INVALIDCALL;
    --openLocks;
    return D3D_OK;
  }
  HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }

  D3DPOOL pool;
  std::vector<FakeSurface*> levels;
  int openLocks = 0;

 protected:
  ~FakeTexture() override {
    // Gives up the texture's reference only; a level still held through GetSurfaceLevel stays
    // alive.
    for (FakeSurface* s : levels) s->Release();
  }
};

// A vertex or index buffer: its bytes in memory, one lock at a time.
template <class Interface, class Desc>
class MemoryBuffer final : public Interface {
 public:
  // The bytes start as zero, unlike the patterned texels of a FakeSurface.
  MemoryBuffer(UINT length, const Desc& desc) : bytes_(length), desc_(desc) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetDevice(IDirect3DDevice8**) override { return E_NOTIMPL; }
  DWORD SetPriority(DWORD) override { return 0; }
  DWORD GetPriority() override { return 0; }
  void PreLoad() override {}
  D3DRESOURCETYPE GetType() override { return desc_.Type; }
  HRESULT Lock(UINT offset, UINT, BYTE** data, DWORD) override {
    // A second lock is refused until Unlock. An offset equal to the size is accepted: in a 12-byte
    // buffer 12 passes and 13 fails. The requested length is not checked.
    if (locked_ || offset > bytes_.size()) return D3DERR_INVALIDCALL;
    locked_ = true;
    *data = bytes_.data() + offset;
    return S_OK;
  }
  HRESULT Unlock() override {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return S_OK;
  }
  HRESULT GetDesc(Desc* desc) override {
    *desc = desc_;
    return S_OK;
  }
  // Lets a test check that the code under test unlocked the buffer.
  bool locked() const { return locked_; }
  const unsigned id = NextObjectId();

 private:
  std::vector<BYTE> bytes_;
  Desc desc_;
  ULONG refs_ = 1;
  bool locked_ = false;
};

using VertexBuffer = MemoryBuffer<IDirect3DVertexBuffer8, D3DVERTEXBUFFER_DESC>;
using IndexBuffer = MemoryBuffer<IDirect3DIndexBuffer8, D3DINDEXBUFFER_DESC>;

}  // namespace testing_device
