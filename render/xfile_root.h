// The root frame of one X resource: reads it through the DirectX-file-style reader and builds
// the frame tree below itself.
#pragma once

#include "xfile_frame.h"

struct IDirectXFileData;

class CXFileRoot : public CXFileFrame {
 public:
  using CXFileFrame::CXFileFrame;
  ~CXFileRoot() override = default;

  // fileName is not used.
  HRESULT LoadFromResource(IDirect3DDevice8* device, const char* name, const char* fileName);
  HRESULT LoadDataObject(IDirect3DDevice8* device, IDirectXFileData* data, CXFileFrame* parent);
  HRESULT AttachMesh(IDirect3DDevice8* device, IDirectXFileData* data, CXFileFrame* frame);
};
