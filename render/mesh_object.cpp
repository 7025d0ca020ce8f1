/*
 * Loads an X mesh from a program resource or a file, makes sure it has normals, and can build a
 * smoothed copy. Load reports no failure: a mesh that did not load stays null, and the later steps
 * test for that. Draw sets raster states, textures, blending, preset and material in turn, then
 * resets the stages.
 */
#include "mesh_object.h"

#include "d3dx8_shapes.h"
#include "release_reference.h"
#include "win_api.h"

CMeshObject::CMeshObject(IDirect3DDevice8* device_) : RenderSettings(device_) {}

HRESULT CMeshObject::Load(const char* name, UINT segments, bool fromResource) {
  if (fromResource) {
    D3DXLoadMeshFromXResource(GetModuleHandleA(nullptr), name, RT_RCDATA, D3DXMESH_SYSTEMMEM,
                              device, &adjacencyBuffer, &materialBuffer, &materialCount, &mesh);
  } else {
    D3DXLoadMeshFromX(name, D3DXMESH_SYSTEMMEM, device, &adjacencyBuffer, &materialBuffer,
                      &materialCount, &mesh);
  }

  // A vertex format can't change in place, so the mesh is cloned with room for normals. The
  // original is released only once the clone exists.
  if (mesh && !(mesh->GetFVF() & D3DFVF_NORMAL)) {
    ID3DXMesh* clone = nullptr;
    if (SUCCEEDED(mesh->CloneMeshFVF(mesh->GetOptions(), mesh->GetFVF() | D3DFVF_NORMAL, device,
                                     &clone))) {
      // Without adjacency, normals are smoothed only between triangles that share a vertex index.
      D3DXComputeNormals(clone, nullptr);
      mesh->Release();
      mesh = clone;
    }
  }

  nPatchSegments = segments;
  if (segments > 0) BuildSmoothMesh(segments);
  return S_OK;
}

HRESULT CMeshObject::BuildSmoothMesh(UINT segments) {
  if (!mesh) return E_FAIL;
  ID3DXMesh* smooth = nullptr;
  HRESULT hr;
  // Load may call this method, so nPatchHardware has to be set before Load. Hardware N-patches
  // need just a copy with the flag; otherwise D3DX subdivides the triangles here, using the
  // adjacency Load stored.
  if (nPatchHardware) {
    hr = mesh->CloneMeshFVF(mesh->GetOptions() | D3DXMESH_NPATCHES, mesh->GetFVF(), device,
                            &smooth);
  } else {
    ID3DXMesh* tessellated = nullptr;
    const auto* adjacency =
        adjacencyBuffer ? static_cast<const DWORD*>(adjacencyBuffer->GetBufferPointer()) : nullptr;
    hr = D3DXTessellateNPatches(mesh, adjacency, static_cast<float>(segments), FALSE,
                                &tessellated, nullptr);
    if (SUCCEEDED(hr)) {
      hr = tessellated->CloneMeshFVF(D3DXMESH_MANAGED, tessellated->GetFVF(), device, &smooth);
      tessellated->Release();
    }
  }
  if (FAILED(hr)) return hr;
  // The old copy goes only after the new one succeeded, so a failed rebuild keeps it and a
  // repeated one leaks nothing.
  if (smoothMesh) smoothMesh->Release();
  smoothMesh = smooth;
  return S_OK;
}

// A null name skips its slot and still counts as success.
bool CMeshObject::LoadTextures(const char* name0, const char* name1) {
  if (name0 && FAILED(CreateResourceTexture(device, name0, &texture0))) return false;
  if (name1 && FAILED(CreateResourceTexture(device, name1, &texture1))) return false;
  return true;
}

void CMeshObject::Draw(INT presetCode) {
  ApplyRasterStates();
  if (texture0) device->SetTexture(0, texture0);
  if (texture1) {
    device->SetTexture(1, texture1);
  } else {
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }
  ApplyBlendState();
  ApplyPresetAndScroll(presetCode, ScrollsAboveZero());
  device->SetMaterial(&material);
  // DrawSubset sets the vertex format, stream and indices itself, so Draw does not.
  if (mesh) mesh->DrawSubset(0);
  ResetStagesAndDefaults();
}

void CMeshObject::Release() {
  ReleaseReference(mesh);
  ReleaseReference(smoothMesh);
  ReleaseReference(materialBuffer);
  ReleaseReference(adjacencyBuffer);
  if (ownsTextures) ReleaseTextures();
}
