#include "d3d8_shader.h"

#include <cstdio>

namespace d3d8 {
namespace {

void Add(std::string& s, const char* text) { s += text; }

template <class... Args>
void Addf(std::string& s, const char* format, Args... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, args...);
  s += buffer;
}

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
  if (arg & D3DTA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
  if (arg & D3DTA_ALPHAREPLICATE) base = base + ".aaaa";
  return base;
}

// Result of a stage operation on vec4 arguments a1 and a2.
const char* Operation(int op) {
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
    case D3DTOP_DOTPRODUCT3: return "vec4(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5))";
    default: return "a1 * a2";  // modulate, and the operations the pipeline does not offer
  }
}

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

void VertexShader(const ShaderKey& k, std::string& s) {
  const char* interp = k.flat ? "flat " : "";
  Add(s, "#version 330 core\n");
  Add(s, "layout(location = 0) in vec4 aPos;\n");
  if (k.hasWeight) Add(s, "layout(location = 1) in float aWeight;\n");
  if (k.hasNormal) Add(s, "layout(location = 2) in vec3 aNormal;\n");
  if (k.hasDiffuse) Add(s, "layout(location = 3) in vec4 aDiffuse;\n");
  if (k.hasSpecular) Add(s, "layout(location = 4) in vec4 aSpecular;\n");
  if (k.hasPointSize) Add(s, "layout(location = 5) in float aPointSize;\n");
  bool declared[8] = {};
  for (int st = 0; st < kStages; ++st) {
    if (k.colorOp[st] && k.texGen[st] == 0 && k.texSetSize[st] && !declared[k.texIndex[st]]) {
      declared[k.texIndex[st]] = true;
      Addf(s, "layout(location = %d) in vec4 aTex%d;\n", 6 + k.texIndex[st], k.texIndex[st]);
    }
  }
  Add(s,
      "uniform mat4 uWorldView0, uWorldView1, uProj;\n"
      "uniform mat3 uNormal0, uNormal1;\n"
      "uniform vec4 uAdjust, uViewportRect;\n"
      "uniform vec4 uMatDiffuse, uMatAmbient, uMatSpecular, uMatEmissive;\n"
      "uniform float uMatPower;\n"
      "uniform vec4 uGlobalAmbient;\n"
      "uniform vec4 uLightDiffuse[8], uLightSpecular[8], uLightAmbient[8];\n"
      "uniform vec4 uLightPos[8], uLightDir[8], uLightAtt[8], uLightSpot[8];\n"
      "uniform vec4 uFog;\n"
      "uniform mat4 uTexMatrix[2];\n"
      "uniform vec4 uPoint, uPointScale;\n");
  Addf(s, "%sout vec4 vDiffuse;\n%sout vec4 vSpecular;\n", interp, interp);
  Add(s, "out vec4 vTex0, vTex1;\nout float vFog;\n");
  Add(s, "void main() {\n");
  Addf(s, "  vec4 vd = %s;\n", k.hasDiffuse ? "aDiffuse" : "vec4(1.0)");
  Addf(s, "  vec4 vs = %s;\n", k.hasSpecular ? "aSpecular" : "vec4(0.0)");
  Add(s, "  vec4 c;\n  vec3 cam = vec3(0.0);\n  vec3 n = vec3(0.0);\n");
  if (k.pretransformed) {
    Add(s,
        "  float w = aPos.w > 0.0 ? 1.0 / aPos.w : 1.0;\n"
        "  c = vec4((aPos.x - uViewportRect.x) / uViewportRect.z * 2.0 - 1.0,\n"
        "           1.0 - (aPos.y - uViewportRect.y) / uViewportRect.w * 2.0, aPos.z, 1.0) * w;\n");
  } else {
    Add(s, "  vec4 p = vec4(aPos.xyz, 1.0);\n");
    if (k.hasWeight) {
      Add(s,
          "  vec4 cam4 = aWeight * (uWorldView0 * p) + (1.0 - aWeight) * (uWorldView1 * p);\n");
      if (k.hasNormal)
        Add(s, "  n = aWeight * (uNormal0 * aNormal) + (1.0 - aWeight) * (uNormal1 * aNormal);\n");
    } else {
      Add(s, "  vec4 cam4 = uWorldView0 * p;\n");
      if (k.hasNormal) Add(s, "  n = uNormal0 * aNormal;\n");
    }
    Add(s, "  cam = cam4.xyz;\n");
    if (k.normalize && k.hasNormal) Add(s, "  if (dot(n, n) > 0.0) n = normalize(n);\n");
    Add(s, "  c = uProj * cam4;\n");
  }
  // Direct3D's pixel centres and top row: shift by half a pixel and flip y, so that row
  // 0 of every target is the top; depth 0..1 becomes GL's -1..1.
  Add(s, "  gl_Position = vec4(c.x + c.w * uAdjust.x, -c.y + c.w * uAdjust.y, 2.0 * c.z - c.w, c.w);\n");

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
    for (int i = 0; i < kLights; ++i) {
      const int type = k.lightType[i];
      if (!type) continue;
      Add(s, "  {\n    vec3 L; float att = 1.0;\n");
      if (type == D3DLIGHT_DIRECTIONAL) {
        Addf(s, "    L = uLightDir[%d].xyz;\n", i);
      } else {
        Addf(s,
             "    vec3 d = uLightPos[%d].xyz - cam; float dist = length(d);\n"
             "    L = dist > 0.0 ? d / dist : vec3(0.0);\n"
             "    if (dist > uLightPos[%d].w) att = 0.0;\n"
             "    else if (uLightAtt[%d].w == 0.0) {\n"
             "      float q = uLightAtt[%d].x + uLightAtt[%d].y * dist + uLightAtt[%d].z * dist * dist;\n"
             "      att = q > 0.0 ? 1.0 / q : 1.0;\n    }\n",
             i, i, i, i, i, i);
        if (type == D3DLIGHT_SPOT)
          Addf(s,
               "    float rho = dot(-L, uLightDir[%d].xyz);\n"
               "    if (rho <= uLightSpot[%d].y) att = 0.0;\n"
               "    else if (rho < uLightSpot[%d].x)\n"
               "      att *= pow((rho - uLightSpot[%d].y) / (uLightSpot[%d].x - uLightSpot[%d].y), uLightSpot[%d].z);\n",
               i, i, i, i, i, i, i);
      }
      Addf(s, "    amb += att * uLightAmbient[%d].rgb;\n", i);
      Add(s, "    float ndl = dot(n, L);\n    if (ndl > 0.0) {\n");
      Addf(s, "      dif += att * ndl * uLightDiffuse[%d].rgb;\n", i);
      if (k.specular)
        Addf(s,
             "      vec3 h = normalize(L + toEye); float ndh = max(dot(n, h), 0.0);\n"
             "      spe += att * uLightSpecular[%d].rgb * (uMatPower > 0.0 ? pow(ndh, uMatPower) : 1.0);\n",
             i);
      Add(s, "    }\n  }\n");
    }
    Add(s,
        "  vDiffuse = clamp(vec4(me.rgb + ma.rgb * amb + md.rgb * dif, md.a), 0.0, 1.0);\n"
        "  vSpecular = clamp(vec4(ms.rgb * spe, ms.a), 0.0, 1.0);\n");
  } else {
    Add(s, "  vDiffuse = vd;\n  vSpecular = vs;\n");
  }

  switch (k.fogMode) {
    case D3DFOG_LINEAR: Add(s, "  vFog = clamp((uFog.y - cam.z) * uFog.w, 0.0, 1.0);\n"); break;
    case D3DFOG_EXP: Add(s, "  vFog = clamp(exp(-uFog.z * cam.z), 0.0, 1.0);\n"); break;
    case D3DFOG_EXP2: Add(s, "  vFog = clamp(exp(-(uFog.z * cam.z) * (uFog.z * cam.z)), 0.0, 1.0);\n"); break;
    default: Add(s, "  vFog = 1.0;\n"); break;
  }

  for (int st = 0; st < kStages; ++st) {
    if (!k.colorOp[st]) {
      Addf(s, "  vTex%d = vec4(0.0);\n", st);
      continue;
    }
    Add(s, "  {\n    vec4 t;\n");
    switch (k.texGen[st]) {
      case 1: Add(s, "    t = vec4(n, 1.0);\n"); break;
      case 2: Add(s, "    t = vec4(cam, 1.0);\n"); break;
      case 3:
        Add(s, "    vec3 e = dot(cam, cam) > 0.0 ? normalize(cam) : vec3(0.0, 0.0, 1.0);\n"
               "    t = vec4(reflect(e, n), 1.0);\n");
        break;
      default:
        switch (k.texSetSize[st]) {
          case 0: Add(s, "    t = vec4(0.0, 0.0, 1.0, 0.0);\n"); break;
          case 1: Addf(s, "    t = vec4(aTex%d.x, 1.0, 0.0, 0.0);\n", k.texIndex[st]); break;
          case 2: Addf(s, "    t = vec4(aTex%d.xy, 1.0, 0.0);\n", k.texIndex[st]); break;
          case 3: Addf(s, "    t = vec4(aTex%d.xyz, 1.0);\n", k.texIndex[st]); break;
          default: Addf(s, "    t = aTex%d;\n", k.texIndex[st]); break;
        }
    }
    if (k.texCount[st]) Addf(s, "    t = uTexMatrix[%d] * t;\n", st);
    Addf(s, "    vTex%d = t;\n  }\n", st);
  }

  if (k.points) {
    if (k.pointScale)
      Add(s,
          "  float de = length(cam);\n"
          "  float q = uPointScale.x + uPointScale.y * de + uPointScale.z * de * de;\n"
          "  float size = q > 0.0 ? uPoint.w * PSIZE * sqrt(1.0 / q) : uPoint.z;\n");
    else
      Add(s, "  float size = PSIZE;\n");
    Add(s, "  gl_PointSize = clamp(size, uPoint.y, uPoint.z);\n");
    const std::string psize = k.hasPointSize ? "aPointSize" : "uPoint.x";
    for (size_t at = s.find("PSIZE"); at != std::string::npos; at = s.find("PSIZE"))
      s.replace(at, 5, psize);
  }
  Add(s, "}\n");
}

