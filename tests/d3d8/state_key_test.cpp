// The program key against the state-effect table, without a display: a state changes the key
// exactly when the table says it affects the key; and the generated sources declare what they use.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <set>
#include <cstring>
#include <string>
#include <vector>

#include "d3d8_device.h"
#include "d3d8_shader.h"
#include "d3d8_state.h"

namespace {

using d3d8::BuildShaderKey;
using d3d8::ShaderKey;

// Stand-in for a bound texture: the key only asks whether one is bound.
d3d8::Texture* const kBound = reinterpret_cast<d3d8::Texture*>(alignof(std::max_align_t));

struct Drawing {
  const char* name;
  DWORD fvf;
  D3DPRIMITIVETYPE primitive;
  d3d8::DeviceState state;
};

d3d8::DeviceState Defaults() {
  d3d8::DeviceState s;
  d3d8::SetDefaults(&s, true, false, 64, 64);
  return s;
}

// States under which every state the key may read shows: lit with specular highlights, fog,
// alpha test, two running textured stages, a light, blend weights, points.
std::vector<Drawing> Drawings() {
  std::vector<Drawing> setups;
  setups.push_back({"defaults", D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DPT_TRIANGLELIST, Defaults()});
  d3d8::DeviceState busy = Defaults();
  DWORD* rs = busy.renderStates;
  rs[D3DRS_SPECULARENABLE] = TRUE;
  rs[D3DRS_FOGENABLE] = TRUE;
  rs[D3DRS_FOGVERTEXMODE] = D3DFOG_LINEAR;
  rs[D3DRS_ALPHATESTENABLE] = TRUE;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_GREATER;
  rs[D3DRS_VERTEXBLEND] = D3DVBF_1WEIGHTS;
  busy.stageStates[1][D3DTSS_COLOROP] = D3DTOP_MODULATE;
  busy.stageStates[1][D3DTSS_ALPHAOP] = D3DTOP_MODULATE;
  busy.stageStates[0][D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_COUNT3 | D3DTTFF_PROJECTED;
  busy.textures[0] = busy.textures[1] = kBound;
  busy.lights.resize(2);
  busy.lights[1].set = busy.lights[1].enabled = true;
  busy.lights[1].light.Type = D3DLIGHT_POINT;
  const DWORD lit = D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1);
  setups.push_back({"lit triangles", D3DFVF_XYZ | lit, D3DPT_TRIANGLELIST, busy});
  setups.push_back({"blended triangles", D3DFVF_XYZB1 | lit, D3DPT_TRIANGLESTRIP, busy});
  d3d8::DeviceState sprites = busy;
  sprites.renderStates[D3DRS_POINTSCALEENABLE] = TRUE;
  setups.push_back({"points", D3DFVF_XYZ | lit | D3DFVF_PSIZE, D3DPT_POINTLIST, sprites});
  for (Drawing& setup : setups) setup.state.vertexShader = setup.fvf;
  return setups;
}

// Values each state is tried with: booleans, small enumerations, coordinate generation, flags.
const DWORD kValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 13, 0x10, 0x20, 0xff, 0x103, 0x10000,
                         0x10001, 0x20000, 0x30000, 0x3f800000, 0xffffffff};

template <class Change>
bool KeyChanges(Change&& change) {
  for (const Drawing& setup : Drawings()) {
    const ShaderKey before = BuildShaderKey(setup.state, setup.primitive);
    for (DWORD value : kValues) {
      d3d8::DeviceState changed = setup.state;
      change(changed, value);
      if (!(BuildShaderKey(changed, setup.primitive) == before)) return true;
    }
  }
  return false;
}

TEST(StateEffectTable, RenderStatesChangeTheKeyExactlyWhenTheTableSaysSo) {
  int keyed = 0;
  for (DWORD state = 0; state < D3D8_RENDERSTATE_COUNT; ++state) {
    const bool listed = d3d8::kRenderStateEffects[state].effects & d3d8::kAffectsKey;
    keyed += listed;
    const bool changes = KeyChanges([&](d3d8::DeviceState& s, DWORD v) { s.renderStates[state] = v; });
    EXPECT_EQ(changes, listed) << d3d8::RenderStateName(state) << " (" << state << ")"
                               << (changes ? " changes the key but the table does not say so"
                                           : " is keyed in the table but never changes the key");
  }
  EXPECT_GT(keyed, 0);
}

TEST(StateEffectTable, StageStatesChangeTheKeyExactlyWhenTheTableSaysSo) {
  for (DWORD type = 0; type < D3D8_STAGESTATE_COUNT; ++type) {
    const bool listed = d3d8::kStageStateEffects[type].effects & d3d8::kAffectsKey;
    for (DWORD stage = 0; stage < D3D8_STAGE_COUNT; ++stage) {
      const bool changes =
          KeyChanges([&](d3d8::DeviceState& s, DWORD v) { s.stageStates[stage][type] = v; });
      EXPECT_EQ(changes, listed && stage < static_cast<DWORD>(d3d8::kStages))
          << "stage " << stage << " " << d3d8::StageStateName(type) << " (" << type << ")";
    }
  }
}

