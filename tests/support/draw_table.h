// A frame's draws as a table: per draw the object, its world matrix, the stage states of its
// preset (or of the grid, particle or quad draw), the resources bound as textures, the material,
// cull, fill and shade modes and blending. One row per draw; ExpectDraws compares the draws of a
// typed call record with the rows, so a new check is a new row.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

#include "d3d8_api.h"
#include "d3d8_record.h"
#include "d3dx8_math.h"

// ---- Materials --------------------------------------------------------------------------------

// Diffuse and ambient (r, g, b, a), no specular or emissive, power 1: every scene material.
inline D3DMATERIAL8 Matte(float r, float g, float b, float a) {
  D3DMATERIAL8 m{};
  m.Diffuse = {r, g, b, a};
  m.Ambient = {r, g, b, a};
  m.Power = 1.0f;
  return m;
}
// What a grid keeps of any material: grey 0.8, opaque, with the power passed (1 in every scene).
inline D3DMATERIAL8 GridGrey() { return Matte(0.8f, 0.8f, 0.8f, 1.0f); }

// ---- Rows ---------------------------------------------------------------------------------------

// Draw kinds that take no preset code.
inline constexpr int kGridDraw = -1;      // CGridPlane::Draw
inline constexpr int kParticleDraw = -2;  // CParticleSystem::Draw

struct DrawRow {
  std::string object = {};     // label of the drawn object, found by the vertex buffer it draws
  D3DXMATRIX world = {};       // D3DTS_WORLD at the draw
  int preset = 20;             // texture-stage preset code, or kGridDraw / kParticleDraw
  std::string texture0 = {};   // resource bound on stage 0 ("none", "render target"); "" unchecked
  std::string texture1 = {};   // the same for stage 1
  std::optional<D3DMATERIAL8> material = {};  // the material in force; unchecked when empty
  int cull = D3DCULL_CCW;
  int fill = D3DFILL_SOLID;
  int shade = D3DSHADE_GOURAUD;
  bool additive = false;       // blending with source alpha and destination one; else off
  int scrollStage = -1;        // stage whose texture matrix scrolls, -1 when the object does not
  std::optional<float> scroll = {};  // the scroll offset at this draw (grids: stage 0)
  std::optional<D3DXMATRIX> world1 = {};  // D3DTS_WORLD1 of a bending draw, blending one weight
};

// ---- The states a row implies ---------------------------------------------------------------------

struct StateValue {
  const char* name;
  int stage;    // -1 for a render state
  DWORD index;  // the render state or the stage state
  DWORD value;
};

// Stage-1 operation of a preset code by its offset within the family.
inline DWORD PresetOperation(int code) {
  static const DWORD byOffset[] = {D3DTOP_MODULATE, D3DTOP_MODULATE2X, D3DTOP_MODULATE4X,
                                   D3DTOP_ADD,      D3DTOP_ADDSIGNED,  D3DTOP_ADDSMOOTH,
                                   D3DTOP_SUBTRACT};
  const int base = code < 100 ? 30 : code / 100 * 100;
  return byOffset[(code - base) / 10];
}

inline bool TwoTextureFamily(int code) {
  return code >= 30 && code <= 360 && code % 10 == 0 && code % 100 <= 60 &&
         (code >= 100 || code <= 90);
}
// The stages a preset code sphere-maps.
inline bool SphereMaps(int code, int stage) {
  if (!TwoTextureFamily(code)) return false;
  return stage == 0 ? (code >= 300 || (code >= 100 && code < 200)) : code >= 200;
}

