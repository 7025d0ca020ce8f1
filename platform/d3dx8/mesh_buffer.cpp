/*
 * Supplies a zero-filled block of bytes behind the ID3DXBuffer interface; its size is fixed at
 * creation, and an empty block gives a null pointer with size 0.
 */
#include <new>
#include <vector>

#include "d3dx8_mesh.h"
#include "win_com.h"

namespace {

class Buffer final : public ComObject<ID3DXBuffer> {
 public:
  explicit Buffer(DWORD size) : bytes_(size) {}

  LPVOID GetBufferPointer() override { return bytes_.empty() ? nullptr : bytes_.data(); }
  DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

 private:
  std::vector<unsigned char> bytes_;
};

}  // namespace

HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = new (std::nothrow) Buffer(size);
  return *buffer ? S_OK : E_OUTOFMEMORY;
}
