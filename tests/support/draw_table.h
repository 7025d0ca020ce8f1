// A frame's draws as a table: per draw the object, its world matrix, the stage states of its
// preset (or of the grid, particle or quad draw), the resources bound as textures, the material,
// cull, fill and shade modes and blending. One row per draw; ExpectDraws compares a recorded frame
// with the rows, so a new check is a new row.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "d3d8_api.h"
#include "d3d8_testing.h"
#include "d3dx8_math.h"
#include "d3dx8_texture.h"

// Included last by scene_draws.h, whose ParseMatrix and recorded draws it uses.

// ---- Materials --------------------------------------------------------------------------------

// The 17 floats of a material as the recorder writes SetMaterial's arguments.
inline std::string MaterialText(std::initializer_list<float> values) {
  std::string out;
  int i = 0;
  for (float v : values) {
    char number[32];
    std::snprintf(number, sizeof number, "%g", static_cast<double>(v));
    if (i > 0) out += (i % 4 == 0) ? ", " : " ";
    out += number;
    ++i;
  }
  return out;
}
// Diffuse and ambient (r, g, b, a), no specular or emissive, power 1: every scene material.
inline std::string Matte(float r, float g, float b, float a) {
  return MaterialText({r, g, b, a, r, g, b, a, 0, 0, 0, 0, 0, 0, 0, 0, 1});
}
// What a grid keeps of any material: grey 0.8, opaque, with the power passed (1 in every scene).
inline std::string GridGrey() { return Matte(0.8f, 0.8f, 0.8f, 1.0f); }

// ---- Textures by resource -----------------------------------------------------------------------

// Names textures by what they hold: a texture made from an image resource with the resource-texture
// call (colour key opaque black) is named after the resource; a render target is "render target";
// NULL is "none". Textures are compared by the texels of level 0.
class TextureNames {
 public:
  explicit TextureNames(IDirect3DDevice8* device) : device_(device) {}

  // The resource (or "render target", "none", "unknown") a texture holds.
  std::string Of(IDirect3DBaseTexture8* base) {
    if (!base) return "none";
    auto* texture = static_cast<IDirect3DTexture8*>(base);
    D3DSURFACE_DESC desc{};
    if (FAILED(texture->GetLevelDesc(0, &desc))) return "unknown";
    if (desc.Usage & D3DUSAGE_RENDERTARGET) return "render target";
    const auto& known = References(device_);
    const auto it = known.find(Fingerprint(texture));
    return it == known.end() ? "unknown" : it->second;
  }
  // Learns the name of each texture so that a log's "tex#N" can be read as a resource.
  void Learn(std::initializer_list<IDirect3DBaseTexture8*> textures) {
    for (IDirect3DBaseTexture8* texture : textures)
      if (texture) byLogName_[D3D8ObjectName(texture)] = Of(texture);
  }
  // A log's texture name ("tex#N", "NULL") as a resource name; "tex#N?" when not learned.
  std::string FromLog(const std::string& logName) const {
    if (logName == "NULL" || logName.empty()) return "none";
    const auto it = byLogName_.find(logName);
    return it == byLogName_.end() ? logName + "?" : it->second;
  }

  // Every image resource of the program.
  static const std::vector<std::string>& ImageResources() {
    static const std::vector<std::string> names = {
        "CONCRETE01", "TEKNO01", "METAL01", "METAL02",  "METAL05",    "METAL07", "WARN01",
        "PARTICLE01", "ENV01",   "ENV02",   "ENV03",    "ENV04",      "ENV05",   "ENV06",
        "KESTRIN",    "RESTRICTED", "TEXT1", "TEXT2",   "TEXT3",      "TEXT4",   "TEXT5"};
    return names;
  }

