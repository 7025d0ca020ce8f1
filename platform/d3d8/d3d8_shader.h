// Fixed-function pipeline as generated GLSL: the compact key that selects a program, the
// generator, and the cache of linked programs with their uniform locations.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "d3d8_api.h"
#include "d3d8_state.h"
#include "d3d8_vertex_format.h"

namespace d3d8 {

// The key of a generated program: what its vertex half and its fragment half depend on, each a
// packed record of bytes without padding, zero-filled and compared bytewise.
struct VertexStageKey {
  uint8_t active : 1;      // the stage runs
  uint8_t texGen : 2;      // 0 passthrough, 1 normal, 2 position, 3 reflection
  uint8_t texCount : 3;    // texture transform count (0 off)
  uint8_t spare0 : 2;
  uint8_t texIndex : 3;    // coordinate set the stage reads
  uint8_t texSetSize : 3;  // its components (0: the vertex has no such set)
  uint8_t spare1 : 2;
};

struct VertexKey {
  uint8_t pretransformed : 1;  // XYZRHW
  uint8_t hasWeight : 1;       // blend weight present and one-weight blending on
  uint8_t hasNormal : 1, hasDiffuse : 1, hasSpecular : 1, hasPointSize : 1;
  uint8_t points : 1, pointScale : 1;
  uint8_t lighting : 1, specular : 1, localViewer : 1, normalize : 1;  // specular: lit highlights
  uint8_t flat : 1;
  uint8_t fogMode : 2;  // D3DFOG_* (0 none)
  uint8_t spare0 : 1;
  uint8_t diffuseSource : 2, ambientSource : 2, specularSource : 2, emissiveSource : 2;  // D3DMCS_*
  uint8_t lightTypes[2];  // two bits for each active light in turn: 0 none, else D3DLIGHTTYPE
  VertexStageKey stage[kStages];

