/*
 * Turns Direct3D's fixed-function state into GLSL programs. BuildShaderKey boils the render, stage
 * and light states, the vertex layout and the primitive type down to a key, and ProgramCache::Get
 * looks that key up or, on a miss, has both sources written, compiled and linked. Values such as
 * matrices, light colours and the alpha reference stay uniforms, so changing them needs no new
 * program. The key builder and the two source writers share conventions, for instance that a zero
 * operation ends the stage cascade, and must be changed together. Get and Clear call GL and need
 * the device's context current.
 */
#include "d3d8_shader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace d3d8 {
namespace {

void Add(std::string& s, const char* text) { s += text; }

// Appends printf-style text, however long it comes out.
template <class... Args>
void Addf(std::string& s, const char* format, Args... args) {
  // The first call only measures. The string then grows by one byte more than the text, because
  // snprintf also writes a terminator, and the last resize drops that byte again. Empty output or
  // a format error leaves the string as it was.
  const int length = std::snprintf(nullptr, 0, format, args...);
  if (length <= 0) return;
  const size_t at = s.size();
  s.resize(at + static_cast<size_t>(length) + 1);
  std::snprintf(&s[at], static_cast<size_t>(length) + 1, format, args...);
  s.resize(at + static_cast<size_t>(length));
}

// The uniform declarations of one shader, from the uniform list (and the transforms block).
void DeclareUniforms(std::string& s, ShaderStages stage) {
  if (stage == kVertexShader)
    Addf(s,
         "layout(std140) uniform %s {\n  mat4 uWorldView0;\n  mat3 uNormal0;\n  mat4 uWorldView1;\n"
         "  mat3 uNormal1;\n};\n",
         TransformsBlock::kName);
// Expanded once per entry of the uniform list. The stages value is a mask, so a uniform used by
// both shaders is declared in both; a count of 0 means a plain variable, not an array.
#define D3D8_DECLARE(name, type, count, stages)               \
  if ((stages) & stage) {                                     \
    if (count) Addf(s, "uniform %s %s[%d];\n", #type, #name, count); \
    else Addf(s, "uniform %s %s;\n", #type, #name);           \
  }
  D3D8_UNIFORMS(D3D8_DECLARE)
#undef D3D8_DECLARE
}

// Indexed by attr::Location, like the type table below, so the order of the attribute list has to
// match the location numbers.
constexpr const char* kAttributeNames[] = {
#define D3D8_NAME(name, type) #name,
    D3D8_ATTRIBUTES(D3D8_NAME)
#undef D3D8_NAME
};
constexpr const char* kAttributeTypes[] = {
#define D3D8_TYPE(name, type) #type,
    D3D8_ATTRIBUTES(D3D8_TYPE)
#undef D3D8_TYPE
};

void DeclareAttribute(std::string& s, attr::Location at) {
  Addf(s, "layout(location = %d) in %s %s;\n", static_cast<int>(at), kAttributeTypes[at], kAttributeNames[at]);
}

// The names vd and vs are locals at the top of the generated main, holding the vertex's diffuse
// and specular colours. They must be written before the lighting code that uses this result.
const char* MaterialSource(int source, const char* material) {
  switch (source) {
    case D3DMCS_COLOR1: return "vd";
    case D3DMCS_COLOR2: return "vs";
    default: return material;
  }
}

// Expression for a texture argument inside the fragment shader.
std::string Argument(int arg) {
  std::string base;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: base = "diffuse"; break;
    case D3DTA_CURRENT: base = "current"; break;
    case D3DTA_TEXTURE: base = "tex"; break;
    case D3DTA_TFACTOR: base = "uTextureFactor"; break;
    case D3DTA_SPECULAR: base = "specular"; break;
    default: base = "vec4(0.0)"; break;
  }
  // Complement comes before alpha replication, and the parentheses let the swizzle apply to the
  // whole difference: a texture argument with both flags becomes "(vec4(1.0) - tex).aaaa".
  if (arg & D3DTA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
  if (arg & D3DTA_ALPHAREPLICATE) base = base + ".aaaa";
  return base;
}

// Result of a stage operation on vec4 arguments a1 and a2.
const char* Operation(int op) {
  // Each expression works on whole vec4 values. The caller uses it once for colour and once for
  // alpha and keeps only the part it needs, so a scalar result must be spread over all four
  // components.
  switch (op) {
    case D3DTOP_SELECTARG1: return "a1";
    case D3DTOP_SELECTARG2: return "a2";
    case D3DTOP_MODULATE2X: return "a1 * a2 * 2.0";
    case D3DTOP_MODULATE4X: return "a1 * a2 * 4.0";
    case D3DTOP_ADD: return "a1 + a2";
    case D3DTOP_ADDSIGNED: return "a1 + a2 - 0.5";
    case D3DTOP_ADDSIGNED2X: return "(a1 + a2 - 0.5) * 2.0";
    case D3DTOP_SUBTRACT: return "a1 - a2";
    case D3DTOP_ADDSMOOTH: return "a1 + a2 - a1 * a2";
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(a2, a1, diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(a2, a1, tex.a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(a2, a1, uTextureFactor.a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(a2, a1, current.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return "a1 + a2 * (1.0 - tex.a)";
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return "a1 + a1.a * a2";
    case D3DTOP_MODULATECOLOR_ADDALPHA: return "a1 * a2 + a1.a";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return "(1.0 - a1.a) * a2 + a1";
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return "(vec4(1.0) - a1) * a2 + a1.a";
    // Maps 0..1 colours to signed vectors: with both arguments at (0.5, 0.5, 1.0) the dot product
    // is 0.25 and the result 1.0.
    case D3DTOP_DOTPRODUCT3: return "vec4(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5))";
    default: return "a1 * a2";  // modulate, and the operations the pipeline does not offer
  }
}

// In the generated code, a is the fragment's alpha and r the reference value; the fragment is
// discarded when the expression is false.
const char* Compare(int func) {
  switch (func) {
    case D3DCMP_NEVER: return "false";
    case D3DCMP_LESS: return "a < r";
    case D3DCMP_EQUAL: return "a == r";
    case D3DCMP_LESSEQUAL: return "a <= r";
    case D3DCMP_GREATER: return "a > r";
    case D3DCMP_NOTEQUAL: return "a != r";
    case D3DCMP_GREATEREQUAL: return "a >= r";
    default: return "true";
  }
}

// Appends the vertex shader in the order its values depend on each other: colours, camera-space
// position and normal, clip position, lighting, fog, texture coordinates, point size. The outputs
// must match the inputs FragmentShader declares, including the flat qualifier, which is why both
// halves of the key carry it.
void VertexShader(const VertexKey& k, std::string& s) {
  const char* interp = k.flat ? "flat " : "";
  Add(s, "#version 330 core\n");
  DeclareAttribute(s, attr::aPos);
  if (k.hasWeight) DeclareAttribute(s, attr::aWeight);
  if (k.hasNormal) DeclareAttribute(s, attr::aNormal);
  if (k.hasDiffuse) DeclareAttribute(s, attr::aDiffuse);
  if (k.hasSpecular) DeclareAttribute(s, attr::aSpecular);
  if (k.hasPointSize) DeclareAttribute(s, attr::aPointSize);
  // Several stages may read the same coordinate set, but a second declaration of it would not
  // compile. Stages with generated coordinates, or whose set the vertices lack, need no attribute.
  // The index stays within the array because BuildShaderKey caps it at 7.
  bool declared[8] = {};
  for (int st = 0; st < kStages; ++st) {
    const VertexStageKey& t = k.stage[st];
    if (t.active && t.texGen == 0 && t.texSetSize && !declared[t.texIndex]) {
      declared[t.texIndex] = true;
      Addf(s, "layout(location = %d) in vec4 aTex%d;\n", attr::aTex0 + t.texIndex, t.texIndex);
    }
  }
  DeclareUniforms(s, kVertexShader);
  Addf(s, "%sout vec4 vDiffuse;\n%sout vec4 vSpecular;\n", interp, interp);
  for (int st = 0; st < kStages; ++st) Addf(s, "out vec4 vTex%d;\n", st);
  Add(s, "out float vFog;\n");
  Add(s, "void main() {\n");
  // A vertex without colours counts as white diffuse and black specular.
  Addf(s, "  vec4 vd = %s;\n", k.hasDiffuse ? "aDiffuse" : "vec4(1.0)");
  Addf(s, "  vec4 vs = %s;\n", k.hasSpecular ? "aSpecular" : "vec4(0.0)");
  // Position and normal start at zero so that later code can read them even when the vertices
  // supply none. With a zero normal, each light adds ambient light only.
  Add(s, "  vec4 c;\n  vec3 cam = vec3(0.0);\n  vec3 n = vec3(0.0);\n");
  if (k.pretransformed) {
    // Undoes the viewport mapping for vertices already in screen space: with a viewport at x 0 and
    // 640 wide, x = 320 gives 0. The fourth position float is 1/w, so 0.5 gives w = 2; multiplying
    // by w cancels GL's later division while keeping perspective-correct interpolation. A value of
    // zero or less falls back to w = 1.
    Add(s,
        "  float w = aPos.w > 0.0 ? 1.0 / aPos.w : 1.0;\n"
        "  c = vec4((aPos.x - uViewportRect.x) / uViewportRect.z * 2.0 - 1.0,\n"
        "           1.0 - (aPos.y - uViewportRect.y) / uViewportRect.w * 2.0, aPos.z, 1.0) * w;\n");
  } else {
    Add(s, "  vec4 p = vec4(aPos.xyz, 1.0);\n");
    if (k.hasWeight) {
      // The weight belongs to the first matrix and the remainder to the second: 0.25 takes a
      // quarter of uWorldView0 and three quarters of uWorldView1.
      Add(s,
          "  vec4 cam4 = aWeight * (uWorldView0 * p) + (1.0 - aWeight) * (uWorldView1 * p);\n");
      if (k.hasNormal)
        Add(s, "  n = aWeight * (uNormal0 * aNormal) + (1.0 - aWeight) * (uNormal1 * aNormal);\n");
    } else {
      Add(s, "  vec4 cam4 = uWorldView0 * p;\n");
      if (k.hasNormal) Add(s, "  n = uNormal0 * aNormal;\n");
    }
    Add(s, "  cam = cam4.xyz;\n");
    // Normalizing a zero vector is undefined in GLSL, so such a normal is left at zero.
    if (k.normalize && k.hasNormal) Add(s, "  if (dot(n, n) > 0.0) n = normalize(n);\n");
    Add(s, "  c = uProj * cam4;\n");
  }
  // Direct3D's pixel centres and top row: shift by half a pixel and flip y, so that row
  // 0 of every target is the top; depth 0..1 becomes GL's -1..1.
  Add(s, "  gl_Position = vec4(c.x + c.w * uAdjust.x, -c.y + c.w * uAdjust.y, 2.0 * c.z - c.w, c.w);\n");

  // Lighting is computed per vertex in camera space, where the view direction is +z. That is why
  // the vector to the eye is (0, 0, -1) when the viewer is not local, and also for a vertex
  // exactly at the eye.
  if (k.lighting) {
    Addf(s, "  vec4 md = %s;\n", MaterialSource(k.diffuseSource, "uMatDiffuse"));
    Addf(s, "  vec4 ma = %s;\n", MaterialSource(k.ambientSource, "uMatAmbient"));
    Addf(s, "  vec4 ms = %s;\n", MaterialSource(k.specularSource, "uMatSpecular"));
    Addf(s, "  vec4 me = %s;\n", MaterialSource(k.emissiveSource, "uMatEmissive"));
    Add(s, "  vec3 amb = uGlobalAmbient.rgb, dif = vec3(0.0), spe = vec3(0.0);\n");
    if (k.specular)
      Addf(s, "  vec3 toEye = %s;\n",
           k.localViewer ? "(dot(cam, cam) > 0.0 ? normalize(-cam) : vec3(0.0, 0.0, -1.0))"
                         : "vec3(0.0, 0.0, -1.0)");
    // Index i counts enabled lights as BuildShaderKey packed them, not device light slots, so the
    // light uniforms have to be filled in that same order. The braces around each light let the
    // generated code reuse its variable names.
    for (int i = 0; i < kLights; ++i) {
      const int type = k.LightType(i);
      if (!type) continue;
      Add(s, "  {\n    vec3 L; float att = 1.0;\n");
      if (type == D3DLIGHT_DIRECTIONAL) {
        // L points from the vertex towards the light, so here uLightDir must do so too. The spot
        // code below compares uLightDir with -L, so for a spot it must run along the beam instead.
        Addf(s, "    L = uLightDir[%d].xyz;\n", i);
      } else {
        // Beyond the range in uLightPos.w the light is off. A nonzero uLightAtt.w skips the
        // falloff and leaves att at 1. Otherwise, factors (1, 0.5, 0) at distance 2 give q = 2 and
        // att = 0.5; a q of zero or less counts as full strength.
        Addf(s,
             "    vec3 d = uLightPos[%d].xyz - cam; float dist = length(d);\n"
             "    L = dist > 0.0 ? d / dist : vec3(0.0);\n"
             "    if (dist > uLightPos[%d].w) att = 0.0;\n"
             "    else if (uLightAtt[%d].w == 0.0) {\n"
             "      float q = uLightAtt[%d].x + uLightAtt[%d].y * dist + uLightAtt[%d].z * dist * dist;\n"
             "      att = q > 0.0 ? 1.0 / q : 1.0;\n    }\n",
             i, i, i, i, i, i);
        // x and y of uLightSpot are the cosines of the inner and outer cone, z the falloff
        // exponent. With x = 0.9, y = 0.7, z = 1 and rho = 0.8 the factor is 0.5. The division is
        // reached only when y < rho < x, so it can't be by zero.
        if (type == D3DLIGHT_SPOT)
          Addf(s,
               "    float rho = dot(-L, uLightDir[%d].xyz);\n"
               "    if (rho <= uLightSpot[%d].y) att = 0.0;\n"
               "    else if (rho < uLightSpot[%d].x)\n"
               "      att *= pow((rho - uLightSpot[%d].y) / (uLightSpot[%d].x - uLightSpot[%d].y), uLightSpot[%d].z);\n",
               i, i, i, i, i, i, i);
      }
      // Ambient light stands outside the facing test, so surfaces turned away from the light still
      // receive it, reduced by distance and cone.
      Addf(s, "    amb += att * uLightAmbient[%d].rgb;\n", i);
      Add(s, "    float ndl = dot(n, L);\n    if (ndl > 0.0) {\n");
      Addf(s, "      dif += att * ndl * uLightDiffuse[%d].rgb;\n", i);
      // A power of 0 is handled apart because pow(0, 0) is undefined in GLSL.
      if (k.specular)
        Addf(s,
             "      vec3 h = normalize(L + toEye); float ndh = max(dot(n, h), 0.0);\n"
             "      spe += att * uLightSpecular[%d].rgb * (uMatPower > 0.0 ? pow(ndh, uMatPower) : 1.0);\n",
             i);
      Add(s, "    }\n  }\n");
    }
    // Lights don't affect alpha, which comes from the diffuse and specular material sources alone.
    // Specular stays a separate output because the fragment shader adds it after texturing.
    Add(s,
        "  vDiffuse = clamp(vec4(me.rgb + ma.rgb * amb + md.rgb * dif, md.a), 0.0, 1.0);\n"
        "  vSpecular = clamp(vec4(ms.rgb * spe, ms.a), 0.0, 1.0);\n");
  } else {
    Add(s, "  vDiffuse = vd;\n  vSpecular = vs;\n");
  }

  // vFog is the share of the fragment's own colour that remains: 1 means no fog, 0 only fog. In
  // linear mode uFog.y is the end distance and uFog.w the scale: with 100 and 0.02, depth 75 gives
  // 0.5.
  switch (k.fogMode) {
    case D3DFOG_LINEAR: Add(s, "  vFog = clamp((uFog.y - cam.z) * uFog.w, 0.0, 1.0);\n"); break;
    case D3DFOG_EXP: Add(s, "  vFog = clamp(exp(-uFog.z * cam.z), 0.0, 1.0);\n"); break;
    case D3DFOG_EXP2: Add(s, "  vFog = clamp(exp(-(uFog.z * cam.z) * (uFog.z * cam.z)), 0.0, 1.0);\n"); break;
    default: Add(s, "  vFog = 1.0;\n"); break;
  }

  for (int st = 0; st < kStages; ++st) {
    const VertexStageKey& ts = k.stage[st];
    // The fragment shader declares every coordinate input, so inactive stages write a defined
    // value too.
    if (!ts.active) {
      Addf(s, "  vTex%d = vec4(0.0);\n", st);
      continue;
    }
    Add(s, "  {\n    vec4 t;\n");
    // Generated coordinates: 1 takes the camera-space normal, 2 the camera-space position, 3 the
    // reflection of the view ray. Anything else reads the vertex's own set.
    switch (ts.texGen) {
      case 1: Add(s, "    t = vec4(n, 1.0);\n"); break;
      case 2: Add(s, "    t = vec4(cam, 1.0);\n"); break;
      case 3:
        Add(s, "    vec3 e = dot(cam, cam) > 0.0 ? normalize(cam) : vec3(0.0, 0.0, 1.0);\n"
               "    t = vec4(reflect(e, n), 1.0);\n");
        break;
      default:
        // The component right after the supplied ones is 1, so a texture matrix can translate: two
        // floats (u, v) become (u, v, 1, 0). A missing set acts as a set of size zero.
        switch (ts.texSetSize) {
          case 0: Add(s, "    t = vec4(0.0, 0.0, 1.0, 0.0);\n"); break;
          case 1: Addf(s, "    t = vec4(aTex%d.x, 1.0, 0.0, 0.0);\n", ts.texIndex); break;
          case 2: Addf(s, "    t = vec4(aTex%d.xy, 1.0, 0.0);\n", ts.texIndex); break;
          case 3: Addf(s, "    t = vec4(aTex%d.xyz, 1.0);\n", ts.texIndex); break;
          default: Addf(s, "    t = aTex%d;\n", ts.texIndex); break;
        }
    }
    if (ts.texCount) Addf(s, "    t = uTexMatrix[%d] * t;\n", st);
    Addf(s, "    vTex%d = t;\n  }\n", st);
  }

  if (k.points) {
    // Scaled points shrink with the distance from the eye. With uPointScale at (0, 0, 1) and
    // distance 2, q is 4 and the size is halved; a q of zero or less gives the maximum size in
    // uPoint.z.
    if (k.pointScale)
      Add(s,
          "  float de = length(cam);\n"
          "  float q = uPointScale.x + uPointScale.y * de + uPointScale.z * de * de;\n"
          "  float size = q > 0.0 ? uPoint.w * PSIZE * sqrt(1.0 / q) : uPoint.z;\n");
    else
      Add(s, "  float size = PSIZE;\n");
    Add(s, "  gl_PointSize = clamp(size, uPoint.y, uPoint.z);\n");
    const std::string psize = k.hasPointSize ? "aPointSize" : "uPoint.x";
    // PSIZE is a placeholder for the per-vertex size or the uniform one. The search is
    // case-sensitive and neither replacement contains PSIZE, so the loop ends.
    for (size_t at = s.find("PSIZE"); at != std::string::npos; at = s.find("PSIZE"))
      s.replace(at, 5, psize);
  }
  Add(s, "}\n");
}

// Appends the fragment shader: the texture stages in turn, each reading the result of the one
// before through current, then specular, fog and alpha test. As current starts as the diffuse
// colour, a key without active stages outputs the vertex colour.
void FragmentShader(const FragmentKey& k, std::string& s) {
  const char* interp = k.flat ? "flat " : "";
  Add(s, "#version 330 core\n");
  Addf(s, "%sin vec4 vDiffuse;\n%sin vec4 vSpecular;\n", interp, interp);
  for (int st = 0; st < kStages; ++st) Addf(s, "in vec4 vTex%d;\n", st);
  Add(s, "in float vFog;\n");
  DeclareUniforms(s, kFragmentShader);
  Add(s,
      "out vec4 oColor;\n"
      "void main() {\n"
      "  vec4 diffuse = vDiffuse, specular = vSpecular, current = diffuse, tex = vec4(0.0);\n"
      "  vec4 a1, a2; vec4 rgb, alpha;\n");
  for (int st = 0; st < kStages; ++st) {
    const FragmentStageKey& t = k.stage[st];
    // BuildShaderKey leaves the operation at zero from the first stage that doesn't run.
    if (!t.colorOp) break;
    // Tells whether an operation really uses argument number `which`: selecting argument 1 ignores
    // a texture in argument 2. This must agree with ReadsTexture, which decides whether a stage
    // may run without a texture bound.
    const auto reads = [](int op, int arg, int which) {
      if ((arg & D3DTA_SELECTMASK) != D3DTA_TEXTURE) return false;
      if (op == D3DTOP_SELECTARG1) return which == 1;
      if (op == D3DTOP_SELECTARG2) return which == 2;
      return op != D3DTOP_DISABLE;
    };
    const bool sample = reads(t.colorOp, t.colorArg1, 1) || reads(t.colorOp, t.colorArg2, 2) ||
                        reads(t.alphaOp, t.alphaArg1, 1) || reads(t.alphaOp, t.alphaArg2, 2) ||
                        t.colorOp == D3DTOP_BLENDTEXTUREALPHA ||
                        t.colorOp == D3DTOP_BLENDTEXTUREALPHAPM ||
                        t.alphaOp == D3DTOP_BLENDTEXTUREALPHA ||
                        t.alphaOp == D3DTOP_BLENDTEXTUREALPHAPM;
    if (sample) {
      // Point sprites replace the stage's coordinates by the position within the point. Projected
      // coordinates are divided by their last transformed component: index 2 for a count of 3,
      // index 3 for 4.
      if (k.pointSprite)
        Addf(s, "  tex = texture(uTex[%d], gl_PointCoord);\n", st);
      else if (t.projectedBy)
        Addf(s, "  tex = texture(uTex[%d], vTex%d.xy / vTex%d[%d]);\n", st, st, st, t.projectedBy);
      else
        Addf(s, "  tex = texture(uTex[%d], vTex%d.xy);\n", st, st);
    }
    Addf(s, "  a1 = %s; a2 = %s;\n", Argument(t.colorArg1).c_str(), Argument(t.colorArg2).c_str());
    Addf(s, "  rgb = %s;\n", Operation(t.colorOp));
    // The arguments are loaded anew for alpha, but current changes only after both halves are
    // done, so both see the previous stage's result. Without an alpha operation the earlier alpha
    // passes through.
    if (t.alphaOp && t.alphaOp != D3DTOP_DISABLE) {
      Addf(s, "  a1 = %s; a2 = %s;\n", Argument(t.alphaArg1).c_str(), Argument(t.alphaArg2).c_str());
      Addf(s, "  alpha = %s;\n", Operation(t.alphaOp));
    } else {
      Add(s, "  alpha = current;\n");
    }
    // Clamping after every stage matters: a 4x modulate that reaches 1.6 enters the next stage as
    // 1.0.
    Add(s, "  current = clamp(vec4(rgb.rgb, alpha.a), 0.0, 1.0);\n");
  }
  if (k.specular) Add(s, "  current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n");
  // Fog comes after specular so that it covers highlights too, and it leaves alpha alone, so the
  // alpha test below sees the value from the stages.
  if (k.fog) Add(s, "  current.rgb = mix(uFogColor.rgb, current.rgb, vFog);\n");
  if (k.alphaFunc) Addf(s, "  { float a = current.a, r = uAlphaRef; if (!(%s)) discard; }\n", Compare(k.alphaFunc));
  Add(s, "  oColor = current;\n}\n");
}

// The source with each line numbered, as a failed compile or link reports it.
void PrintNumbered(const char* what, const std::string& source) {
  std::fprintf(stderr, "d3d8: %s shader:\n", what);
  int line = 1;
  size_t start = 0;
  while (start < source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string::npos) end = source.size();
    std::fprintf(stderr, "%4d  %.*s\n", line++, static_cast<int>(end - start), source.c_str() + start);
    start = end + 1;
  }
}

std::string InfoLog(GLuint object, bool program) {
  GLint length = 0;
  if (program) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  // A length of 0 means there is no log. The string still gets one zero byte, so taking its first
  // element's address is valid and the result comes out empty.
  std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
  if (program) glGetProgramInfoLog(object, length, nullptr, &log[0]);
  else glGetShaderInfoLog(object, length, nullptr, &log[0]);
  log.resize(std::strlen(log.c_str()));
  return log;
}

// Returns a shader the caller must delete, or 0 after printing the log and the numbered source.
GLuint Compile(GLenum type, const std::string& source) {
  const GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    std::fprintf(stderr, "d3d8: shader compile failed: %s\n", InfoLog(shader, false).c_str());
    PrintNumbered(type == GL_VERTEX_SHADER ? "vertex" : "fragment", source);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Used while building the key: a stage for which this is true can't run without a bound texture.
// Arguments the operation ignores don't count.
bool ReadsTexture(DWORD op, DWORD arg1, DWORD arg2) {
  if (op == D3DTOP_DISABLE) return false;
  if (op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM) return true;
  const bool one = (arg1 & D3DTA_SELECTMASK) == D3DTA_TEXTURE;
  const bool two = (arg2 & D3DTA_SELECTMASK) == D3DTA_TEXTURE;
  if (op == D3DTOP_SELECTARG1) return one;
  if (op == D3DTOP_SELECTARG2) return two;
  return one || two;
}

}  // namespace

// Fields start at zero, and state that has no effect is left there, such as light types when
// lighting is off. Draws that need the same shader thus get the same key instead of compiling
// duplicates.
ShaderKey BuildShaderKey(const DeviceState& state, const VertexLayout& l, D3DPRIMITIVETYPE primitive) {
  ShaderKey key{};
  VertexKey& v = key.vertex;
  FragmentKey& f = key.fragment;
  const DWORD* rs = state.renderStates;
  const bool points = primitive == D3DPT_POINTLIST;
  // Four position floats mean screen-space vertices with 1/w, for which transforms, lighting, fog
  // and generated coordinates are all switched off below.
  const bool rhw = l.positionFloats == 4;
  v.pretransformed = rhw;
  // Only blending with a single weight is generated; with other blend settings the vertex uses the
  // first world matrix alone.
  v.hasWeight = !rhw && l.blendWeights > 0 && rs[D3DRS_VERTEXBLEND] == D3DVBF_1WEIGHTS;
  v.hasNormal = !rhw && l.normal >= 0;
  v.hasDiffuse = l.diffuse >= 0;
  v.hasSpecular = l.specular >= 0;
  v.hasPointSize = points && l.pointSize >= 0;
  f.specular = rs[D3DRS_SPECULARENABLE] ? 1 : 0;
  if (!rhw && rs[D3DRS_LIGHTING]) {
    v.lighting = 1;
    v.specular = f.specular;
    v.localViewer = rs[D3DRS_LOCALVIEWER] ? 1 : 0;
    v.normalize = rs[D3DRS_NORMALIZENORMALS] ? 1 : 0;
    // A colour source the vertices lack falls back to the material; otherwise the generated code
    // would take its white or black default as the material colour.
    const auto source = [&](DWORD which) -> uint8_t {
      if (!rs[D3DRS_COLORVERTEX]) return D3DMCS_MATERIAL;
      const DWORD s = rs[which];
      if (s == D3DMCS_COLOR1 && l.diffuse >= 0) return D3DMCS_COLOR1;
      if (s == D3DMCS_COLOR2 && l.specular >= 0) return D3DMCS_COLOR2;
      return D3DMCS_MATERIAL;
    };
    v.diffuseSource = source(D3DRS_DIFFUSEMATERIALSOURCE);
    v.ambientSource = source(D3DRS_AMBIENTMATERIALSOURCE);
    v.specularSource = source(D3DRS_SPECULARMATERIALSOURCE);
    v.emissiveSource = source(D3DRS_EMISSIVEMATERIALSOURCE);
    int n = 0;
    // Packs the enabled lights without gaps: slots 2 and 5 become lights 0 and 1. Enabled lights
    // beyond kLights are ignored.
    for (const LightSlot& slot : state.lights) {
      if (!slot.enabled) continue;
      v.SetLightType(n++, static_cast<int>(slot.light.Type));
      if (n == kLights) break;
    }
  }
  if (!rhw && rs[D3DRS_FOGENABLE]) {
    // The table mode wins over the vertex mode when both are set, though either one is evaluated
    // per vertex here. An unknown mode turns fog off in both shaders.
    const DWORD mode = rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? rs[D3DRS_FOGTABLEMODE]
                                                             : rs[D3DRS_FOGVERTEXMODE];
    v.fogMode = mode <= D3DFOG_LINEAR ? mode : 0;
    f.fog = v.fogMode != 0;
  }
  v.points = points;
  v.pointScale = points && !rhw && rs[D3DRS_POINTSCALEENABLE];
  f.pointSprite = points && rs[D3DRS_POINTSPRITEENABLE];
  v.flat = f.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
  // A stage runs unless it is disabled or reads a texture that is not bound; either way it
  // ends the cascade and the result so far is the output.
  for (int s = 0; s < kStages; ++s) {
    const DWORD* t = state.stageStates[s];
    const DWORD op = t[D3DTSS_COLOROP];
    if (op == D3DTOP_DISABLE || op < D3DTOP_DISABLE || op > D3DTOP_LERP) break;
    const bool reads = ReadsTexture(op, t[D3DTSS_COLORARG1], t[D3DTSS_COLORARG2]) ||
                       ReadsTexture(t[D3DTSS_ALPHAOP], t[D3DTSS_ALPHAARG1], t[D3DTSS_ALPHAARG2]);
    // A missing texture ends the cascade even if only the alpha half reads it, because a stage
    // runs as a whole or not at all.
    if (reads && !state.textures[s]) break;
    FragmentStageKey& fs = f.stage[s];
    fs.colorOp = static_cast<uint8_t>(op);
    // The mask keeps the argument selector and the complement and alpha-replicate flags.
    fs.colorArg1 = static_cast<uint8_t>(t[D3DTSS_COLORARG1] & 0x3f);
    fs.colorArg2 = static_cast<uint8_t>(t[D3DTSS_COLORARG2] & 0x3f);
    const DWORD aop = t[D3DTSS_ALPHAOP];
    fs.alphaOp = aop >= D3DTOP_DISABLE && aop <= D3DTOP_LERP ? static_cast<uint8_t>(aop)
                                                             : static_cast<uint8_t>(D3DTOP_DISABLE);
    fs.alphaArg1 = static_cast<uint8_t>(t[D3DTSS_ALPHAARG1] & 0x3f);
    fs.alphaArg2 = static_cast<uint8_t>(t[D3DTSS_ALPHAARG2] & 0x3f);
    VertexStageKey& vs = v.stage[s];
    vs.active = 1;
    // The low half is the coordinate set and the high half the generation mode: 0x20001 means set
    // 1 with mode 2, the camera-space position. Unknown modes fall back to the vertex's set.
    const DWORD tci = t[D3DTSS_TEXCOORDINDEX];
    const DWORD gen = tci >> 16;
    vs.texGen = rhw || gen > 3 ? 0 : gen;
    vs.texIndex = std::min<DWORD>(tci & 0xffff, 7);
    vs.texSetSize = vs.texIndex < l.texSets ? l.texFloats[vs.texIndex] : 0;
    const DWORD flags = t[D3DTSS_TEXTURETRANSFORMFLAGS];
    if (!rhw) {
      // The low byte is the number of transformed components, with the projected flag above it:
      // 0x103 gives a count of 3 and a divisor at index 2. A divisor index of 0 means no
      // projection, so counts below 2 never project.
      vs.texCount = std::min<DWORD>(flags & 0xff, 4);
      if ((flags & D3DTTFF_PROJECTED) && vs.texCount > 1) fs.projectedBy = static_cast<uint8_t>(vs.texCount - 1);
    }
  }
  // An always-passing test stays at zero, so no test is generated. Out-of-range functions are
  // pulled to the nearest valid one, which makes 0 reject every fragment.
  if (rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS)
    f.alphaFunc = std::clamp<DWORD>(rs[D3DRS_ALPHAFUNC], D3DCMP_NEVER, D3DCMP_ALWAYS);
  return key;
}

// Lists the transform block members that VertexShader's code reads for this key: none for
// screen-space vertices, all four for blended ones with normals. A change to the position or
// normal code there has to be repeated here.
uint8_t TransformPartsOf(const VertexKey& k) {
  if (k.pretransformed) return 0;
  uint8_t parts = kWorldView0Part | (k.hasNormal ? kNormal0Part : 0);
  if (k.hasWeight) parts |= kWorldView1Part | (k.hasNormal ? kNormal1Part : 0);
  return parts;
}

// Makes no GL calls, so it can run without a context. Earlier contents of both strings are
// discarded.
void GenerateShaders(const ShaderKey& key, std::string* vertex, std::string* fragment) {
  vertex->clear();
  fragment->clear();
  VertexShader(key.vertex, *vertex);
  FragmentShader(key.fragment, *fragment);
}

// Deletes no GL programs itself; Clear does that and has to run while the context is still
// current.
ProgramCache::~ProgramCache() = default;

// Returns a program the cache owns, or null if it could not be built.
Program* ProgramCache::Get(const ShaderKey& key) {
  auto found = programs_.find(key);
  if (found != programs_.end()) return found->second.name ? &found->second : nullptr;

  // The entry is made before compiling, so a failed key stays stored with name 0. Later draws with
  // it get null at once instead of compiling and printing the errors again.
  Program& program = programs_[key];
  std::string vs, fs;
  GenerateShaders(key, &vs, &fs);
  const GLuint v = Compile(GL_VERTEX_SHADER, vs);
  const GLuint f = Compile(GL_FRAGMENT_SHADER, fs);
  if (!v || !f) {
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    return nullptr;
  }
  const GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // Attached shaders are only marked for deletion here; GL frees them together with the program.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    std::fprintf(stderr, "d3d8: program link failed: %s\n", InfoLog(p, true).c_str());
    PrintNumbered("vertex", vs);
    PrintNumbered("fragment", fs);
    glDeleteProgram(p);
    return nullptr;
  }
  program.name = p;
// Inside the macro, name is the parameter, so each expansion sets the member named after that
// uniform, not the program's GL name. A uniform the linker dropped gets -1, which glUniform calls
// ignore.
#define D3D8_LOOKUP(name, type, count, stages) program.name = glGetUniformLocation(p, #name);
  D3D8_UNIFORMS(D3D8_LOOKUP)
#undef D3D8_LOOKUP
  program.transformParts = TransformPartsOf(key.vertex);
  const GLuint block = glGetUniformBlockIndex(p, TransformsBlock::kName);
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(p, block, TransformsBlock::kBinding);
  // Sampler values belong to the program, so they are set once, with stage i reading unit i.
  // glUniform needs the program in use, so a successful build leaves it current, while a lookup
  // that hits changes no GL state.
  glUseProgram(p);
  GLint units[kStages];
  for (int i = 0; i < kStages; ++i) units[i] = i;
  glUniform1iv(program.uTex, kStages, units);
  return &program;
}

// Pointers handed out by Get are invalid afterwards. Failed entries go too, so their keys are
// compiled again when next asked for.
void ProgramCache::Clear() {
  for (auto& entry : programs_)
    if (entry.second.name) glDeleteProgram(entry.second.name);
  programs_.clear();
}

}  // namespace d3d8