 private:
  static uint64_t Fingerprint(IDirect3DTexture8* texture) {
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    uint64_t hash = 1469598103934665603ull ^ (uint64_t{desc.Width} << 32 | desc.Height);
    D3DLOCKED_RECT rect{};
    if (FAILED(texture->LockRect(0, &rect, nullptr, D3DLOCK_READONLY))) return 0;
    for (UINT y = 0; y < desc.Height; ++y) {
      const auto* row = static_cast<const uint8_t*>(rect.pBits) + static_cast<size_t>(y) * rect.Pitch;
      for (UINT x = 0; x < desc.Width * 4; ++x) hash = (hash ^ row[x]) * 1099511628211ull;
    }
    texture->UnlockRect(0);
    return hash;
  }
  // The fingerprint of every image resource loaded as the resource-texture call loads it.
  static const std::map<uint64_t, std::string>& References(IDirect3DDevice8* device) {
    static std::map<uint64_t, std::string> known;
    if (!known.empty()) return known;
    for (const std::string& name : ImageResources()) {
      IDirect3DTexture8* texture = nullptr;
      if (FAILED(D3DXCreateTextureFromResourceExA(device, nullptr, name.c_str(), D3DX_DEFAULT,
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8,
                                                  D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                                  0xff000000, nullptr, nullptr, &texture)))
        continue;
      known[Fingerprint(texture)] = name;
      texture->Release();
    }
    return known;
  }

  IDirect3DDevice8* device_;
  std::map<std::string, std::string> byLogName_;
};

// ---- Rows ---------------------------------------------------------------------------------------

// Draw kinds that take no preset code.
inline constexpr int kGridDraw = -1;      // CGridPlane::Draw
inline constexpr int kParticleDraw = -2;  // CParticleSystem::Draw
inline constexpr int kQuadDraw = -3;      // CScreenQuad::Draw

struct DrawRow {
  std::string object = {};    // label of the drawn object, found by its vertex buffer
  D3DXMATRIX world = {};      // D3DTS_WORLD at the draw
  int preset = 20;            // texture-stage preset code, or kGridDraw / kParticleDraw / kQuadDraw
  std::string texture0 = {};  // resource bound on stage 0 ("none", "render target"); "" unchecked
  std::string texture1 = {};  // the same for stage 1
  std::string material = {};  // the SetMaterial text in force; "" unchecked
  int cull = D3DCULL_CCW;
  int fill = D3DFILL_SOLID;
  int shade = D3DSHADE_GOURAUD;
  bool additive = false;      // blending source alpha, destination one; else off (quads: inverse)
  int scrollStage = -1;       // stage whose texture matrix scrolls, -1 when the object does not
  D3DXMATRIX world1 = {};     // D3DTS_WORLD1 of a bending draw (vertex blending on); else unchecked
  bool blended = false;       // drawn with one-weight vertex blending
};

// ---- The states a row implies ---------------------------------------------------------------------

inline const char* kSphereMapText = "[0.5 0 0 0 0 -0.5 0 0 0 0 1 0 0.5 0.5 0 1]";

// Stage-1 operation of a preset code by its offset within the family.
inline DWORD PresetOperation(int code) {
  static const DWORD byOffset[] = {D3DTOP_MODULATE, D3DTOP_MODULATE2X, D3DTOP_MODULATE4X,
                                   D3DTOP_ADD,      D3DTOP_ADDSIGNED,  D3DTOP_ADDSMOOTH,
                                   D3DTOP_SUBTRACT};
  const int base = code < 100 ? 30 : code / 100 * 100;
  return byOffset[(code - base) / 10];
}