void FragmentShader(const ShaderKey& k, std::string& s) {
  const char* interp = k.flat ? "flat " : "";
  Add(s, "#version 330 core\n");
  Addf(s, "%sin vec4 vDiffuse;\n%sin vec4 vSpecular;\n", interp, interp);
  Add(s,
      "in vec4 vTex0, vTex1;\nin float vFog;\n"
      "uniform sampler2D uTex0, uTex1;\n"
      "uniform vec4 uTextureFactor, uFogColor;\n"
      "uniform float uAlphaRef;\n"
      "out vec4 oColor;\n"
      "void main() {\n"
      "  vec4 diffuse = vDiffuse, specular = vSpecular, current = diffuse, tex = vec4(0.0);\n"
      "  vec4 a1, a2; vec4 rgb, alpha;\n");
  for (int st = 0; st < kStages; ++st) {
    if (!k.colorOp[st]) break;
    const auto reads = [](int op, int arg, int which) {
      if ((arg & D3DTA_SELECTMASK) != D3DTA_TEXTURE) return false;
      if (op == D3DTOP_SELECTARG1) return which == 1;
      if (op == D3DTOP_SELECTARG2) return which == 2;
      return op != D3DTOP_DISABLE;
    };
    const bool sample = reads(k.colorOp[st], k.colorArg1[st], 1) ||
                        reads(k.colorOp[st], k.colorArg2[st], 2) ||
                        reads(k.alphaOp[st], k.alphaArg1[st], 1) ||
                        reads(k.alphaOp[st], k.alphaArg2[st], 2) ||
                        k.colorOp[st] == D3DTOP_BLENDTEXTUREALPHA ||
                        k.colorOp[st] == D3DTOP_BLENDTEXTUREALPHAPM ||
                        k.alphaOp[st] == D3DTOP_BLENDTEXTUREALPHA ||
                        k.alphaOp[st] == D3DTOP_BLENDTEXTUREALPHAPM;
    if (sample) {
      if (k.pointSprite)
        Addf(s, "  tex = texture(uTex%d, gl_PointCoord);\n", st);
      else if (k.texProjected[st] && k.texCount[st] > 1)
        Addf(s, "  tex = texture(uTex%d, vTex%d.xy / vTex%d[%d]);\n", st, st, st, k.texCount[st] - 1);
      else
        Addf(s, "  tex = texture(uTex%d, vTex%d.xy);\n", st, st);
    }
    Addf(s, "  a1 = %s; a2 = %s;\n", Argument(k.colorArg1[st]).c_str(), Argument(k.colorArg2[st]).c_str());
    Addf(s, "  rgb = %s;\n", Operation(k.colorOp[st]));
    if (k.alphaOp[st] && k.alphaOp[st] != D3DTOP_DISABLE) {
      Addf(s, "  a1 = %s; a2 = %s;\n", Argument(k.alphaArg1[st]).c_str(), Argument(k.alphaArg2[st]).c_str());
      Addf(s, "  alpha = %s;\n", Operation(k.alphaOp[st]));
    } else {
      Add(s, "  alpha = current;\n");
    }
    Add(s, "  current = clamp(vec4(rgb.rgb, alpha.a), 0.0, 1.0);\n");
  }
  if (k.specular) Add(s, "  current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n");
  if (k.fogMode) Add(s, "  current.rgb = mix(uFogColor.rgb, current.rgb, vFog);\n");
  if (k.alphaFunc) Addf(s, "  { float a = current.a, r = uAlphaRef; if (!(%s)) discard; }\n", Compare(k.alphaFunc));
  Add(s, "  oColor = current;\n}\n");
}