// The render and stage states that must hold at a row's draw.
inline std::vector<StateValue> ExpectedStates(const DrawRow& row) {
  std::vector<StateValue> out;
#define LR_STAGE(s, type, value) out.push_back({#type, s, type, static_cast<DWORD>(value)})
#define LR_RENDER(state, value) out.push_back({#state, -1, state, static_cast<DWORD>(value)})
  auto modulateTextureDiffuse = [&] {
    LR_STAGE(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    LR_STAGE(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    LR_STAGE(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    LR_STAGE(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    LR_STAGE(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  };
  const int code = row.preset;
  if (code == kGridDraw) {
    modulateTextureDiffuse();
    LR_STAGE(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    LR_RENDER(D3DRS_AMBIENT, 0xffcccccc);
  } else if (code == kParticleDraw) {
    modulateTextureDiffuse();
    LR_RENDER(D3DRS_LIGHTING, FALSE);
    LR_RENDER(D3DRS_ZWRITEENABLE, FALSE);
    LR_RENDER(D3DRS_POINTSPRITEENABLE, TRUE);
    LR_RENDER(D3DRS_POINTSCALEENABLE, TRUE);
  } else if (code == 20) {
    modulateTextureDiffuse();
    for (int s = 0; s < 2; ++s) {
      LR_STAGE(s, D3DTSS_TEXCOORDINDEX, 0);
      if (s != row.scrollStage) LR_STAGE(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
  } else if (TwoTextureFamily(code)) {
    LR_STAGE(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    LR_STAGE(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    LR_STAGE(1, D3DTSS_COLOROP, PresetOperation(code));
    LR_STAGE(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    LR_STAGE(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    LR_STAGE(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    for (int s = 0; s < 2; ++s) {
      const bool sphere = SphereMaps(code, s);
      LR_STAGE(s, D3DTSS_TEXCOORDINDEX, sphere ? D3DTSS_TCI_CAMERASPACENORMAL : 0);
      if (s != row.scrollStage)
        LR_STAGE(s, D3DTSS_TEXTURETRANSFORMFLAGS, sphere ? D3DTTFF_COUNT2 : D3DTTFF_DISABLE);
    }
  }
  if (row.scrollStage >= 0) LR_STAGE(row.scrollStage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  if (code != kParticleDraw) {
    LR_RENDER(D3DRS_CULLMODE, row.cull);
    LR_RENDER(D3DRS_FILLMODE, row.fill);
    LR_RENDER(D3DRS_SHADEMODE, row.shade);
  }
  if (row.additive || code == kParticleDraw) {
    LR_RENDER(D3DRS_ALPHABLENDENABLE, TRUE);
    LR_RENDER(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    LR_RENDER(D3DRS_DESTBLEND, D3DBLEND_ONE);
  } else {
    LR_RENDER(D3DRS_ALPHABLENDENABLE, FALSE);
  }
  LR_RENDER(D3DRS_VERTEXBLEND, row.world1 ? D3DVBF_1WEIGHTS : D3DVBF_DISABLE);
#undef LR_STAGE
#undef LR_RENDER
  return out;
}

// ---- Matrices ---------------------------------------------------------------------------------------

inline D3DXMATRIX Identity() {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  return m;
}

// The sphere-map matrix: u = 0.5 nx + 0.5, v = 0.5 - 0.5 ny.
inline D3DXMATRIX SphereMap() {
  D3DXMATRIX m = Identity();
  m._11 = 0.5f;
  m._22 = -0.5f;
  m._41 = 0.5f;
  m._42 = 0.5f;
  return m;
}

// The world matrix of SetPlacement: RotationX RotationY RotationZ Translation Scaling.
inline D3DXMATRIX Placement(float x, float y, float z, float rx, float ry, float rz, float s) {
  D3DXMATRIX a, b, t, sc, out;
  D3DXMatrixRotationX(&a, rx);
  D3DXMatrixRotationY(&b, ry);
  D3DXMatrixMultiply(&out, &a, &b);
  D3DXMatrixRotationZ(&a, rz);
  D3DXMatrixMultiply(&out, &out, &a);
  D3DXMatrixTranslation(&t, x, y, z);
  D3DXMatrixMultiply(&out, &out, &t);
  D3DXMatrixScaling(&sc, s, s, s);
  D3DXMatrixMultiply(&out, &out, &sc);
  return out;
}

// The second blend matrix of a bending mesh at time t with rates a, b, c: a turn by sin(3t) about
// (sin(ta) + 2, sin(tb) + 2, sin(tc)).
inline D3DXMATRIX Bend(float t, float a, float b, float c) {
  const D3DXVECTOR3 axis(std::sin(t * a) + 2.0f, std::sin(t * b) + 2.0f, std::sin(t * c));
  D3DXMATRIX m;
  D3DXMatrixRotationAxis(&m, &axis, std::sin(3.0f * t));
  return m;
}

// ---- The draws of a record --------------------------------------------------------------------------

// One draw of a recorded frame: the call and everything in force at it.
struct FrameDraw {
  d3d8::CallKind kind;
  std::shared_ptr<const d3d8::DrawSnapshot> at;
  int frame;  // Present calls before it
  bool screenSpace() const { return at->state.projection._44 == 1.0f; }  // orthographic
};

inline std::vector<FrameDraw> FrameDraws(const d3d8::CallRecord& record) {
  std::vector<FrameDraw> draws;
  int frame = 0;
  for (const d3d8::Call& call : record.calls) {
    if (call.kind == d3d8::CallKind::Present) ++frame;
    if (call.draw) draws.push_back({call.kind, call.draw, frame});
  }
  return draws;
}

// Names the objects of a table: vertex buffers by label, textures by the resource they were
// loaded from or by a label given to them (a render target).
struct DrawLabels {
  std::map<std::string, std::string> streams;   // ObjectId name -> label
  std::map<std::string, std::string> textures;  // ObjectId name -> label, before the resource
  std::string Stream(const d3d8::ObjectId& id) const {
    const auto it = streams.find(id.Name());
    return it == streams.end() ? "? " + id.Name() : it->second;
  }
  std::string Texture(const d3d8::ObjectId& id) const {
    if (!id) return "none";
    const auto it = textures.find(id.Name());
    if (it != textures.end()) return it->second;
    return id.resource.empty() ? id.Name() : id.resource;
  }
};

// ---- The comparison ---------------------------------------------------------------------------------

inline void ExpectMatrix(const D3DMATRIX& actual, const D3DMATRIX& expected, const char* what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const float e = expected.m[r][c];
      EXPECT_NEAR(actual.m[r][c], e, 1e-4f + 1e-5f * std::fabs(e))
          << what << " element " << r + 1 << c + 1;
    }
}

inline bool SameName(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

inline void ExpectMaterial(const D3DMATERIAL8& actual, const D3DMATERIAL8& expected) {
  const float* a = &actual.Diffuse.r;
  const float* e = &expected.Diffuse.r;
  for (int i = 0; i < 17; ++i) EXPECT_FLOAT_EQ(a[i], e[i]) << "material float " << i + 1;
}

// Compares the draws of a frame, in order, with the rows of a table.
inline void ExpectDraws(const std::vector<FrameDraw>& draws, const std::vector<DrawRow>& rows,
                        const DrawLabels& labels) {
  std::vector<std::string> seen, wanted;
  for (const FrameDraw& draw : draws) seen.push_back(labels.Stream(draw.at->stream));
  for (const DrawRow& row : rows) wanted.push_back(row.object);
  if (seen != wanted) {
    std::string a, b;
    for (const auto& s : seen) a += s + ", ";
    for (const auto& s : wanted) b += s + ", ";
    ADD_FAILURE() << "draw order\n  drawn: " << a << "\n  table: " << b;
    return;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const DrawRow& row = rows[i];
    const d3d8::DrawSnapshot& at = *draws[i].at;
    const d3d8::DeviceState& s = at.state;
    SCOPED_TRACE(testing::Message() << "row " << i + 1 << " (" << row.object << ")");
    ExpectMatrix(s.world[0], row.world, "world");
    if (row.world1) ExpectMatrix(s.world[1], *row.world1, "world 1");
    for (const StateValue& v : ExpectedStates(row)) {
      const DWORD got = v.stage < 0 ? s.renderStates[v.index] : s.stageStates[v.stage][v.index];
      EXPECT_EQ(got, v.value) << v.name << (v.stage < 0 ? "" : " of stage ")
                              << (v.stage < 0 ? "" : std::to_string(v.stage));
    }
    for (int stage = 0; stage < 2; ++stage) {
      if (stage == row.scrollStage || (row.preset == kGridDraw && stage == 0)) {
        D3DXMATRIX scroll = Identity();
        scroll._31 = row.scroll.value_or(s.texture[stage]._31);
        ExpectMatrix(s.texture[stage], scroll, stage ? "scroll matrix 1" : "scroll matrix 0");
      } else if (SphereMaps(row.preset, stage)) {
        ExpectMatrix(s.texture[stage], SphereMap(), stage ? "texture 1 matrix" : "texture 0 matrix");
      }
    }
    const std::string* names[2] = {&row.texture0, &row.texture1};
    for (int stage = 0; stage < 2; ++stage)
      if (!names[stage]->empty()) {
        EXPECT_TRUE(SameName(labels.Texture(at.textures[stage]), *names[stage]))
            << "texture " << stage << ": " << labels.Texture(at.textures[stage]) << ", not "
            << *names[stage];
      }
    if (row.material) ExpectMaterial(s.material, *row.material);
  }
}

// Every draw ran under linear black vertex fog from `start` to 500, or without fog for 0.
inline void ExpectFog(const std::vector<FrameDraw>& draws, int start) {
  for (const FrameDraw& draw : draws) {
    const DWORD* r = draw.at->state.renderStates;
    EXPECT_EQ(r[D3DRS_FOGENABLE], start > 0 ? 1u : 0u) << "fog enable";
    if (start <= 0) continue;
    float from, to;
    std::memcpy(&from, &r[D3DRS_FOGSTART], sizeof from);
    std::memcpy(&to, &r[D3DRS_FOGEND], sizeof to);
    EXPECT_EQ(from, static_cast<float>(start)) << "fog start";
    EXPECT_EQ(to, 500.0f) << "fog end";
    EXPECT_EQ(r[D3DRS_FOGVERTEXMODE], static_cast<DWORD>(D3DFOG_LINEAR));
    EXPECT_EQ(r[D3DRS_FOGTABLEMODE], static_cast<DWORD>(D3DFOG_NONE));
    EXPECT_EQ(r[D3DRS_FOGCOLOR], 0xff000000u);
  }
}

// ---- The 2-D overlay ---------------------------------------------------------------------------------

// One screen quad of the overlay pass: its size, the pixel its top-left corner is put at, and the
// resource it shows ("none", "render target").
struct QuadRow {
  std::string object = {};
  int width = 0, height = 0;
  int x = 0, y = 0;
  std::string texture = "none";
};

// Compares the overlay draws of a frame on a screenWidth x screenHeight screen with the rows:
// each quad's world matrix is the translation of SetPosition (halves in integers), drawn blended
// by its alpha with stage 1 off, no depth test and no lighting.
inline void ExpectOverlay(const std::vector<FrameDraw>& draws, const std::vector<QuadRow>& rows,
                          const DrawLabels& labels, int screenWidth = 640,
                          int screenHeight = 480) {
  std::vector<std::string> seen, wanted;
  for (const FrameDraw& draw : draws) seen.push_back(labels.Stream(draw.at->stream));
  for (const QuadRow& row : rows) wanted.push_back(row.object);
  if (seen != wanted) {
    std::string a, b;
    for (const auto& s : seen) a += s + ", ";
    for (const auto& s : wanted) b += s + ", ";
    ADD_FAILURE() << "overlay order\n  drawn: " << a << "\n  table: " << b;
    return;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const QuadRow& row = rows[i];
    const d3d8::DrawSnapshot& at = *draws[i].at;
    const d3d8::DeviceState& s = at.state;
    SCOPED_TRACE(testing::Message() << "quad " << i + 1 << " (" << row.object << ")");
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, static_cast<float>(row.x + row.width / 2 - screenWidth / 2),
                          static_cast<float>(-(row.y + row.height / 2 - screenHeight / 2)), 0);
    ExpectMatrix(s.world[0], world, "world");
    ExpectMatrix(s.view, Identity(), "view");
    D3DXMATRIX ortho;
    D3DXMatrixOrthoLH(&ortho, static_cast<float>(screenWidth), static_cast<float>(screenHeight),
                      0.0f, 1.0f);
    ExpectMatrix(s.projection, ortho, "projection");
    EXPECT_EQ(s.renderStates[D3DRS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(s.renderStates[D3DRS_SRCBLEND], DWORD{D3DBLEND_SRCALPHA});
    EXPECT_EQ(s.renderStates[D3DRS_DESTBLEND], DWORD{D3DBLEND_INVSRCALPHA});
    EXPECT_EQ(s.renderStates[D3DRS_ZENABLE], DWORD{D3DZB_FALSE});
    EXPECT_EQ(s.renderStates[D3DRS_LIGHTING], 0u);
    EXPECT_EQ(s.stageStates[1][D3DTSS_COLOROP], DWORD{D3DTOP_DISABLE});
    EXPECT_EQ(s.stageStates[1][D3DTSS_ALPHAOP], DWORD{D3DTOP_DISABLE});
    EXPECT_TRUE(SameName(labels.Texture(at.textures[0]), row.texture))
        << "texture: " << labels.Texture(at.textures[0]) << ", not " << row.texture;
    if (row.texture != "none") {
      EXPECT_EQ(s.stageStates[0][D3DTSS_ALPHAOP], DWORD{D3DTOP_MODULATE});
    }
  }
}

// The fader and the two letterbox bars of a 640 x 480 screen, as every overlay draws them.
inline std::vector<QuadRow> FadeAndBars() {
  return {{.object = "fader", .width = 640, .height = 480, .x = 0, .y = 0},
          {.object = "bar", .width = 646, .height = 46, .x = -2, .y = -2},
          {.object = "bar", .width = 646, .height = 46, .x = -2, .y = 440}};
}

// Every 3-D draw of a 640 x 480 frame ran under the camera's view from `eye` to `at` with `up`,
// and its projection: 45 degrees high, the screen's aspect, near plane 1 and far plane `zFar`.
inline void ExpectCameraAt(const std::vector<FrameDraw>& draws, const D3DXVECTOR3& eye,
                           const D3DXVECTOR3& at, const D3DXVECTOR3& up, float zFar) {
  D3DXMATRIX view, projection;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&projection, 0.78539819f, 640.0f / 480.0f, 1.0f, zFar);
  for (const FrameDraw& draw : draws) {
    ExpectMatrix(draw.at->state.view, view, "view");
    ExpectMatrix(draw.at->state.projection, projection, "projection");
  }
}
