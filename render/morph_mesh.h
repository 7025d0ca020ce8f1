// A mesh blended every frame between three key shapes of one topology: the rest shape "Object02"
// at weight 0, "Object01" at 1 and "Object03" at -1. Vertices pair up by index.
#pragma once

#include "d3d8_api.h"
#include "render_settings.h"

class CXFileMesh;
class CXFileRoot;

// Position, normal, one texture coordinate set: 32 bytes.
inline constexpr DWORD kMorphVertexFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// Holds one locked vertex buffer of a mesh; unlocks and releases it when it goes out of scope.
class CLockedVertexBuffer {
 public:
  CLockedVertexBuffer() = default;
  CLockedVertexBuffer(const CLockedVertexBuffer&) = delete;
  CLockedVertexBuffer& operator=(const CLockedVertexBuffer&) = delete;
  ~CLockedVertexBuffer();

  // Locks the whole buffer (flags 0); false leaves nothing held.
  bool Lock(IDirect3DVertexBuffer8* buffer);
  BYTE* data() const { return data_; }

 private:
  IDirect3DVertexBuffer8* buffer_ = nullptr;
  BYTE* data_ = nullptr;
};

class CMorphMesh : public RenderSettings, public MaterialSlot {
 public:
  explicit CMorphMesh(IDirect3DDevice8* device);
  CMorphMesh(const CMorphMesh&) = delete;
  CMorphMesh& operator=(const CMorphMesh&) = delete;
  virtual ~CMorphMesh();

  HRESULT Load(const char* targetName, const char* keyName);
  bool LoadTextures(const char* name0, const char* name1);
  // Rewrites the target's positions and normals for weight t; texture coordinates stay.
  HRESULT Morph(float t);
  void DrawTarget();
  HRESULT Draw(INT presetCode);

  CXFileRoot* keyRoot = nullptr;
  CXFileRoot* targetRoot = nullptr;
  CXFileMesh* target = nullptr;
  CXFileMesh* key01 = nullptr;
  CXFileMesh* key02 = nullptr;
  CXFileMesh* key03 = nullptr;
};
