/*
 * Loads one X mesh from a resource or from an already parsed data object and keeps two copies: a
 * master in system memory and a clone for drawing. Both loaders end in FinishLoad, which optimises
 * the master and builds the material and texture arrays. CreateDeviceMesh has to run after a load
 * before DrawFirstSubset can draw. The clone can be dropped and rebuilt from the master without
 * reading the X data again.
 */
#include "xfile_mesh.h"

#include <cstring>

#include "d3dx8_texture.h"
#include "media_file.h"
#include "win_api.h"

CXFileMesh::CXFileMesh(const char* meshName) {
  CopyText(name, meshName ? meshName : "", sizeof name);
}

CXFileMesh::~CXFileMesh() { Release(); }

HRESULT CXFileMesh::LoadFromResource(IDirect3DDevice8* device, const char* resource) {
  ID3DXBuffer* adjacency = nullptr;
  ID3DXBuffer* materialBuffer = nullptr;
  // A null module name selects the running executable. The loader merges the meshes of the file
  // into one and sets materialCount, which later sizes both arrays.
  HRESULT hr = D3DXLoadMeshFromXResource(GetModuleHandleA(nullptr), resource, RT_RCDATA,
                                         D3DXMESH_SYSTEMMEM, device, &adjacency, &materialBuffer,
                                         &materialCount, &sysMemMesh);
  if (FAILED(hr)) return hr;
  return FinishLoad(device, adjacency, materialBuffer);
}

HRESULT CXFileMesh::LoadFromData(IDirect3DDevice8* device, IDirectXFileData* data) {
  ID3DXBuffer* adjacency = nullptr;
  ID3DXBuffer* materialBuffer = nullptr;
  HRESULT hr = D3DXLoadMeshFromXof(data, D3DXMESH_SYSTEMMEM, device, &adjacency, &materialBuffer,
                                   &materialCount, &sysMemMesh);
  if (FAILED(hr)) return hr;
  return FinishLoad(device, adjacency, materialBuffer);
}

// Takes over both buffers and releases them on success and on failure. After a failed optimisation
// the master stays in sysMemMesh until Release.
HRESULT CXFileMesh::FinishLoad(IDirect3DDevice8* device, ID3DXBuffer* adjacency,
                               ID3DXBuffer* materialBuffer) {
  // The attribute sort gathers the faces of each material into one run, so a subset can be drawn
  // as a single range.
  HRESULT hr = sysMemMesh->OptimizeInplace(
      D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
      adjacency ? static_cast<const DWORD*>(adjacency->GetBufferPointer()) : nullptr, nullptr,
      nullptr, nullptr);
  if (FAILED(hr)) {
    if (adjacency) adjacency->Release();
    if (materialBuffer) materialBuffer->Release();
    return hr;
  }
  if (materialBuffer && materialCount > 0) {
    const auto* xMaterials = static_cast<const D3DXMATERIAL*>(materialBuffer->GetBufferPointer());
    materials = new D3DMATERIAL8[materialCount];
    textures = new IDirect3DTexture8*[materialCount];
    for (DWORD i = 0; i < materialCount; ++i) {
      materials[i] = xMaterials[i].MatD3D;
      // X materials carry no ambient colour, so the diffuse colour stands in; otherwise the mesh
      // would not react to ambient light.
      materials[i].Ambient = materials[i].Diffuse;
      textures[i] = nullptr;
      if (xMaterials[i].pTextureFilename) {
        // Bounded copies: a texture name from the file may be longer than the buffers.
        char textureName[kMediaPathLength];
        char path[kMediaPathLength] = "";
        CopyText(textureName, xMaterials[i].pTextureFilename, sizeof textureName);
        LocateMediaFile(path, textureName);
        if (FAILED(D3DXCreateTextureFromFileA(device, path, &textures[i]))) textures[i] = nullptr;
      }
    }
  }
  if (adjacency) adjacency->Release();
  if (materialBuffer) materialBuffer->Release();
  return S_OK;
}

HRESULT CXFileMesh::ConvertFormat(IDirect3DDevice8* device, DWORD fvf) {
  ID3DXMesh* master = nullptr;
  ID3DXMesh* copy = nullptr;
  if (sysMemMesh && FAILED(sysMemMesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, fvf, device, &master)))
    return E_FAIL;
  // Both clones are made before either old mesh is released, so a failure here leaves the object
  // with its former meshes.
  if (deviceMesh && FAILED(deviceMesh->CloneMeshFVF(0, fvf, device, &copy))) {
    if (master) master->Release();
    return E_FAIL;
  }
  if (sysMemMesh) sysMemMesh->Release();
  if (deviceMesh) deviceMesh->Release();
  sysMemMesh = master;
  deviceMesh = copy;
  // With no adjacency given, vertices stored twice at one position get separate normals and the
  // edge between them stays hard.
  if (sysMemMesh) D3DXComputeNormals(sysMemMesh, nullptr);
  if (deviceMesh) D3DXComputeNormals(deviceMesh, nullptr);
  return S_OK;
}

HRESULT CXFileMesh::CreateDeviceMesh(IDirect3DDevice8* device) {
  if (!sysMemMesh) return E_FAIL;
  ReleaseDeviceMesh();
  // Option 0 places the clone in the default pool, which must be emptied before a device reset.
  // The master is in system memory and survives one.
  if (FAILED(sysMemMesh->CloneMeshFVF(0, sysMemMesh->GetFVF(), device, &deviceMesh))) {
    deviceMesh = nullptr;
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CXFileMesh::ReleaseDeviceMesh() {
  if (deviceMesh) deviceMesh->Release();
  deviceMesh = nullptr;
  return S_OK;
}

HRESULT CXFileMesh::Release() {
  ReleaseDeviceMesh();
  if (textures) {
    // A non-null array has exactly materialCount entries, null where no texture was loaded, so the
    // count may be cleared only after this loop.
    for (DWORD i = 0; i < materialCount; ++i)
      if (textures[i]) textures[i]->Release();
  }
  delete[] textures;
  delete[] materials;
  textures = nullptr;
  materials = nullptr;
  if (sysMemMesh) sysMemMesh->Release();
  sysMemMesh = nullptr;
  materialCount = 0;
  return S_OK;
}

// Applies neither materials nor textures, so the caller sets them beforehand.
HRESULT CXFileMesh::DrawFirstSubset(IDirect3DDevice8*) {
  if (!deviceMesh) return E_FAIL;
  deviceMesh->DrawSubset(0);
  return S_OK;
}
