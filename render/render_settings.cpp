/*
 * Translates render settings and preset codes into fixed-function device states.
 * SetTextureStagePreset splits a code into a family and an operation and passes it to one of the
 * StagePreset functions, which set up the texture stages. ApplyPresetAndScroll adds the optional
 * texture shift after the preset, and ResetStagesAndDefaults puts coordinates, raster modes and
 * blending back after the geometry. The states live on the device, so whatever a function does not
 * write keeps its value from earlier draws.
 */
#include "render_settings.h"

#include "d3dx8_math.h"
#include "d3dx8_texture.h"
#include "release_reference.h"

namespace {

// (nx, ny, nz) -> (0.5 nx + 0.5, 0.5 - 0.5 ny) for camera-space normals with two-component output.
const D3DXMATRIX kSphereMapMatrix(0.5f, 0.0f, 0.0f, 0.0f,   //
                                  0.0f, -0.5f, 0.0f, 0.0f,  //
                                  0.0f, 0.0f, 1.0f, 0.0f,   //
                                  0.5f, 0.5f, 0.0f, 1.0f);

// Stage-1 operation by a code's offset from its family's first code; +50 and +60 are not in
// enumeration order.
constexpr D3DTEXTUREOP kStage1Ops[] = {D3DTOP_MODULATE, D3DTOP_MODULATE2X, D3DTOP_MODULATE4X,
                                       D3DTOP_ADD,      D3DTOP_ADDSIGNED,  D3DTOP_ADDSMOOTH,
                                       D3DTOP_SUBTRACT};

void SetStage(IDirect3DDevice8* device, DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  device->SetTextureStageState(stage, type, value);
}

void EnableSphereMap(IDirect3DDevice8* device, DWORD stage) {
  // COUNT2 passes two components of the transformed normal to the sampler. The stage's texture
  // matrix must hold kSphereMapMatrix; a normal of (0, 0, -1) then lands at (0.5, 0.5), the middle
  // of the texture.
  SetStage(device, stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  SetStage(device, stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
}

// Steps 2 to 7 of the two-texture preset: texture 0 alone on stage 0, op with texture 1 on stage 1.
void TwoTextureStages(IDirect3DDevice8* device, D3DTEXTUREOP op) {
  SetStage(device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  SetStage(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  SetStage(device, 1, D3DTSS_COLOROP, op);
  SetStage(device, 1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  // CURRENT is the result of stage 0, so SUBTRACT computes texture 1 minus texture 0.
  SetStage(device, 1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  SetStage(device, 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

}  // namespace

void ApplyRasterStates(IDirect3DDevice8* device, INT cullMode, INT shadeMode, INT fillMode) {
  device->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(cullMode));
  device->SetRenderState(D3DRS_SHADEMODE, static_cast<DWORD>(shadeMode));
  device->SetRenderState(D3DRS_FILLMODE, static_cast<DWORD>(fillMode));
}

void ApplyBlendState(IDirect3DDevice8* device, bool additive) {
  if (additive) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  } else {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  }
}

void RestoreDrawStates(IDirect3DDevice8* device) {
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void RenderSettings::ReleaseTextures() {
  ReleaseReference(texture0);
  ReleaseReference(texture1);
}

void RenderSettings::ApplyPresetAndScroll(INT presetCode, bool scrolling) {
  // The step is per call, not per second: a speed of 0.01 shifts the texture by about 0.5 after 50
  // scrolling draws.
  if (scrolling) scrollOffset += scrollSpeed;
  SetTextureStagePreset(device, presetCode);
  if (scrolling) SetTextureScroll(device, scrollOffset, scrollStage);
}

void RenderSettings::ResetStagesAndDefaults() const {
  ResetTextureStages(device);
  RestoreDefaults();
}

void SetTextureStagePreset(IDirect3DDevice8* device, INT presetCode) {
  // Code 250 splits into family 200 and offset 50, which picks ADDSMOOTH with the sphere map on
  // stage 1.
  const INT family = presetCode / 100 * 100;
  const INT offset = presetCode - family;
  // Negative codes are refused because -50 would give family 0 and offset -50, and so a negative
  // table index.
  const bool familyCode = presetCode >= 0 && offset % 10 == 0;
  if (familyCode && presetCode == 20) return StagePresetTexture(device);
  if (familyCode && presetCode >= 30 && presetCode <= 90)
    return StagePresetTwoTextures(device, kStage1Ops[(presetCode - 30) / 10]);
  // The limit of 60 matches the last of the seven operations. Family 0 has no branch below, so
  // codes 0 and 10 end in StagePresetNone, as do 25, 170 and 400.
  if (familyCode && offset <= 60) {
    const D3DTEXTUREOP op = kStage1Ops[offset / 10];
    if (family == 100) return StagePresetSphereMap0(device, op);
    if (family == 200) return StagePresetSphereMap1(device, op);
    if (family == 300) return StagePresetSphereMapBoth(device, op);
  }
  StagePresetNone(device);
}

void StagePresetNone(IDirect3DDevice8* device) {
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
}

void StagePresetTexture(IDirect3DDevice8* device) {
  SetStage(device, 1, D3DTSS_TEXCOORDINDEX, 0);
  // Multiplies the texture by the diffuse colour, so lighting shows; the two-texture presets leave
  // that colour out.
  SetStage(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  SetStage(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  SetStage(device, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  SetStage(device, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  SetStage(device, 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

void StagePresetTwoTextures(IDirect3DDevice8* device, D3DTEXTUREOP op) {
  // Stage 1 reads coordinate set 1 by default; set 0 makes both textures share the mesh's first
  // set.
  SetStage(device, 1, D3DTSS_TEXCOORDINDEX, 0);
  TwoTextureStages(device, op);
}

void StagePresetSphereMap0(IDirect3DDevice8* device, D3DTEXTUREOP op) {
  SetStage(device, 1, D3DTSS_TEXCOORDINDEX, 0);
  device->SetTransform(D3DTS_TEXTURE0, &kSphereMapMatrix);
  EnableSphereMap(device, 0);
  TwoTextureStages(device, op);
}

void StagePresetSphereMap1(IDirect3DDevice8* device, D3DTEXTUREOP op) {
  SetStage(device, 1, D3DTSS_TEXCOORDINDEX, 0);
  device->SetTransform(D3DTS_TEXTURE1, &kSphereMapMatrix);
  // This has to follow the set-0 line, since it writes the same coordinate state of stage 1; in
  // the other order the sphere map would be lost.
  EnableSphereMap(device, 1);
  TwoTextureStages(device, op);
}

void StagePresetSphereMapBoth(IDirect3DDevice8* device, D3DTEXTUREOP op) {
  SetStage(device, 1, D3DTSS_TEXCOORDINDEX, 0);
  device->SetTransform(D3DTS_TEXTURE0, &kSphereMapMatrix);
  device->SetTransform(D3DTS_TEXTURE1, &kSphereMapMatrix);
  EnableSphereMap(device, 0);
  EnableSphereMap(device, 1);
  TwoTextureStages(device, op);
}

D3DMATRIX ScrollMatrix(float offset) {
  D3DXMATRIX scroll;
  D3DXMatrixIdentity(&scroll);
  // A two-component coordinate is taken as (u, v, 1), so row 3 does the shifting: u 0.5 with
  // offset 0.25 becomes 0.75.
  scroll._31 = offset;
  return scroll;
}

void SetTextureScroll(IDirect3DDevice8* device, float offset, INT stage) {
  const D3DMATRIX scroll = ScrollMatrix(offset);
  // The texture transforms are numbered consecutively, so the stage can be added to the first one;
  // it has to be 0 to 7.
  device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage), &scroll);
  SetStage(device, static_cast<DWORD>(stage), D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
}

void ResetTextureStages(IDirect3DDevice8* device) {
  SetStage(device, 0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  // The coordinate generation mode shares this state with the set number, so writing 0 also ends
  // sphere mapping.
  SetStage(device, 0, D3DTSS_TEXCOORDINDEX, 0);
  SetStage(device, 1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  SetStage(device, 1, D3DTSS_TEXCOORDINDEX, 0);
}

void SetPlacementTransform(IDirect3DDevice8* device, float x, float y, float z, float rx, float ry,
                           float rz, float s) {
  D3DXMATRIX world, step;
  D3DXMatrixRotationX(&world, rx);
  D3DXMatrixMultiply(&world, &world, D3DXMatrixRotationY(&step, ry));
  D3DXMatrixMultiply(&world, &world, D3DXMatrixRotationZ(&step, rz));
  D3DXMatrixMultiply(&world, &world, D3DXMatrixTranslation(&step, x, y, z));
  // Vectors multiply from the left, so the first factor acts first. Scaling comes last and
  // therefore scales the position too: x = 10 with s = 2 ends at 20.
  D3DXMatrixMultiply(&world, &world, D3DXMatrixScaling(&step, s, s, s));
  device->SetTransform(D3DTS_WORLD, &world);
}

D3DMATERIAL8 MakeMaterial(float dr, float dg, float db, float da, float ar, float ag, float ab,
                          float aa, float sr, float sg, float sb, float sa, float er, float eg,
                          float eb, float ea, float power) {
  return D3DMATERIAL8{{dr, dg, db, da}, {ar, ag, ab, aa}, {sr, sg, sb, sa}, {er, eg, eb, ea}, power};
}

HRESULT CreateResourceTexture(IDirect3DDevice8* device, const char* name,
                              IDirect3DTexture8** texture) {
  // A null module means the running program's own resources. Pixels that match the colour key
  // become transparent black. A default-pool texture must be released before a device reset.
  return D3DXCreateTextureFromResourceExA(device, nullptr, name, D3DX_DEFAULT, D3DX_DEFAULT,
                                          D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                          D3DX_DEFAULT, D3DX_DEFAULT, 0xff000000, nullptr,
                                          nullptr, texture);
}
