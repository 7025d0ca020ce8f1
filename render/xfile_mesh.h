// One named X mesh with a system-memory master copy and a device copy.
#pragma once

#include "d3d8_api.h"
#include "d3dx8_mesh.h"

struct IDirectXFileData;

class CXFileMesh {
 public:
  explicit CXFileMesh(const char* name);
  virtual ~CXFileMesh();

  // Loads the master from the RCDATA resource or from one Mesh data object, optimised in place.
  HRESULT LoadFromResource(IDirect3DDevice8* device, const char* name);
  HRESULT LoadFromData(IDirect3DDevice8* device, IDirectXFileData* data);
  // Changes the vertex format of both copies and recomputes their normals.
  HRESULT ConvertFormat(IDirect3DDevice8* device, DWORD fvf);
  HRESULT CreateDeviceMesh(IDirect3DDevice8* device);
  HRESULT ReleaseDeviceMesh();
  HRESULT Release();
  // Attribute subset 0 of the device copy.
  HRESULT DrawFirstSubset(IDirect3DDevice8* device);

  char name[512];
  ID3DXMesh* sysMemMesh = nullptr;
  ID3DXMesh* deviceMesh = nullptr;
  DWORD materialCount = 0;
  D3DMATERIAL8* materials = nullptr;
  IDirect3DTexture8** textures = nullptr;

 private:
  // Steps after the loader: optimisation, materials and their textures.
  HRESULT FinishLoad(IDirect3DDevice8* device, ID3DXBuffer* adjacency, ID3DXBuffer* materialBuffer);
};
