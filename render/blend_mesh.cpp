/*
 * Loads an X mesh into a layout with one blend weight per vertex, derives the weights from x, and
 * draws it under two world matrices. Load writes the weights into the system-memory mesh before it
 * asks for the device mesh, whose buffers and counts it then keeps. AnimateBend sets the matrices
 * that the next Draw hands to the device, so a frame calls it first.
 */
#include "blend_mesh.h"

#include <cmath>

#include "d3dx8_mesh.h"
#include "release_reference.h"
#include "xfile_mesh.h"

namespace {

// Field order follows the order the vertex format prescribes, because Load casts the locked buffer
// to this type.
struct BlendVertex {
  float x, y, z;
  float weight;
  float nx, ny, nz;
  float u, v;
};
static_assert(sizeof(BlendVertex) == 36);

}  // namespace

// With one weight, w scales blend0 and 1 - w scales blend1. Profile 0 runs from 1.5 down to 0.5,
// profile 1 goes 1, 0, 1, and profile 2 goes 0, 1, 0 with its peak at u = 0.5.
float BlendWeight(INT profile, float u) {
  switch (profile) {
    case 0:
      return 1.5f - std::sin(u * 1.5707964f);
    case 1:
      return 1.0f - std::sin(u * 3.1415927f);
    case 2:
      return u <= 0.5f ? 2.0f * u : 1.0f - 2.0f * (u - 0.5f);
    default:
      return 1.0f;  // not a profile: callers keep the weights they have
  }
}

CBlendMesh::CBlendMesh(IDirect3DDevice8* device_) : RenderSettings(device_) {
  D3DXMatrixIdentity(&blend0);
  D3DXMatrixIdentity(&blend1);
}

HRESULT CBlendMesh::Load(const char* name, INT profile) {
  mesh = new CXFileMesh("CD3DFile_Mesh");
  mesh->LoadFromResource(device, name);
  const HRESULT result = mesh->ConvertFormat(device, kBlendVertexFvf);

  ID3DXMesh* master = mesh->sysMemMesh;
  BYTE* data = nullptr;
  // If the conversion left another layout, the cast below would write weights over other fields,
  // so the weights are skipped.
  if (master && master->GetFVF() == kBlendVertexFvf &&
      SUCCEEDED(master->LockVertexBuffer(0, &data))) {
    auto* vertices = reinterpret_cast<BlendVertex*>(data);
    const DWORD n = master->GetNumVertices();
    float xMin = 1.0e10f, xMax = -1.0e10f;
    for (DWORD i = 0; i < n; ++i) {
      if (vertices[i].x < xMin) xMin = vertices[i].x;
      if (vertices[i].x > xMax) xMax = vertices[i].x;
    }
    // With no vertices the start values give a negative range, which fails the test below just as
    // a flat mesh does.
    const float range = xMax - xMin;
    // A mesh without x extent keeps the weights the conversion left.
    if (profile >= 0 && profile <= 2 && range > 0.0f) {
      // With x from -2 to 6, a vertex at x = 0 has u = 0.25, which profile 2 turns into weight
      // 0.5.
      for (DWORD i = 0; i < n; ++i)
        vertices[i].weight = BlendWeight(profile, (vertices[i].x - xMin) / range);
    }
    master->UnlockVertexBuffer();
  }

  mesh->CreateDeviceMesh(device);
  if (ID3DXMesh* copy = mesh->deviceMesh) {
    // Both getters add a reference, which Release gives back.
    copy->GetVertexBuffer(&vertexBuffer);
    copy->GetIndexBuffer(&indexBuffer);
    vertexCount = copy->GetNumVertices();
    faceCount = copy->GetNumFaces();
  }
  return result;
}

bool CBlendMesh::LoadTextures(const char* name0, const char* name1) {
  if (FAILED(CreateResourceTexture(device, name0, &texture0))) return false;
  return SUCCEEDED(CreateResourceTexture(device, name1, &texture1));
}

void CBlendMesh::AnimateBend(float t, float a, float b, float c) {
  // Adding 2 keeps the first two components between 1 and 3, so the axis can't have zero length.
  // The angle swings within one radian either way.
  const D3DXVECTOR3 axis(std::sin(t * a) + 2.0f, std::sin(t * b) + 2.0f, std::sin(t * c));
  D3DXMatrixRotationAxis(&blend1, &axis, std::sin(3.0f * t));
  D3DXMatrixIdentity(&blend0);
}

void CBlendMesh::Draw(INT presetCode) {
  D3DMATRIX placement;
  // blend0 goes into the same slot as the ordinary world matrix, so the placement is saved here
  // and put back last.
  device->GetTransform(D3DTS_WORLD, &placement);
  device->SetVertexShader(kBlendVertexFvf);
  device->SetMaterial(&material);
  if (texture0) device->SetTexture(0, texture0);
  if (texture1) device->SetTexture(1, texture1);
  ApplyRasterStates();
  ApplyBlendState();
  ApplyPresetAndScroll(presetCode, ScrollsFromMinimum());
  device->SetTransform(D3DTS_WORLD, &blend0);
  device->SetTransform(D3DTS_WORLDMATRIX(1), &blend1);
  device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
  if (mesh) mesh->DrawFirstSubset(device);
  // Blending goes off between the stage reset and the default states.
  ResetTextureStages(device);
  device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
  RestoreDefaults();
  device->SetTransform(D3DTS_WORLD, &placement);
}

void CBlendMesh::Release() {
  if (mesh) mesh->ReleaseDeviceMesh();
  ReleaseReference(vertexBuffer);
  ReleaseReference(indexBuffer);
  if (mesh) {
    mesh->Release();
    delete mesh;
    mesh = nullptr;
  }
  if (ownsTextures) ReleaseTextures();
}