// (state key, value as logged) pairs that must hold at a row's draw.
inline std::vector<std::pair<std::string, std::string>> ExpectedStates(const DrawRow& row) {
  std::vector<std::pair<std::string, std::string>> out;
  auto stage = [&](int s, const char* name, DWORD value) {
    out.emplace_back("SetTextureStageState(" + std::to_string(s) + ", " + name,
                     std::to_string(value));
  };
  auto render = [&](const char* name, const std::string& value) {
    out.emplace_back(std::string("SetRenderState(") + name, value);
  };
  auto modulateTextureDiffuse = [&] {
    stage(0, "D3DTSS_COLOROP", D3DTOP_MODULATE);
    stage(0, "D3DTSS_COLORARG1", D3DTA_TEXTURE);
    stage(0, "D3DTSS_COLORARG2", D3DTA_DIFFUSE);
    stage(1, "D3DTSS_COLOROP", D3DTOP_DISABLE);
    stage(1, "D3DTSS_ALPHAOP", D3DTOP_DISABLE);
  };
  const int code = row.preset;
  if (code == kGridDraw) {
    modulateTextureDiffuse();
    stage(0, "D3DTSS_TEXTURETRANSFORMFLAGS", D3DTTFF_COUNT2);
    render("D3DRS_AMBIENT", "0xffcccccc");
  } else if (code == kParticleDraw) {
    modulateTextureDiffuse();
    render("D3DRS_LIGHTING", "0");
    render("D3DRS_ZWRITEENABLE", "0");
    render("D3DRS_POINTSPRITEENABLE", "1");
    render("D3DRS_POINTSCALEENABLE", "1");
  } else if (code == kQuadDraw) {
    stage(1, "D3DTSS_COLOROP", D3DTOP_DISABLE);
    stage(1, "D3DTSS_ALPHAOP", D3DTOP_DISABLE);
  } else if (code == 20) {
    stage(1, "D3DTSS_TEXCOORDINDEX", 0);
    modulateTextureDiffuse();
    stage(0, "D3DTSS_TEXCOORDINDEX", 0);
  } else if (code >= 30 && code <= 360 && code % 10 == 0 && !(code > 90 && code < 100) &&
             code % 100 <= 60) {
    const bool sphere0 = code >= 300 || (code >= 100 && code < 200);
    const bool sphere1 = code >= 200;
    stage(0, "D3DTSS_COLOROP", D3DTOP_SELECTARG1);
    stage(0, "D3DTSS_COLORARG1", D3DTA_TEXTURE);
    stage(1, "D3DTSS_COLOROP", PresetOperation(code));
    stage(1, "D3DTSS_COLORARG1", D3DTA_TEXTURE);
    stage(1, "D3DTSS_COLORARG2", D3DTA_CURRENT);
    stage(1, "D3DTSS_ALPHAOP", D3DTOP_DISABLE);
    const bool sphere[2] = {sphere0, sphere1};
    for (int s = 0; s < 2; ++s) {
      stage(s, "D3DTSS_TEXCOORDINDEX", sphere[s] ? D3DTSS_TCI_CAMERASPACENORMAL : 0);
      if (s == row.scrollStage) continue;
      stage(s, "D3DTSS_TEXTURETRANSFORMFLAGS", sphere[s] ? D3DTTFF_COUNT2 : D3DTTFF_DISABLE);
      if (sphere[s])
        out.emplace_back("SetTransform(D3DTS_TEXTURE" + std::to_string(s), kSphereMapText);
    }
  }
  if (row.scrollStage >= 0)
    stage(row.scrollStage, "D3DTSS_TEXTURETRANSFORMFLAGS", D3DTTFF_COUNT2);
  if (code != kQuadDraw && code != kParticleDraw) {
    render("D3DRS_CULLMODE", std::to_string(row.cull));
    render("D3DRS_FILLMODE", std::to_string(row.fill));
    render("D3DRS_SHADEMODE", std::to_string(row.shade));
  }
  if (code == kQuadDraw) {
    render("D3DRS_ALPHABLENDENABLE", "1");
    render("D3DRS_SRCBLEND", std::to_string(D3DBLEND_SRCALPHA));
    render("D3DRS_DESTBLEND", std::to_string(D3DBLEND_INVSRCALPHA));
  } else if (row.additive || code == kParticleDraw) {
    render("D3DRS_ALPHABLENDENABLE", "1");
    render("D3DRS_SRCBLEND", std::to_string(D3DBLEND_SRCALPHA));
    render("D3DRS_DESTBLEND", std::to_string(D3DBLEND_ONE));
  } else {
    render("D3DRS_ALPHABLENDENABLE", "0");
  }
  render("D3DRS_VERTEXBLEND", row.blended ? "1" : "0");
  return out;
}

