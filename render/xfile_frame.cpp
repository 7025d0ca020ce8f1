/*
 * Walks a tree of frames recursively through child and sibling links, taking a frame's own mesh
 * first, then its children, then its following siblings. A call on the first root therefore
 * reaches the whole tree.
 */
#include "xfile_frame.h"

#include "media_file.h"
#include "win_api.h"
#include "xfile_mesh.h"

CXFileFrame::CXFileFrame(const char* frameName) {
  CopyText(name, frameName ? frameName : "", sizeof name);
  D3DXMatrixIdentity(&matrix);
}

CXFileFrame::~CXFileFrame() {
  delete child;
  delete next;
}

CXFileMesh* CXFileFrame::FindMeshByName(const char* meshName) {
  if (mesh && lstrcmpiA(mesh->name, meshName) == 0) return mesh;
  if (child)
    if (CXFileMesh* found = child->FindMeshByName(meshName)) return found;
  if (next)
    if (CXFileMesh* found = next->FindMeshByName(meshName)) return found;
  return nullptr;
}

HRESULT CXFileFrame::ReleaseTree() {
  if (mesh) mesh->Release();
  // The recursion empties each branch and clears its links before the deletes below, so the
  // destructors find no frame to delete twice. This frame itself is left to its owner.
  if (child) child->ReleaseTree();
  if (next) next->ReleaseTree();
  delete mesh;
  delete next;
  delete child;
  mesh = nullptr;
  next = nullptr;
  child = nullptr;
  return S_OK;
}

HRESULT CXFileFrame::CreateDeviceMeshes(IDirect3DDevice8* device) {
  if (mesh) mesh->CreateDeviceMesh(device);
  if (child) child->CreateDeviceMeshes(device);
  if (next) next->CreateDeviceMeshes(device);
  return S_OK;
}
