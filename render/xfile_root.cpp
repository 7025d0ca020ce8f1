/*
 * Parses an X resource held in memory and turns its data objects into a tree of frames with
 * meshes. LoadFromResource walks the top-level objects and hands each to LoadDataObject, which
 * calls itself for the children of a frame and passes Mesh objects to AttachMesh. An error from a
 * nested object travels back up and ends the whole load, while the frames built so far stay linked
 * in the tree.
 */
#include "xfile_root.h"

#include <cstring>

#include "rm_templates.h"
#include "win_api.h"
#include "xfile_api.h"
#include "xfile_mesh.h"

namespace {

// The object's name, or "" when it has none.
void ReadName(IDirectXFileObject* object, char (&buffer)[512]) {
  // GetName reads the buffer size from this variable, 512 here, and writes the name's length back.
  // The array reference keeps sizeof from yielding a pointer's size.
  DWORD size = sizeof buffer;
  if (FAILED(object->GetName(buffer, &size))) buffer[0] = '\0';
}

}  // namespace

HRESULT CXFileRoot::LoadFromResource(IDirect3DDevice8* device, const char* resource, const char*) {
  IDirectXFile* file = nullptr;
  if (FAILED(DirectXFileCreate(&file))) return E_FAIL;
  if (FAILED(file->RegisterTemplates(const_cast<unsigned char*>(D3DRM_XTEMPLATES),
                                     D3DRM_XTEMPLATE_BYTES))) {
    file->Release();
    return E_FAIL;
  }
  HRSRC found = FindResourceA(nullptr, resource, RT_RCDATA);
  const DWORD size = found ? SizeofResource(nullptr, found) : 0;
  HGLOBAL loaded = size > 0 ? LoadResource(nullptr, found) : nullptr;
  // Locked resource memory belongs to the module and needs no release here.
  void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) {
    file->Release();
    return E_FAIL;
  }
  DXFILELOADMEMORY source{bytes, size};
  IDirectXFileEnumObject* objects = nullptr;
  HRESULT hr = file->CreateEnumObject(&source, DXFILELOAD_FROMMEMORY, &objects);
  if (FAILED(hr)) {
    file->Release();
    return hr;
  }
  IDirectXFileData* data = nullptr;
  // The enumerator reports its end as a failure code. With this object as parent, top-level frames
  // become its children and a top-level mesh becomes its own.
  while (SUCCEEDED(objects->GetNextDataObject(&data))) {
    hr = LoadDataObject(device, data, this);
    data->Release();
    if (FAILED(hr)) {
      objects->Release();
      file->Release();
      return E_FAIL;
    }
  }
  objects->Release();
  file->Release();
  return S_OK;
}

// Types other than mesh, matrix and frame are skipped with S_OK.
HRESULT CXFileRoot::LoadDataObject(IDirect3DDevice8* device, IDirectXFileData* data,
                                   CXFileFrame* parent) {
  const GUID* type = nullptr;
  HRESULT hr = data->GetType(&type);
  if (FAILED(hr)) return hr;
  if (*type == TID_D3DRMMesh) return AttachMesh(device, data, parent);
  if (*type == TID_D3DRMFrameTransformMatrix) {
    DWORD size = 0;
    void* matrix = nullptr;
    if (FAILED(hr = data->GetData(nullptr, &size, &matrix))) return hr;
    if (size < sizeof(D3DMATRIX)) return E_FAIL;  // a redeclared template with fewer floats
    // The pointer refers to memory of the data object, which the caller releases soon after, so
    // the matrix is copied.
    std::memcpy(&parent->matrix, matrix, sizeof(D3DMATRIX));
    return S_OK;
  }
  if (*type == TID_D3DRMFrame) {
    char frameName[512];
    ReadName(data, frameName);
    CXFileFrame* frame = new CXFileFrame(frameName);
    // Each new frame goes to the head of the list: siblings read as A, B, C end up linked as C, B,
    // A.
    frame->next = parent->child;
    parent->child = frame;
    IDirectXFileObject* child = nullptr;
    while (SUCCEEDED(data->GetNextObject(&child))) {
      IDirectXFileData* childData = nullptr;
      hr = child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&childData));
      if (SUCCEEDED(hr)) {
        hr = LoadDataObject(device, childData, frame);
        childData->Release();
      }
      child->Release();
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

HRESULT CXFileRoot::AttachMesh(IDirect3DDevice8* device, IDirectXFileData* data,
                               CXFileFrame* frame) {
  // A frame holds one mesh; a second Mesh object in the same frame fails the load.
  if (frame->mesh) return E_FAIL;
  char meshName[512];
  ReadName(data, meshName);
  frame->mesh = new CXFileMesh(meshName);
  frame->mesh->LoadFromData(device, data);
  return S_OK;
}