// The scroll matrix: the identity with element _31 carrying the offset.
inline bool IsScrollMatrix(const D3DXMATRIX& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!(r == 2 && c == 0) && m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
  return true;
}

// ---- The comparison ---------------------------------------------------------------------------------

inline void ExpectWorldNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, const char* what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const float e = expected.m[r][c];
      EXPECT_NEAR(actual.m[r][c], e, 2e-4f + 2e-5f * std::fabs(e))
          << what << " element " << r + 1 << c + 1;
    }
}

// Compares the draws of a frame, in order, with the rows of a table. `labels` names the objects
// by their vertex buffers (log names); `names` reads the bound textures as resources.
template <typename Draw>
void ExpectDraws(const std::vector<Draw>& draws, const std::vector<DrawRow>& rows,
                 const std::map<std::string, std::string>& labels, const TextureNames& names) {
  std::vector<std::string> seen, wanted;
  for (const Draw& draw : draws) {
    const auto it = labels.find(draw.stream);
    seen.push_back(it == labels.end() ? "? " + draw.stream : it->second);
  }
  for (const DrawRow& row : rows) wanted.push_back(row.object);
  if (seen != wanted) {
    std::string a, b;
    for (const auto& s : seen) a += s + " ";
    for (const auto& s : wanted) b += s + " ";
    ADD_FAILURE() << "draw order\n  drawn: " << a << "\n  table: " << b;
    return;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const DrawRow& row = rows[i];
    const Draw& draw = draws[i];
    SCOPED_TRACE(testing::Message() << "row " << i + 1 << " (" << row.object << ")");
    ExpectWorldNear(draw.world, row.world, "world");
    if (row.blended)
      ExpectWorldNear(ParseMatrix(draw["SetTransform(D3DTS_WORLD1"]), row.world1, "world 1");
    for (const auto& [key, value] : ExpectedStates(row)) {
      const std::string& got = draw[key];
      if (got == "(unset)" && key == "SetRenderState(D3DRS_VERTEXBLEND" && value == "0") continue;
      EXPECT_EQ(got, value) << key;
    }
    if (row.scrollStage >= 0) {
      const std::string key = "SetTransform(D3DTS_TEXTURE" + std::to_string(row.scrollStage);
      EXPECT_TRUE(IsScrollMatrix(ParseMatrix(draw[key]))) << key << " " << draw[key];
    }
    if (!row.texture0.empty()) {
      EXPECT_EQ(names.FromLog(draw["SetTexture(0"]), row.texture0) << "texture 0";
    }
    if (!row.texture1.empty()) {
      EXPECT_EQ(names.FromLog(draw["SetTexture(1"]), row.texture1) << "texture 1";
    }
    if (!row.material.empty()) {
      EXPECT_EQ(draw["SetMaterial"], row.material) << "material";
    }
  }
}

// ---- Matrices of the rows -----------------------------------------------------------------------

inline D3DXMATRIX Identity() {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  return m;
}

// The second blend matrix of a bending mesh at time t with rates a, b, c: a turn by sin(3t) about
// (sin(ta) + 2, sin(tb) + 2, sin(tc)).
inline D3DXMATRIX Bend(float t, float a, float b, float c) {
  const D3DXVECTOR3 axis(std::sin(t * a) + 2.0f, std::sin(t * b) + 2.0f, std::sin(t * c));
  D3DXMATRIX m;
  D3DXMatrixRotationAxis(&m, &axis, std::sin(3.0f * t));
  return m;
}
