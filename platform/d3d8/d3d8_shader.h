// Fixed-function pipeline as generated GLSL: the compact key that selects a program, the
// generator, and the cache of linked programs with their uniform locations.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include "d3d8_api.h"

namespace d3d8 {

inline constexpr int kStages = 2;  // texture stages the pipeline runs
inline constexpr int kLights = 8;  // active lights at once

// Everything about the fixed-function state that changes the generated code. Zero-filled and
// compared bytewise.
struct ShaderKey {
  // Vertex input
  uint8_t pretransformed;  // XYZRHW
  uint8_t hasWeight;       // blend weight present and one-weight blending on
  uint8_t hasNormal, hasDiffuse, hasSpecular, hasPointSize;
  uint8_t texSets;                 // coordinate sets in the vertex
  uint8_t texIndex[kStages];       // coordinate set each stage reads
  uint8_t texSetSize[kStages];     // its components (0: the vertex has no such set)
  // Vertex processing
  uint8_t lighting, specular, localViewer, normalize;
  uint8_t diffuseSource, ambientSource, specularSource, emissiveSource;  // D3DMCS_* resolved
  uint8_t lightType[kLights];      // 0 off, else D3DLIGHTTYPE
  uint8_t fogMode;                 // D3DFOG_* (0 none)
  uint8_t points, pointScale, pointSprite;
  uint8_t flat;
  // Texture stages (unprocessed stages are all zero)
  uint8_t colorOp[kStages], colorArg1[kStages], colorArg2[kStages];
  uint8_t alphaOp[kStages], alphaArg1[kStages], alphaArg2[kStages];
  uint8_t texGen[kStages];         // 0 passthrough, 1 normal, 2 position, 3 reflection
  uint8_t texCount[kStages];       // texture transform count (0 off)
  uint8_t texProjected[kStages];
  uint8_t alphaFunc;               // 0: no alpha test, else D3DCMPFUNC

  bool operator==(const ShaderKey& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

struct ShaderKeyHash {
  size_t operator()(const ShaderKey& k) const {
    const auto* p = reinterpret_cast<const unsigned char*>(&k);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof k; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};

// Uniform groups; each program remembers which version of each it last received.
enum UniformGroup { kTransforms, kMaterial, kLightsGroup, kFog, kTexMatrices, kPoint, kMisc, kGroups };

struct Program {
  GLuint name = 0;
  uint32_t stamp[kGroups] = {};
  GLint worldView0 = -1, worldView1 = -1, normal0 = -1, normal1 = -1, proj = -1, adjust = -1;
  GLint viewportRect = -1;
  GLint matDiffuse = -1, matAmbient = -1, matSpecular = -1, matEmissive = -1, matPower = -1;
  GLint globalAmbient = -1;
  GLint lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1, lightPos = -1, lightDir = -1;
  GLint lightAtt = -1, lightSpot = -1;
  GLint fog = -1, fogColor = -1;
  GLint texMatrix = -1;
  GLint point = -1, pointScale = -1;
  GLint textureFactor = -1, alphaRef = -1;
};

// Builds the two sources for a key.
void GenerateShaders(const ShaderKey& key, std::string* vertex, std::string* fragment);

class ProgramCache {
 public:
  ~ProgramCache();
  // The program for the key, compiled and linked on first use; null if GL rejects it.
  Program* get(const ShaderKey& key);
  size_t size() const { return programs_.size(); }
  void clear();  // deletes the GL programs (context current)
  void forget() { programs_.clear(); }  // context already gone

 private:
  std::unordered_map<ShaderKey, Program, ShaderKeyHash> programs_;
};

}  // namespace d3d8
