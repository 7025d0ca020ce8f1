/*
 * Generates a torus or text mesh through D3DX and draws it with the inherited render settings and
 * material. Each Create function replaces the current mesh, and Draw without a mesh only sets and
 * resets states. Draw sets its states before the geometry and puts the shared ones back
 * afterwards.
 */
#include "shape_mesh.h"

#include <cstring>

#include "d3dx8_shapes.h"
#include "gdi_font.h"
#include "release_reference.h"

CShapeMesh::CShapeMesh(IDirect3DDevice8* device_) : RenderSettings(device_) {}

bool CShapeMesh::LoadTextures(const char* name0, const char* name1) {
  if (FAILED(CreateResourceTexture(device, name0, &texture0))) return false;
  return SUCCEEDED(CreateResourceTexture(device, name1, &texture1));
}

HRESULT CShapeMesh::CreateTorus(float innerRadius, float outerRadius, UINT sides, UINT rings) {
  // The old mesh goes first, because the creation call overwrites the pointer and its reference
  // would be lost.
  ReleaseReference(mesh);
  const HRESULT hr = D3DXCreateTorus(device, innerRadius, outerRadius, sides, rings, &mesh, nullptr);
  if (FAILED(hr)) return hr;
  return D3DXComputeNormals(mesh, nullptr);
}

HRESULT CShapeMesh::CreateText(INT height, const char* text) {
  HDC dc = CreateCompatibleDC(nullptr);
  ReleaseReference(mesh);
  LOGFONTA logFont{};
  logFont.lfHeight = height;
  logFont.lfStrikeOut = TRUE;
  std::strcpy(logFont.lfFaceName, "Arial");
  HFONT font = CreateFontIndirectA(&logFont);
  HGDIOBJ previous = SelectObject(dc, font);

  // The outlines come from the font selected into dc; 0.001 is the allowed deviation of curves and
  // 0.4 the extrusion depth.
  const HRESULT hr = D3DXCreateTextA(device, dc, text, 0.001f, 0.4f, &mesh, nullptr, nullptr);

  // A font must not be deleted while a device context has it selected, so the previous object goes
  // back first.
  SelectObject(dc, previous);
  DeleteObject(font);
  DeleteDC(dc);
  if (FAILED(hr)) return hr;
  return D3DXComputeNormals(mesh, nullptr);
}

void CShapeMesh::Draw(INT presetCode) {
  device->SetTexture(0, texture0);
  device->SetTexture(1, texture1);
  ApplyRasterStates();
  ApplyBlendState();
  const bool scrolling = ScrollsAboveZero();
  ApplyPresetAndScroll(presetCode, scrolling);
  device->SetMaterial(&material);
  if (mesh) mesh->DrawSubset(0);
  ResetStagesAndDefaults();
  if (scrolling) device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

void CShapeMesh::Release() {
  ReleaseReference(mesh);
  ReleaseTextures();
}
