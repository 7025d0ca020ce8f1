// Everything the program does with untrusted .X bytes: the reader's walk and the mesh loader.
#pragma once

#include <string>

#include "../fake_device/fake_device.h"
#include "d3dx8_mesh.h"
#include "xfile_walk.h"

namespace xfile_test {

// Returns the reader's result; the mesh loader runs on whatever the reader accepts.
inline HRESULT Exercise(const void* bytes, std::size_t size) {
  std::string out;
  const HRESULT hr = DescribeFile(bytes, size, out);
  if (SUCCEEDED(hr)) {
    testing_device::FakeDevice device;
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD count = 0;
    if (SUCCEEDED(D3DXLoadMeshFromXInMemory(bytes, static_cast<DWORD>(size), D3DXMESH_SYSTEMMEM,
                                            &device, &adjacency, &materials, &count, &mesh))) {
      mesh->OptimizeInplace(0x07000000, static_cast<DWORD*>(adjacency->GetBufferPointer()),
                            nullptr, nullptr, nullptr);
      mesh->Release();
      adjacency->Release();
      if (materials) materials->Release();
    }
  }
  return hr;
}

}  // namespace xfile_test