// Every other input of the key: the vertex format, the primitive, bound textures and lights.
TEST(StateEffectTable, TheKeyFollowsFormatPrimitiveTexturesAndLights) {
  const Drawing lit = Drawings()[1];
  const ShaderKey base = BuildShaderKey(lit.state, lit.primitive);
  const auto differs = [&](const d3d8::DeviceState& s, D3DPRIMITIVETYPE p) {
    return !(BuildShaderKey(s, p) == base);
  };
  d3d8::DeviceState s = lit.state;
  s.vertexShader = D3DFVF_XYZ | D3DFVF_DIFFUSE;
  EXPECT_TRUE(differs(s, lit.primitive)) << "vertex format";
  EXPECT_TRUE(differs(lit.state, D3DPT_POINTLIST)) << "points";
  EXPECT_FALSE(differs(lit.state, D3DPT_LINELIST)) << "lines draw with the triangles' program";
  s = lit.state;
  s.textures[1] = nullptr;
  EXPECT_TRUE(differs(s, lit.primitive)) << "texture unbound";
  s = lit.state;
  s.lights[1].enabled = false;
  EXPECT_TRUE(differs(s, lit.primitive)) << "light off";
  s = lit.state;
  s.lights[1].light.Type = D3DLIGHT_SPOT;
  EXPECT_TRUE(differs(s, lit.primitive)) << "light type";
  s = lit.state;
  s.lights[1].light.Diffuse.r = 0.5f;
  s.lights[1].light.Range = 9.0f;
  EXPECT_FALSE(differs(s, lit.primitive)) << "a light's colours and range are uniforms";
  s = lit.state;
  s.lights.insert(s.lights.begin(), d3d8::LightSlot{});
  EXPECT_FALSE(differs(s, lit.primitive)) << "lights are keyed by their order among the enabled";
}

// The halves are keyed by what their own generator reads: a change that only the vertex
// program sees leaves the fragment half alone, and the other way round.
TEST(StateEffectTable, VertexAndFragmentHalvesKeySeparately) {
  const Drawing lit = Drawings()[1];
  const ShaderKey base = BuildShaderKey(lit.state, lit.primitive);
  d3d8::DeviceState s = lit.state;
  s.renderStates[D3DRS_LOCALVIEWER] = FALSE;
  ShaderKey k = BuildShaderKey(s, lit.primitive);
  EXPECT_NE(std::memcmp(&k.vertex, &base.vertex, sizeof k.vertex), 0);
  EXPECT_EQ(std::memcmp(&k.fragment, &base.fragment, sizeof k.fragment), 0);
  s = lit.state;
  s.stageStates[0][D3DTSS_COLORARG2] = D3DTA_TFACTOR;
  k = BuildShaderKey(s, lit.primitive);
  EXPECT_EQ(std::memcmp(&k.vertex, &base.vertex, sizeof k.vertex), 0);
  EXPECT_NE(std::memcmp(&k.fragment, &base.fragment, sizeof k.fragment), 0);
}

// ---- Generated sources ------------------------------------------------------------------------

// Identifiers of the form <prefix><Capital>... in a source.
std::set<std::string> Names(const std::string& source, char prefix) {
  std::set<std::string> names;
  for (size_t i = 0; i + 1 < source.size(); ++i) {
    if (source[i] != prefix || !std::isupper(static_cast<unsigned char>(source[i + 1]))) continue;
    if (i > 0 && (std::isalnum(static_cast<unsigned char>(source[i - 1])) || source[i - 1] == '_')) continue;
    size_t end = i + 1;
    while (end < source.size() && (std::isalnum(static_cast<unsigned char>(source[end])) || source[end] == '_')) ++end;
    names.insert(source.substr(i, end - i));
  }
  return names;
}

bool Declared(const std::string& source, const std::string& name) {
  for (const char* form : {" %s;", " %s["}) {
    char text[64];
    std::snprintf(text, sizeof text, form, name.c_str());
    const size_t at = source.find(text);
    if (at == std::string::npos) continue;
    const size_t line = source.rfind('\n', at) + 1;
    const std::string head = source.substr(line, at - line);
    if (head.find("uniform ") != std::string::npos || head.find(" in ") != std::string::npos) return true;
    // A member of a uniform block: the block has opened before it and not closed.
    const size_t block = source.rfind("uniform ", at);
    if (block == std::string::npos) continue;
    const std::string members = source.substr(block, at - block);
    if (members.find('{') != std::string::npos && members.find('}') == std::string::npos) return true;
  }
  return false;
}

// Every uniform and attribute a generated shader uses is declared in it, whole: for all the
// drawings above and every light type in all eight slots.
TEST(GeneratedShaders, UseOnlyWhatTheyDeclare) {
  std::vector<Drawing> drawings = Drawings();
  for (DWORD type : {D3DLIGHT_POINT, D3DLIGHT_SPOT, D3DLIGHT_DIRECTIONAL}) {
    Drawing many = Drawings()[1];
    many.state.lights.assign(d3d8::kLights, d3d8::LightSlot{});
    for (d3d8::LightSlot& slot : many.state.lights) {
      slot.set = slot.enabled = true;
      slot.light.Type = static_cast<D3DLIGHTTYPE>(type);
    }
    drawings.push_back(many);
  }
  for (const Drawing& drawing : drawings) {
    std::string vertex, fragment;
    d3d8::GenerateShaders(BuildShaderKey(drawing.state, drawing.primitive), &vertex, &fragment);
    for (const std::string* source : {&vertex, &fragment}) {
      for (const std::string& name : Names(*source, 'u'))
        EXPECT_TRUE(Declared(*source, name)) << drawing.name << ": " << name << "\n" << *source;
      for (const std::string& name : Names(*source, 'a'))
        EXPECT_TRUE(Declared(*source, name)) << drawing.name << ": " << name << "\n" << *source;
      EXPECT_EQ(source->back(), '\n');
      EXPECT_EQ(source->substr(source->size() - 2), "}\n") << "ends with main's brace";
    }
  }
  std::string vertex, fragment;
  d3d8::GenerateShaders(BuildShaderKey(drawings.back().state, drawings.back().primitive), &vertex, &fragment);
  EXPECT_NE(vertex.find("uLightDir[7]"), std::string::npos) << "all eight directional lights are generated";
}

}  // namespace
