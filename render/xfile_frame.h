// A node of an X frame tree: a name, a matrix, at most one mesh, a first child and a next sibling.
#pragma once

#include "d3d8_api.h"
#include "d3dx8_math.h"

class CXFileMesh;

class CXFileFrame {
 public:
  explicit CXFileFrame(const char* name);
  // Deletes the child list and the following siblings (not the meshes: see ReleaseTree).
  virtual ~CXFileFrame();

  // Depth-first, pre-order, names compared without regard to case.
  CXFileMesh* FindMeshByName(const char* name);
  // Releases and deletes every mesh, and deletes every frame, below and after this one.
  HRESULT ReleaseTree();
  HRESULT CreateDeviceMeshes(IDirect3DDevice8* device);

  char name[512];
  D3DXMATRIX matrix;
  CXFileMesh* mesh = nullptr;
  CXFileFrame* next = nullptr;
  CXFileFrame* child = nullptr;  // newest first: children stand in reverse file order
};