  int LightType(int i) const { return (lightTypes[i / 4] >> (2 * (i % 4))) & 3; }
  void SetLightType(int i, int type) {
    lightTypes[i / 4] = static_cast<uint8_t>(lightTypes[i / 4] | (type & 3) << (2 * (i % 4)));
  }
};

struct FragmentStageKey {
  uint8_t colorOp, colorArg1, colorArg2;  // D3DTOP_* (0: the stage does not run), D3DTA_*
  uint8_t alphaOp, alphaArg1, alphaArg2;
  uint8_t projectedBy;  // component the coordinates are divided by (0: not projected)
};

struct FragmentKey {
  uint8_t flat : 1, specular : 1, fog : 1, pointSprite : 1;
  uint8_t alphaFunc : 4;  // 0: no alpha test, else D3DCMPFUNC
  FragmentStageKey stage[kStages];
};

struct ShaderKey {
  VertexKey vertex;
  FragmentKey fragment;
  bool operator==(const ShaderKey& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};
static_assert(std::has_unique_object_representations_v<VertexKey>, "vertex key has padding");
static_assert(std::has_unique_object_representations_v<FragmentKey>, "fragment key has padding");
static_assert(std::has_unique_object_representations_v<ShaderKey>, "shader key has padding");
static_assert(sizeof(VertexKey) == 5 + 2 * kStages && sizeof(FragmentKey) == 1 + 7 * kStages);

struct ShaderKeyHash {
  size_t operator()(const ShaderKey& k) const {
    const auto* p = reinterpret_cast<const unsigned char*>(&k);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof k; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};

// The key for drawing `primitive` in `state`: a function of the two alone (layout describes
// state.vertexShader).
ShaderKey BuildShaderKey(const DeviceState& state, const VertexLayout& layout, D3DPRIMITIVETYPE primitive);
inline ShaderKey BuildShaderKey(const DeviceState& state, D3DPRIMITIVETYPE primitive) {
  return BuildShaderKey(state, DescribeVertexFormat(state.vertexShader), primitive);
}

// Every uniform of the generated programs, named once: its GLSL type, array length (0 for
// none) and the shaders that declare it. The list yields the declarations, the location
// look-ups and Program's fields, which carry the GLSL names.
enum ShaderStages : uint8_t { kVertexShader = 1, kFragmentShader = 2 };
#define D3D8_UNIFORMS(X)                                  \
  X(uProj, mat4, 0, kVertexShader)                        \
  X(uAdjust, vec4, 0, kVertexShader)                      \
  X(uViewportRect, vec4, 0, kVertexShader)                \
  X(uMatDiffuse, vec4, 0, kVertexShader)                  \
  X(uMatAmbient, vec4, 0, kVertexShader)                  \
  X(uMatSpecular, vec4, 0, kVertexShader)                 \
  X(uMatEmissive, vec4, 0, kVertexShader)                 \
  X(uMatPower, float, 0, kVertexShader)                   \
  X(uGlobalAmbient, vec4, 0, kVertexShader)               \
  X(uLightDiffuse, vec4, kLights, kVertexShader)          \
  X(uLightSpecular, vec4, kLights, kVertexShader)         \
  X(uLightAmbient, vec4, kLights, kVertexShader)          \
  X(uLightPos, vec4, kLights, kVertexShader)              \
  X(uLightDir, vec4, kLights, kVertexShader)              \
  X(uLightAtt, vec4, kLights, kVertexShader)              \
  X(uLightSpot, vec4, kLights, kVertexShader)             \
  X(uFog, vec4, 0, kVertexShader)                         \
  X(uTexMatrix, mat4, kStages, kVertexShader)             \
  X(uPoint, vec4, 0, kVertexShader)                       \
  X(uPointScale, vec4, 0, kVertexShader)                  \
  X(uTex, sampler2D, kStages, kFragmentShader)            \
  X(uTextureFactor, vec4, 0, kFragmentShader)             \
  X(uFogColor, vec4, 0, kFragmentShader)                  \
  X(uAlphaRef, float, 0, kFragmentShader)

// The world-view and normal matrices, which change from draw to draw, are a std140 uniform block
// that every program reads from one buffer at binding 0: a new world costs a buffer write, not a
// new default block for the program. Byte offsets of its members (a mat3 column takes a vec4):
struct TransformsBlock {
  static constexpr const char* kName = "Transforms";
  static constexpr GLuint kBinding = 0;
  static constexpr GLintptr kWorldView0 = 0, kNormal0 = 64, kWorldView1 = 112, kNormal1 = 176;
  static constexpr GLsizeiptr kSize = 224;
};
enum TransformParts : uint8_t { kWorldView0Part = 1, kNormal0Part = 2, kWorldView1Part = 4, kNormal1Part = 8 };

// Vertex attributes by location; the coordinate sets follow as aTex0 .. aTex7.
#define D3D8_ATTRIBUTES(X) \
  X(aPos, vec4) X(aWeight, float) X(aNormal, vec3) X(aDiffuse, vec4) X(aSpecular, vec4) X(aPointSize, float)

namespace attr {
enum Location : GLuint {
#define D3D8_LOCATION(name, type) name,
  D3D8_ATTRIBUTES(D3D8_LOCATION)
#undef D3D8_LOCATION
  aTex0,
  kCount = aTex0 + 8
};
}  // namespace attr

struct Program {
  GLuint name = 0;
  uint32_t stamp[kGroups] = {};
  uint8_t transformParts = 0;  // TransformParts the program reads
#define D3D8_FIELD(name, type, count, stages) GLint name = -1;
  D3D8_UNIFORMS(D3D8_FIELD)
#undef D3D8_FIELD
};

// The parts of the transforms block a program of this key reads.
uint8_t TransformPartsOf(const VertexKey& key);

// Builds the two sources for a key.
void GenerateShaders(const ShaderKey& key, std::string* vertex, std::string* fragment);

class ProgramCache {
 public:
  ~ProgramCache();
  // The program for the key, compiled and linked on first use; null if GL rejects it.
  Program* Get(const ShaderKey& key);
  size_t Size() const { return programs_.size(); }
  void Clear();  // deletes the GL programs (context current)
  void Forget() { programs_.clear(); }  // context already gone

 private:
  std::unordered_map<ShaderKey, Program, ShaderKeyHash> programs_;
};

}  // namespace d3d8
