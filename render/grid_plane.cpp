/*
 * Builds an indexed grid once, in the constructor, and draws it with one texture whose u
 * coordinate can scroll. Draw sets its own raster, blend and stage states, calls UpdateVertices to
 * move the texture, and undoes the texture transform afterwards. Scrolling therefore advances per
 * Draw call, not per second. The object stores no placement, so SetPlacement has to come before
 * the Draw it is meant for.
 */
#include "grid_plane.h"

#include "quad_vertex.h"
#include "release_reference.h"
#include "render_settings.h"

CGridPlane::CGridPlane(IDirect3DDevice8* device_, float sizeX_, float sizeZ_, UINT cells_,
                       INT texRepeat_, D3DCOLOR vertexColour_, const char* textureName_)
    : device(device_),
      textureName(textureName_),
      sizeX(sizeX_),
      sizeZ(sizeZ_),
      cells(cells_),
      texRepeat(texRepeat_),
      vertexColour(vertexColour_) {
  // The result is dropped here; a buffer that could not be created stays null, and Draw tests for
  // that.
  CreateBuffers();
}

HRESULT CGridPlane::CreateBuffers() {
  if (textureName) CreateResourceTexture(device, textureName, &texture);

  // 16-bit indices: at most 255 cells per side.
  if (cells < 1 || cells > 255) return E_FAIL;
  const UINT n = cells;
  // There is one more vertex than cells along a side: 2 cells give 9 vertices and 24 indices. At
  // 255 cells there are 65536 vertices, and the last index, 65535, is the largest a WORD can hold.
  vertexCount = (n + 1) * (n + 1);
  indexCount = 6 * n * n;

  if (FAILED(device->CreateVertexBuffer(vertexCount * sizeof(QuadVertex), D3DUSAGE_WRITEONLY,
                                        kQuadVertexFvf, D3DPOOL_MANAGED, &vertexBuffer)))
    return E_FAIL;
  BYTE* data = nullptr;
  if (FAILED(vertexBuffer->Lock(0, 0, &data, 0))) return S_OK;
  auto* vertex = reinterpret_cast<QuadVertex*>(data);
  const float cellsF = static_cast<float>(n);
  // Rows run along z and columns along x, so vertex (i, j) has index (n + 1) * i + j, which the
  // index loop relies on. Positions span minus half to plus half the size. Texture coordinates run
  // from 0 to texRepeat: with 8 cells and 4 repeats, column 2 gets u = 1.
  for (UINT i = 0; i <= n; ++i) {
    for (UINT j = 0; j <= n; ++j) {
      *vertex++ = QuadVertex{(static_cast<float>(j) / cellsF - 0.5f) * sizeX,
                             0.0f,
                             (static_cast<float>(i) / cellsF - 0.5f) * sizeZ,
                             vertexColour,
                             static_cast<float>(texRepeat * static_cast<INT>(j)) / cellsF,
                             static_cast<float>(texRepeat * static_cast<INT>(i)) / cellsF};
    }
  }
  vertexBuffer->Unlock();

  if (FAILED(device->CreateIndexBuffer(indexCount * sizeof(WORD), D3DUSAGE_WRITEONLY,
                                       D3DFMT_INDEX16, D3DPOOL_MANAGED, &indexBuffer)))
    return E_FAIL;
  if (FAILED(indexBuffer->Lock(0, 0, &data, 0))) return S_OK;
  auto* index = reinterpret_cast<WORD*>(data);
  for (UINT i = 0; i < n; ++i) {
    for (UINT j = 0; j < n; ++j) {
      // Two triangles, clockwise seen from +y.
      const WORD a = static_cast<WORD>((n + 1) * i + j);
      // The same column one row further along z. With n = 2 the first cell has a = 0 and below =
      // 3, giving triangles 1, 0, 3 and 1, 3, 4.
      const WORD below = static_cast<WORD>(a + n + 1);
      const WORD cell[6] = {static_cast<WORD>(a + 1), a, below,
                            static_cast<WORD>(a + 1), below, static_cast<WORD>(below + 1)};
      for (WORD k : cell) *index++ = k;
    }
  }
  indexBuffer->Unlock();
  return S_OK;
}

void CGridPlane::SetMaterial(float, float, float, float, float, float, float, float, float, float,
                             float, float, float, float, float, float, float power) {
  material = MakeMaterial(0.8f, 0.8f, 0.8f, 1.0f, 0.8f, 0.8f, 0.8f, 1.0f, 0, 0, 0, 0, 0, 0, 0, 0,
                          power);
}

void CGridPlane::SetPlacement(float x, float y, float z, float rx, float ry, float rz, float s) {
  SetPlacementTransform(device, x, y, z, rx, ry, rz, s);
}

HRESULT CGridPlane::UpdateVertices() {
  scrollOffset += scrollSpeed;
  const D3DMATRIX scroll = ScrollMatrix(scrollOffset);
  const HRESULT hr = device->SetTransform(D3DTS_TEXTURE0, &scroll);
  // Without this flag the stage would ignore the matrix just set.
  device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  return hr;
}

void CGridPlane::Draw() {
  device->SetMaterial(&material);
  device->SetTexture(0, texture);
  device->SetTexture(1, nullptr);
  ApplyRasterStates(device, cullMode, shadeMode, fillMode);
  ApplyBlendState(device, additive);
  device->SetRenderState(D3DRS_AMBIENT, 0xffcccccc);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  // Ends the texture cascade after stage 0, so stage settings from an earlier draw add nothing.
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  UpdateVertices();

  if (vertexBuffer && indexBuffer) {
    device->SetVertexShader(kQuadVertexFvf);
    device->SetStreamSource(0, vertexBuffer, sizeof(QuadVertex));
    device->SetIndices(indexBuffer, 0);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertexCount, 0, indexCount / 3);
  }

  RestoreDrawStates(device);
  // The scroll matrix stays loaded in the device, so the flag is cleared to keep it from shifting
  // the textures of later draws.
  device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  device->SetRenderState(D3DRS_AMBIENT, 0xffcccccc);
}

void CGridPlane::Release() {
  // A borrowed texture belongs to someone else; releasing it here would take away a reference this
  // grid does not hold.
  if (!textureBorrowed) ReleaseReference(texture);
  ReleaseReference(vertexBuffer);
  ReleaseReference(indexBuffer);
}