GLuint Compile(GLenum type, const std::string& source) {
  const GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "d3d8: shader compile failed: %s\n", log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

void GenerateShaders(const ShaderKey& key, std::string* vertex, std::string* fragment) {
  vertex->clear();
  fragment->clear();
  VertexShader(key, *vertex);
  FragmentShader(key, *fragment);
}

ProgramCache::~ProgramCache() = default;

Program* ProgramCache::get(const ShaderKey& key) {
  auto found = programs_.find(key);
  if (found != programs_.end()) return found->second.name ? &found->second : nullptr;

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
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    std::fprintf(stderr, "d3d8: program link failed: %s\n", log);
    glDeleteProgram(p);
    return nullptr;
  }
  program.name = p;
  const auto at = [p](const char* name) { return glGetUniformLocation(p, name); };
  program.worldView0 = at("uWorldView0");
  program.worldView1 = at("uWorldView1");
  program.normal0 = at("uNormal0");
  program.normal1 = at("uNormal1");
  program.proj = at("uProj");
  program.adjust = at("uAdjust");
  program.viewportRect = at("uViewportRect");
  program.matDiffuse = at("uMatDiffuse");
  program.matAmbient = at("uMatAmbient");
  program.matSpecular = at("uMatSpecular");
  program.matEmissive = at("uMatEmissive");
  program.matPower = at("uMatPower");
  program.globalAmbient = at("uGlobalAmbient");
  program.lightDiffuse = at("uLightDiffuse");
  program.lightSpecular = at("uLightSpecular");
  program.lightAmbient = at("uLightAmbient");
  program.lightPos = at("uLightPos");
  program.lightDir = at("uLightDir");
  program.lightAtt = at("uLightAtt");
  program.lightSpot = at("uLightSpot");
  program.fog = at("uFog");
  program.fogColor = at("uFogColor");
  program.texMatrix = at("uTexMatrix");
  program.point = at("uPoint");
  program.pointScale = at("uPointScale");
  program.textureFactor = at("uTextureFactor");
  program.alphaRef = at("uAlphaRef");
  glUseProgram(p);
  glUniform1i(at("uTex0"), 0);
  glUniform1i(at("uTex1"), 1);
  return &program;
}

void ProgramCache::clear() {
  for (auto& entry : programs_)
    if (entry.second.name) glDeleteProgram(entry.second.name);
  programs_.clear();
}

}  // namespace d3d8
