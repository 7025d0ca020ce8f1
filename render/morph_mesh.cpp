/*
 * Blends two key shapes into a target mesh and draws the result. Load reads two X trees, converts
 * the named meshes to one vertex layout, and then has the device meshes made. Morph reads the keys
 * from system memory and writes the target's device buffer, and Draw shows what the last Morph
 * left there. The mesh pointers come from the two trees, so they must not be used once the
 * destructor has released these.
 */
#include "morph_mesh.h"

#include <algorithm>
#include <initializer_list>
#include <cmath>

#include "d3dx8_mesh.h"
#include "xfile_root.h"
#include "xfile_mesh.h"

namespace {

// Locked buffers are cast to this type, and its size is also the stream stride, so it must match
// kMorphVertexFvf field by field.
struct MorphVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
static_assert(sizeof(MorphVertex) == 32);

// The vertex buffer of a mesh copy in the morph layout, or null.
IDirect3DVertexBuffer8* MorphBuffer(ID3DXMesh* mesh) {
  // A mesh in another layout would be misread through MorphVertex, so it yields null. A buffer
  // that is returned carries a reference the caller must give back.
  if (!mesh || mesh->GetFVF() != kMorphVertexFvf) return nullptr;
  IDirect3DVertexBuffer8* buffer = nullptr;
  mesh->GetVertexBuffer(&buffer);
  return buffer;
}

}  // namespace

CLockedVertexBuffer::~CLockedVertexBuffer() {
  if (!buffer_) return;
  buffer_->Unlock();
  buffer_->Release();
}

// Takes over the caller's reference: a failed lock releases it here, a successful one leaves that
// to the destructor.
bool CLockedVertexBuffer::Lock(IDirect3DVertexBuffer8* buffer) {
  if (!buffer) return false;
  if (FAILED(buffer->Lock(0, 0, &data_, 0))) {
    buffer->Release();
    return false;
  }
  buffer_ = buffer;
  return true;
}

CMorphMesh::CMorphMesh(IDirect3DDevice8* device_) : RenderSettings(device_) {}

CMorphMesh::~CMorphMesh() {
  // Either root is null if Load never ran. A tree is released while its root still exists, then
  // the root is deleted.
  for (CXFileRoot** root : {&keyRoot, &targetRoot}) {
    if (*root) (*root)->ReleaseTree();
  }
  delete keyRoot;
  delete targetRoot;
  keyRoot = targetRoot = nullptr;
  if (ownsTextures) ReleaseTextures();
}

HRESULT CMorphMesh::Load(const char* targetName, const char* keyName) {
  targetRoot = new CXFileRoot("CD3DFile_Root");
  targetRoot->LoadFromResource(device, targetName, nullptr);
  keyRoot = new CXFileRoot("CD3DFile_Root");
  keyRoot->LoadFromResource(device, keyName, nullptr);

  key01 = keyRoot->FindMeshByName("Object01");
  key02 = keyRoot->FindMeshByName("Object02");
  key03 = keyRoot->FindMeshByName("Object03");
  target = targetRoot->FindMeshByName("Object");

  // Conversion comes before the device meshes are made, so that the target's copy has the layout
  // Morph checks for. A name that was not found is skipped here, and Morph then does nothing.
  for (CXFileMesh* mesh : {key01, key02, key03, target}) {
    if (mesh) mesh->ConvertFormat(device, kMorphVertexFvf);
  }
  keyRoot->CreateDeviceMeshes(device);
  return targetRoot->CreateDeviceMeshes(device);
}

bool CMorphMesh::LoadTextures(const char* name0, const char* name1) {
  if (FAILED(CreateResourceTexture(device, name0, &texture0))) return false;
  return SUCCEEDED(CreateResourceTexture(device, name1, &texture1));
}

HRESULT CMorphMesh::Morph(float t) {
  if (!target || !key02 || !key01 || !key03) return S_OK;
  // The sign of t picks the key. At t = 0 it is key01 with weight 0, which gives the rest shape.
  CXFileMesh* chosen = t >= 0.0f ? key01 : key03;
  if (!target->deviceMesh || !key02->sysMemMesh || !chosen->sysMemMesh) return S_OK;

  CLockedVertexBuffer targetLock, restLock, keyLock;
  // Evaluation stops at the first failure, so no further buffer reference is taken, and the
  // destructors unlock what is already held.
  if (!targetLock.Lock(MorphBuffer(target->deviceMesh)) ||
      !restLock.Lock(MorphBuffer(key02->sysMemMesh)) ||
      !keyLock.Lock(MorphBuffer(chosen->sysMemMesh)))
    return S_OK;

  // A key with fewer vertices limits the blend to the vertices all three have.
  const DWORD n = std::min({target->deviceMesh->GetNumVertices(),
                            key02->sysMemMesh->GetNumVertices(),
                            chosen->sysMemMesh->GetNumVertices()});
  auto* out = reinterpret_cast<MorphVertex*>(targetLock.data());
  const auto* rest = reinterpret_cast<const MorphVertex*>(restLock.data());
  const auto* key = reinterpret_cast<const MorphVertex*>(keyLock.data());
  // For t = -0.25 the key is key03, a is 0.25 and b is 0.75, so a rest x of 4 and a key x of 8
  // give 5. Nothing clamps t: beyond 1 either way, b turns negative and the shape overshoots the
  // key.
  const float a = std::fabs(t);
  const float b = 1.0f - a;
  for (DWORD i = 0; i < n; ++i) {
    out[i].x = b * rest[i].x + a * key[i].x;
    out[i].y = b * rest[i].y + a * key[i].y;
    out[i].z = b * rest[i].z + a * key[i].z;
    out[i].nx = b * rest[i].nx + a * key[i].nx;
    out[i].ny = b * rest[i].ny + a * key[i].ny;
    out[i].nz = b * rest[i].nz + a * key[i].nz;
  }
  return S_OK;
}

// Sets the stream and indices but not the vertex format, which Draw must have set before. The
// whole mesh goes out in one call, whatever its attribute subsets.
void CMorphMesh::DrawTarget() {
  if (!targetRoot) return;
  CXFileMesh* found = targetRoot->FindMeshByName("Object");
  if (!found || !found->deviceMesh) return;
  ID3DXMesh* copy = found->deviceMesh;
  IDirect3DVertexBuffer8* vertices = nullptr;
  IDirect3DIndexBuffer8* indices = nullptr;
  copy->GetVertexBuffer(&vertices);
  copy->GetIndexBuffer(&indices);
  if (vertices && indices) {
    device->SetStreamSource(0, vertices, sizeof(MorphVertex));
    device->SetIndices(indices, 0);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, copy->GetNumVertices(), 0,
                                 copy->GetNumFaces());
  }
  // The getters added these references; each is given back even if the other buffer was missing
  // and nothing was drawn.
  if (vertices) vertices->Release();
  if (indices) indices->Release();
}

HRESULT CMorphMesh::Draw(INT presetCode) {
  device->SetVertexShader(kMorphVertexFvf);
  device->SetMaterial(&material);
  device->SetTexture(0, texture0);
  device->SetTexture(1, texture1);
  ApplyRasterStates();
  ApplyBlendState();
  // Kept in a variable because it steers both the preset and the clean-up after the draw.
  const bool scrolling = ScrollsFromMinimum();
  ApplyPresetAndScroll(presetCode, scrolling);
  DrawTarget();
  ResetStagesAndDefaults();
  if (scrolling) device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  return S_OK;
}
