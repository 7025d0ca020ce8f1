/*
 * Puts a DeviceState record into its starting condition. Each table is zeroed and then overwritten
 * entry by entry, so a state that isn't named here starts at 0, whatever the record held before.
 * Float-valued states share the DWORD tables with integers and are stored as bit patterns. Only
 * the record is written: no GL call is made and nothing is marked as changed.
 */
#include "d3d8_state.h"

#include <algorithm>
#include <cstring>

#include "d3d8_math.h"

namespace d3d8 {
namespace {

// Copies the bits rather than converting the value: 1.0f is stored as 0x3f800000, where a cast
// would store 1 and read back as a tiny fraction. memcpy also avoids breaking the aliasing rules.
DWORD FloatBits(float f) {
  DWORD d;
  std::memcpy(&d, &f, sizeof d);
  return d;
}

}  // namespace

void SetDefaults(DeviceState* state, bool autoDepth, bool softwareVertexProcessing,
                 UINT backBufferWidth, UINT backBufferHeight) {
  DWORD* rs = state->renderStates;
  std::fill(rs, rs + D3D8_RENDERSTATE_COUNT, 0u);
  rs[D3DRS_ZENABLE] = autoDepth ? D3DZB_TRUE : D3DZB_FALSE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = TRUE;
  rs[D3DRS_LASTPIXEL] = TRUE;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_FOGSTART] = FloatBits(0.0f);
  rs[D3DRS_FOGEND] = FloatBits(1.0f);
  rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
  rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILMASK] = 0xffffffffu;
  rs[D3DRS_STENCILWRITEMASK] = 0xffffffffu;
  rs[D3DRS_TEXTUREFACTOR] = 0xffffffffu;
  rs[D3DRS_CLIPPING] = TRUE;
  rs[D3DRS_LIGHTING] = TRUE;
  rs[D3DRS_COLORVERTEX] = TRUE;
  rs[D3DRS_LOCALVIEWER] = TRUE;
  rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
  rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
  rs[D3DRS_SOFTWAREVERTEXPROCESSING] = softwareVertexProcessing ? TRUE : FALSE;
  rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
  rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
  rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
  rs[D3DRS_POINTSCALE_B] = FloatBits(0.0f);
  rs[D3DRS_POINTSCALE_C] = FloatBits(0.0f);
  rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
  rs[D3DRS_MULTISAMPLEMASK] = 0xffffffffu;
  rs[D3DRS_PATCHSEGMENTS] = FloatBits(1.0f);
  rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
  // One bit per channel: red 1, green 2, blue 4, alpha 8.
  rs[D3DRS_COLORWRITEENABLE] = 0xf;
  rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  rs[D3DRS_POSITIONORDER] = 3;  // cubic
  rs[D3DRS_NORMALORDER] = 1;    // linear

  // Covers all stages of the record, beyond the kStages that are drawn with. Stage 0 multiplies
  // texture and current colour, which at that stage is the diffuse colour; the disabled operation
  // at stage 1 ends the chain.
  for (DWORD s = 0; s < D3D8_STAGE_COUNT; ++s) {
    DWORD* t = state->stageStates[s];
    std::fill(t, t + D3D8_STAGESTATE_COUNT, 0u);
    t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    // Stage 1 starts on coordinate set 1, and so on; zero upper bits mean coordinates pass through
    // ungenerated.
    t[D3DTSS_TEXCOORDINDEX] = s;
    t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
    t[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
    t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
    t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
    t[D3DTSS_MAXANISOTROPY] = 1;
    t[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
    t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
  }
  // Value-initialised matrices are all zero and would collapse every vertex, so identity must be
  // written explicitly.
  state->view = state->projection = Identity();
  for (auto& m : state->world) m = Identity();
  for (auto& m : state->texture) m = Identity();
  state->material = D3DMATERIAL8{};
  state->viewport = {0, 0, backBufferWidth, backBufferHeight, 0.0f, 1.0f};
}

}  // namespace d3d8
