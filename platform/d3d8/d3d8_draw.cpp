// The draw path: vertex layouts, the program key, uniforms, raster state and the draw calls.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "d3d8_device.h"
#include "d3d8_math.h"

namespace d3d8 {
namespace {

// Direct3D's pixel centres are on whole coordinates, GL's half way between: moving the picture by
// exactly half a pixel puts each Direct3D centre on a GL sample point. An edge through a centre
// then takes the rasteriser's own tie-break, which with GL's default lower-left clip origin is
// top-left in framebuffer rows; row 0 is our top, so that is Direct3D's top-left rule. (An
// upper-left clip origin turns it into a bottom-left rule.)
constexpr float kCentreShift = 0.5f;

// Float-valued render states arrive as raw bits in a DWORD; the memcpy reads them back without
// breaking the aliasing rules, so 0x3f800000 gives 1.0.
float AsFloat(DWORD bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Unpacks 0xAARRGGBB into the r, g, b, a order GL takes: 0x80ff0000 becomes 1, 0, 0, 0.502.
void Colour(D3DCOLOR c, float out[4]) {
  out[0] = ((c >> 16) & 0xff) / 255.0f;
  out[1] = ((c >> 8) & 0xff) / 255.0f;
  out[2] = (c & 0xff) / 255.0f;
  out[3] = ((c >> 24) & 0xff) / 255.0f;
}

// GL_INVALID_ENUM doubles as the mark of an unknown type: the draw calls test for it and refuse
// before they touch GL.
GLenum Mode(D3DPRIMITIVETYPE type) {
  switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_INVALID_ENUM;
  }
}

// Vertices a draw of n primitives uses; 0 for an unknown type.
UINT VertexCount(D3DPRIMITIVETYPE type, UINT n) {
  // Strips and fans share vertices between neighbours, so four triangles take 12 vertices as a
  // list but 6 as a strip.
  switch (type) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return n * 2;
    case D3DPT_LINESTRIP: return n + 1;
    case D3DPT_TRIANGLELIST: return n * 3;
    case D3DPT_TRIANGLESTRIP: case D3DPT_TRIANGLEFAN: return n + 2;
    default: return 0;
  }
}

// Serves both the depth and the stencil test. A value outside the list falls to GL_ALWAYS, so it
// lets fragments through.
GLenum Compare(DWORD func) {
  switch (func) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// The two BOTH blend modes have no entry here and would come out as GL_ONE; ApplyRaster splits
// them into a source and a destination factor first.
GLenum BlendFactor(DWORD blend) {
  switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
  }
}

// The names cross over: Direct3D's plain INCR and DECR wrap, while GL's plain GL_INCR and GL_DECR
// clamp. The SAT forms therefore map to the plain GL ones and the plain forms to the _WRAP ones.
GLenum StencilOp(DWORD op) {
  switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

// MIRRORONCE shares GL_MIRRORED_REPEAT, which gives the same result for coordinates from -1 to 1.
GLint Address(DWORD mode) {
  switch (mode) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
  }
}

}  // namespace

// Brings the uniform block shared by the programs up to date, but only for the parts asked for.
// transformsHeld_ is a bit set of the parts that are right for transformsVersion_, so work is put
// off until a program that reads a part is used.
void Device::UploadTransforms(uint8_t parts) {
  if (!transformsBuffer_) {
    // Bound before the first draw: every program has the block, whether it reads it or not.
    IssueDraws();
    glGenBuffers(1, &transformsBuffer_);
    glBindBuffer(GL_UNIFORM_BUFFER, transformsBuffer_);
    glBufferData(GL_UNIFORM_BUFFER, TransformsBlock::kSize, nullptr, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, TransformsBlock::kBinding, transformsBuffer_);
  }
  // A new transform version makes each part held so far stale, including those this program does
  // not ask for.
  if (transformsVersion_ != versions_[kTransforms]) {
    transformsVersion_ = versions_[kTransforms];
    transformsHeld_ = 0;
  }
  // If a first program took the world-view matrix and a second also wants its normal matrix, just
  // the normal bit is left here and just those bytes are written.
  const uint8_t missing = parts & ~transformsHeld_;
  if (!missing) return;
  // The queued draws read the block as it is.
  IssueDraws();
  glBindBuffer(GL_UNIFORM_BUFFER, transformsBuffer_);
  // Only what the program reads: the second matrix serves vertex blending alone, the normal
  // matrices normals. Each world-view matrix is followed by its normal matrix, a mat3 of three
  // vec4 columns, so the two go in one write.
  const auto world = [&](int i, uint8_t viewPart, uint8_t normalPart, GLintptr at) {
    if (!(missing & (viewPart | normalPart))) return;
    float data[16 + 12];
    // Direct3D transforms row vectors, so the world matrix stands on the left of the view matrix.
    const D3DMATRIX wv = Multiply(state_.world[i], state_.view);
    std::memcpy(data, &wv._11, sizeof wv);
    // The range to write is kept in bytes within the block: 64 for the matrix, then 48 for the
    // normal matrix. With both missing it runs from at to at + 112; with the normal matrix alone,
    // from at + 64 to at + 112.
    GLintptr from = at, to = at + 64;
    if (missing & normalPart) {
      // Nine packed floats are spread over three columns of four, with the fourth float zero:
      // n[3], the start of column 1, lands in data[20].
      float n[9];
      NormalMatrix(wv, n);
      for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r) data[16 + 4 * c + r] = r < 3 ? n[3 * c + r] : 0.0f;
      to += 48;
    }
    if (!(missing & viewPart)) from += 64;
    // data counts in floats and the range in bytes, hence the division: skipping the 64-byte
    // matrix starts the source at data[16].
    glBufferSubData(GL_UNIFORM_BUFFER, from, to - from, data + (from - at) / 4);
  };
  static_assert(TransformsBlock::kNormal0 == TransformsBlock::kWorldView0 + 64 &&
                TransformsBlock::kNormal1 == TransformsBlock::kWorldView1 + 64);
  world(0, kWorldView0Part, kNormal0Part, TransformsBlock::kWorldView0);
  world(1, kWorldView1Part, kNormal1Part, TransformsBlock::kWorldView1);
  transformsHeld_ |= missing;
}

// Uniform values belong to a program object, so each program carries a stamp of the state versions
// it last received, and a group is sent again only when its stamp differs. The glUniform calls
// write to the program in use, so p must already be current, as PrepareDraw arranges.
void Device::UploadUniforms(Program& p) {
  UploadTransforms(p.transformParts);
  // Without this the comparison below would differ after a transform change alone and send out the
  // queue for nothing.
  p.stamp[kTransforms] = versions_[kTransforms];  // the block is shared, not the program's
  if (std::memcmp(p.stamp, versions_, sizeof versions_) == 0) return;
  // Queued draws use the program's present uniform values, so they must go out before the first
  // one changes.
  IssueDraws();
  if (p.stamp[kProjection] != versions_[kProjection]) {
    p.stamp[kProjection] = versions_[kProjection];
    glUniformMatrix4fv(p.uProj, 1, GL_FALSE, &state_.projection._11);
    const float w = static_cast<float>(state_.viewport.Width), h = static_cast<float>(state_.viewport.Height);
    // Clip space is 2 units wide over w pixels, so half a pixel is 1 / w: 1 / 640 for a 640-pixel
    // viewport. These values come from the viewport, so a viewport change has to raise the
    // kProjection version too.
    glUniform4f(p.uAdjust, 2.0f * kCentreShift / w, 2.0f * kCentreShift / h, 0.0f, 0.0f);
    glUniform4f(p.uViewportRect, static_cast<float>(state_.viewport.X), static_cast<float>(state_.viewport.Y), w, h);
  }
  if (p.stamp[kMaterial] != versions_[kMaterial]) {
    p.stamp[kMaterial] = versions_[kMaterial];
    glUniform4fv(p.uMatDiffuse, 1, &state_.material.Diffuse.r);
    glUniform4fv(p.uMatAmbient, 1, &state_.material.Ambient.r);
    glUniform4fv(p.uMatSpecular, 1, &state_.material.Specular.r);
    glUniform4fv(p.uMatEmissive, 1, &state_.material.Emissive.r);
    glUniform1f(p.uMatPower, state_.material.Power);
  }
  if (p.stamp[kLightsGroup] != versions_[kLightsGroup]) {
    p.stamp[kLightsGroup] = versions_[kLightsGroup];
    float ambient[4];
    Colour(state_.renderStates[D3DRS_AMBIENT], ambient);
    glUniform4fv(p.uGlobalAmbient, 1, ambient);
    // Enabled lights are packed to the front without gaps: with slots 0 and 3 enabled, they fill
    // entries 0 and 1.
    float diffuse[kLights][4] = {}, specular[kLights][4] = {}, lightAmbient[kLights][4] = {};
    float pos[kLights][4] = {}, dir[kLights][4] = {}, att[kLights][4] = {}, spot[kLights][4] = {};
    int n = 0;
    for (const LightSlot& slot : state_.lights) {
      if (!slot.enabled) continue;
      const D3DLIGHT8& L = slot.light;
      std::memcpy(diffuse[n], &L.Diffuse, sizeof diffuse[n]);
      std::memcpy(specular[n], &L.Specular, sizeof specular[n]);
      std::memcpy(lightAmbient[n], &L.Ambient, sizeof lightAmbient[n]);
      // Positions and directions are sent in view space, so a new view matrix makes this group
      // stale just as a changed light does.
      const D3DVECTOR p3 = TransformPoint(L.Position, state_.view);
      pos[n][0] = p3.x, pos[n][1] = p3.y, pos[n][2] = p3.z, pos[n][3] = L.Range;
      D3DVECTOR d = TransformDirection(L.Direction, state_.view);
      const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      // A zero direction stays zero rather than turning into NaNs through a division by its
      // length.
      if (len > 0.0f) d = {d.x / len, d.y / len, d.z / len};
      // Directional lights shine along Direction: the shader wants the way to the light.
      const float sign = L.Type == D3DLIGHT_DIRECTIONAL ? -1.0f : 1.0f;
      dir[n][0] = sign * d.x, dir[n][1] = sign * d.y, dir[n][2] = sign * d.z;
      att[n][0] = L.Attenuation0, att[n][1] = L.Attenuation1, att[n][2] = L.Attenuation2;
      // The fourth component is 1 only when all three factors are zero, the case in which their
      // sum is zero at every distance and cannot be divided by.
      att[n][3] = L.Attenuation0 == 0.0f && L.Attenuation1 == 0.0f && L.Attenuation2 == 0.0f ? 1.0f : 0.0f;
      // Theta and Phi are full cone angles, while a dot product with the axis measures from the
      // centre, so the cosines are of the half angles: a Theta of 60 degrees gives cos 30, about
      // 0.866.
      spot[n][0] = std::cos(L.Theta * 0.5f), spot[n][1] = std::cos(L.Phi * 0.5f), spot[n][2] = L.Falloff;
      // The arrays hold kLights entries; enabled lights past that number are left out.
      if (++n == kLights) break;
    }
    // The program reads the first n entries only (its key holds the active lights).
    if (n > 0) {
      glUniform4fv(p.uLightDiffuse, n, diffuse[0]);
      glUniform4fv(p.uLightSpecular, n, specular[0]);
      glUniform4fv(p.uLightAmbient, n, lightAmbient[0]);
      glUniform4fv(p.uLightPos, n, pos[0]);
      glUniform4fv(p.uLightDir, n, dir[0]);
      glUniform4fv(p.uLightAtt, n, att[0]);
      glUniform4fv(p.uLightSpot, n, spot[0]);
    }
  }
  if (p.stamp[kFog] != versions_[kFog]) {
    p.stamp[kFog] = versions_[kFog];
    const float start = AsFloat(state_.renderStates[D3DRS_FOGSTART]), end = AsFloat(state_.renderStates[D3DRS_FOGEND]);
    // Start 10 and end 50 give a scale of 0.025. When the two are equal a large finite number
    // takes the place of a division by zero, which makes the fog a step at that distance.
    const float scale = end != start ? 1.0f / (end - start) : 1e20f;
    glUniform4f(p.uFog, start, end, AsFloat(state_.renderStates[D3DRS_FOGDENSITY]), scale);
  }
  if (p.stamp[kTexMatrices] != versions_[kTexMatrices]) {
    p.stamp[kTexMatrices] = versions_[kTexMatrices];
    // One call sends the matrices of all kStages stages, which relies on state_.texture being a
    // contiguous array of 16-float matrices.
    glUniformMatrix4fv(p.uTexMatrix, kStages, GL_FALSE, &state_.texture[0]._11);
  }
  if (p.stamp[kPoint] != versions_[kPoint]) {
    p.stamp[kPoint] = versions_[kPoint];
    // The state may ask for more than the device can draw, so the upper limit is held to the size
    // in caps_. The viewport height sent along makes this group depend on the viewport as well.
    const float maximum = std::min(AsFloat(state_.renderStates[D3DRS_POINTSIZE_MAX]), caps_.MaxPointSize);
    glUniform4f(p.uPoint, AsFloat(state_.renderStates[D3DRS_POINTSIZE]), AsFloat(state_.renderStates[D3DRS_POINTSIZE_MIN]), maximum,
                static_cast<float>(state_.viewport.Height));
    glUniform4f(p.uPointScale, AsFloat(state_.renderStates[D3DRS_POINTSCALE_A]), AsFloat(state_.renderStates[D3DRS_POINTSCALE_B]),
                AsFloat(state_.renderStates[D3DRS_POINTSCALE_C]), 0.0f);
  }
  if (p.stamp[kMisc] != versions_[kMisc]) {
    p.stamp[kMisc] = versions_[kMisc];
    float c[4];
    Colour(state_.renderStates[D3DRS_FOGCOLOR], c);
    glUniform4fv(p.uFogColor, 1, c);
    Colour(state_.renderStates[D3DRS_TEXTUREFACTOR], c);
    glUniform4fv(p.uTextureFactor, 1, c);
    // The reference is an 8-bit value: higher bits are dropped, and 0x80 becomes 128 / 255, about
    // 0.502.
    glUniform1f(p.uAlphaRef, static_cast<float>(state_.renderStates[D3DRS_ALPHAREF] & 0xff) / 255.0f);
  }
}

// The setters here compare against a shadow of what GL holds and skip the call when nothing
// differs. Code that changes such a state directly has to correct its shadow too, or later calls
// will be skipped wrongly.
void Device::Toggle(GLenum capability, int64_t& shadow, bool on) {
  if (!Changed(shadow, on ? 1 : 0)) return;
  if (on) glEnable(capability);
  else glDisable(capability);
}

// Bits 1, 2, 4 and 8 stand for red, green, blue and alpha. Higher bits are cut off before the
// comparison, so they cannot cause a needless GL call.
void Device::SetColourMask(unsigned rgba) {
  if (Changed(gl_.colourMask, rgba & 0xf))
    glColorMask(rgba & 1 ? GL_TRUE : GL_FALSE, rgba & 2 ? GL_TRUE : GL_FALSE, rgba & 4 ? GL_TRUE : GL_FALSE,
                rgba & 8 ? GL_TRUE : GL_FALSE);
}

void Device::SetDepthMask(bool on) {
  if (Changed(gl_.depthMask, on ? 1 : 0)) glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void Device::SetStencilWriteMask(DWORD mask) {
  if (Changed(gl_.stencilWriteMask, mask)) glStencilMask(mask);
}

void Device::SetScissorTest(bool on) { Toggle(GL_SCISSOR_TEST, gl_.scissor, on); }

// When both binding points have to move to the same framebuffer, one GL_FRAMEBUFFER bind sets the
// two together. In the other cases each point is compared and bound by itself.
void Device::BindFramebuffers(GLuint draw, GLuint read) {
  if (draw == read && gl_.drawFbo != draw && gl_.readFbo != read) {
    glBindFramebuffer(GL_FRAMEBUFFER, draw);
    gl_.drawFbo = gl_.readFbo = draw;
    return;
  }
  if (Changed(gl_.drawFbo, draw)) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
  BindReadFramebuffer(read);
}

void Device::BindReadFramebuffer(GLuint read) {
  if (Changed(gl_.readFbo, read)) glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
}

// Turns the Direct3D render states into GL state. It first copies the states that affect
// rasterising into appliedRenderStates_; as nothing differs from that copy any more,
// rasterStatesAway_ goes back to 0 and PrepareDraw can skip this method until a state changes.
void Device::ApplyRaster() {
  rasterDirty_ = false;
  const DWORD* rs = state_.renderStates;
  for (const detail::StateEffectEntry& e : detail::kRenderStateEntries)
    if (e.effects & kAffectsRaster) appliedRenderStates_[e.state] = rs[e.state];
  rasterStatesAway_ = 0;
  const DWORD fill = rs[D3DRS_FILLMODE];
  const GLenum mode = fill == D3DFILL_WIREFRAME ? GL_LINE : fill == D3DFILL_POINT ? GL_POINT : GL_FILL;
  if (Changed(gl_.polygonMode, mode)) glPolygonMode(GL_FRONT_AND_BACK, mode);
  // Row 0 at the top flips the winding: what is clockwise on screen is GL's counter-clockwise.
  const DWORD cull = rs[D3DRS_CULLMODE];
  const bool culling = cull == D3DCULL_CW || cull == D3DCULL_CCW;
  Toggle(GL_CULL_FACE, gl_.cull, culling);
  if (culling) {
    // Culling clockwise faces means culling GL's counter-clockwise ones, which are its front faces
    // under the default GL_CCW setting.
    const GLenum face = cull == D3DCULL_CW ? GL_FRONT : GL_BACK;
    if (Changed(gl_.cullFace, face)) glCullFace(face);
  }
  // Depth testing needs a depth-stencil surface as well as the render state, so a change of that
  // surface has to lead back here. With the test off GL writes no depth either, whatever the depth
  // mask says.
  const bool depth = rs[D3DRS_ZENABLE] != D3DZB_FALSE && state_.depthStencil;
  Toggle(GL_DEPTH_TEST, gl_.depthTest, depth);
  // The function is left alone while the test is off. Its shadow still tells what GL holds, so the
  // comparison is right when the test comes back on.
  if (depth) {
    const GLenum func = Compare(rs[D3DRS_ZFUNC]);
    if (Changed(gl_.depthFunc, func)) glDepthFunc(func);
  }
  SetDepthMask(rs[D3DRS_ZWRITEENABLE] != 0);
  const bool blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
  Toggle(GL_BLEND, gl_.blend, blend);
  if (blend) {
    DWORD src = rs[D3DRS_SRCBLEND], dst = rs[D3DRS_DESTBLEND];
    // These two source modes set both factors and override the destination state. After the first
    // line src is D3DBLEND_SRCALPHA, so the second cannot also apply.
    if (src == D3DBLEND_BOTHSRCALPHA) src = D3DBLEND_SRCALPHA, dst = D3DBLEND_INVSRCALPHA;
    if (src == D3DBLEND_BOTHINVSRCALPHA) src = D3DBLEND_INVSRCALPHA, dst = D3DBLEND_SRCALPHA;
    // Both results are taken before they are tested: joined directly with ||, a changed source
    // would skip the second call and leave the destination shadow out of date.
    const bool newSrc = Changed(gl_.blendSrc, BlendFactor(src));
    const bool newDst = Changed(gl_.blendDst, BlendFactor(dst));
    if (newSrc || newDst) glBlendFunc(BlendFactor(src), BlendFactor(dst));
    GLenum equation = GL_FUNC_ADD;
    switch (rs[D3DRS_BLENDOP]) {
      case D3DBLENDOP_SUBTRACT: equation = GL_FUNC_SUBTRACT; break;
      case D3DBLENDOP_REVSUBTRACT: equation = GL_FUNC_REVERSE_SUBTRACT; break;
      case D3DBLENDOP_MIN: equation = GL_MIN; break;
      case D3DBLENDOP_MAX: equation = GL_MAX; break;
      default: break;
    }
    if (Changed(gl_.blendEquation, equation)) glBlendEquation(equation);
  }
  const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
  SetColourMask((mask & D3DCOLORWRITEENABLE_RED ? 1u : 0u) | (mask & D3DCOLORWRITEENABLE_GREEN ? 2u : 0u) |
                (mask & D3DCOLORWRITEENABLE_BLUE ? 4u : 0u) | (mask & D3DCOLORWRITEENABLE_ALPHA ? 8u : 0u));
  const bool stencil = rs[D3DRS_STENCILENABLE] != 0;
  Toggle(GL_STENCIL_TEST, gl_.stencil, stencil);
  if (stencil) {
    // As with the blend factors, each shadow is updated before the test, since one GL call carries
    // the function, the reference and the mask together.
    const bool newFunc = Changed(gl_.stencilFunc, Compare(rs[D3DRS_STENCILFUNC]));
    const bool newRef = Changed(gl_.stencilRef, rs[D3DRS_STENCILREF]);
    const bool newMask = Changed(gl_.stencilValueMask, rs[D3DRS_STENCILMASK]);
    if (newFunc || newRef || newMask)
      glStencilFunc(Compare(rs[D3DRS_STENCILFUNC]), static_cast<GLint>(rs[D3DRS_STENCILREF]), rs[D3DRS_STENCILMASK]);
    const bool newFail = Changed(gl_.stencilFail, StencilOp(rs[D3DRS_STENCILFAIL]));
    const bool newZFail = Changed(gl_.stencilZFail, StencilOp(rs[D3DRS_STENCILZFAIL]));
    const bool newPass = Changed(gl_.stencilPass, StencilOp(rs[D3DRS_STENCILPASS]));
    if (newFail || newZFail || newPass)
      glStencilOp(StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]), StencilOp(rs[D3DRS_STENCILPASS]));
    // The write mask can wait while stencil is off, as draws do not alter the stencil buffer then.
    SetStencilWriteMask(rs[D3DRS_STENCILWRITEMASK]);
  }
  Toggle(GL_MULTISAMPLE, gl_.multisample, rs[D3DRS_MULTISAMPLEANTIALIAS] != 0);
}

// Points the vertex attributes at a buffer for the present layout. The buffer, stride, offset and
// vertex format form the cache key, and attributesDirty_ overrides a match. Queued draws read
// through the pointers set now, so they are issued before these change.
void Device::BindAttributes(GLuint buffer, UINT stride, size_t base) {
  if (!attributesDirty_ && buffer == attribBuffer_ && stride == attribStride_ && base == attribOffset_ &&
      state_.vertexShader == attribFvf_)
    return;
  IssueDraws();
  attributesDirty_ = false;
  attribBuffer_ = buffer, attribStride_ = stride, attribOffset_ = base, attribFvf_ = state_.vertexShader;
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  const VertexLayout& l = layout_;
  // With a buffer bound to GL_ARRAY_BUFFER, GL reads the pointer argument as a byte offset into
  // that buffer.
  const auto at = [&](UINT offset) { return reinterpret_cast<const void*>(base + offset); };
  // A disabled array makes the shader see the attribute's constant value. An absent element's
  // negative offset is passed in as well, but the early return comes before at() would use it.
  const auto floats = [&](GLuint index, bool on, GLint size, UINT offset) {
    if (!on) {
      glDisableVertexAttribArray(index);
      return;
    }
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride), at(offset));
  };
  const auto colour = [&](GLuint index, bool on, UINT offset) {
    if (!on) {
      glDisableVertexAttribArray(index);
      return;
    }
    glEnableVertexAttribArray(index);
    // D3DCOLOR is B, G, R, A in memory.
    glVertexAttribPointer(index, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(stride), at(offset));
  };
  floats(attr::aPos, true, l.positionFloats, 0);
  // A single weight is read, enough to blend between the two world-view matrices that
  // UploadTransforms keeps.
  floats(attr::aWeight, l.blendWeights > 0, 1, l.blendOffset);
  floats(attr::aNormal, l.normal >= 0, 3, l.normal);
  colour(attr::aDiffuse, l.diffuse >= 0, l.diffuse);
  colour(attr::aSpecular, l.specular >= 0, l.specular);
  floats(attr::aPointSize, l.pointSize >= 0, 1, l.pointSize);
  // The loop covers all eight sets so that arrays left on by a layout with more texture
  // coordinates are turned off.
  for (int i = 0; i < 8; ++i)
    floats(attr::aTex0 + i, i < l.texSets, l.texFloats[i], l.tex[i]);
}

// Brings GL in line with the Direct3D state before a draw, or returns a refusal. The order
// matters: the context comes before any GL call, the key before the program it selects, and the
// program before its uniforms. Whatever is found to differ sends out the queued draws first, since
// they were made under the old state.
HRESULT Device::PrepareDraw(D3DPRIMITIVETYPE type) {
  if (!BindContext()) return Refuse(Refusal::NoContext);
  if (layout_.positionFloats == 0) return Refuse(Refusal::NoVertexFormat);
  // The queued draws belong to the old target and must reach it before BindTarget moves to the new
  // one.
  if (targetDirty_) IssueDraws();
  if (!BindTarget()) return Refuse(Refusal::GlFailure);
  const bool points = type == D3DPT_POINTLIST;
  // Only the step between points and other primitives marks the key dirty, so going from a list to
  // a strip keeps the program.
  if (points != lastPoints_) {
    lastPoints_ = points;
    keyDirty_ = true;
  }
  for (int s = 0; s < kStages; ++s) {
    if (samplerDirty_[s]) {
      samplerDirty_[s] = false;
      const DWORD* st = state_.stageStates[s];
      // Filters above D3DTEXF_LINEAR, such as anisotropic, are treated as linear.
      const bool linearMin = st[D3DTSS_MINFILTER] >= D3DTEXF_LINEAR;
      SamplerParameters want;
      want.minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
      // Without a mip filter the plain GL_LINEAR or GL_NEAREST stays, and GL then samples the base
      // level alone.
      if (st[D3DTSS_MIPFILTER] == D3DTEXF_POINT)
        want.minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
      else if (st[D3DTSS_MIPFILTER] >= D3DTEXF_LINEAR)
        want.minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
      want.magFilter = st[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
      want.wrapS = Address(st[D3DTSS_ADDRESSU]);
      want.wrapT = Address(st[D3DTSS_ADDRESSV]);
      want.border = st[D3DTSS_BORDERCOLOR];
      want.lodBias = st[D3DTSS_MIPMAPLODBIAS];
      want.maxLevel = st[D3DTSS_MAXMIPLEVEL];
      // States set and set back since the last draw leave the sampler as it is.
      SamplerParameters& have = samplerGl_[s];
      // This has to be read before the first parameter() call, which overwrites have.minFilter.
      const bool fresh = have.minFilter == -1;  // never set: GL's defaults, not ours
      const GLuint sampler = samplers_[s];
      // The queue goes out only when a value really differs, so a sampler that was merely marked
      // dirty does not break up a batch.
      const auto parameter = [&](GLint& held, GLint value, GLenum name) {
        if (held == value) return;
        IssueDraws();
        held = value;
        glSamplerParameteri(sampler, name, value);
      };
      parameter(have.minFilter, want.minFilter, GL_TEXTURE_MIN_FILTER);
      parameter(have.magFilter, want.magFilter, GL_TEXTURE_MAG_FILTER);
      parameter(have.wrapS, want.wrapS, GL_TEXTURE_WRAP_S);
      parameter(have.wrapT, want.wrapT, GL_TEXTURE_WRAP_T);
      if (fresh || have.border != want.border || have.lodBias != want.lodBias || have.maxLevel != want.maxLevel) {
        IssueDraws();
        have.border = want.border, have.lodBias = want.lodBias, have.maxLevel = want.maxLevel;
        float border[4];
        Colour(want.border, border);
        glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, AsFloat(want.lodBias));
        // MAXMIPLEVEL names the largest image allowed, and level 0 is the largest, so it becomes
        // GL's lowest level of detail: a value of 2 keeps levels 0 and 1 out of use.
        glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(want.maxLevel));
      }
    }
    Texture* t = state_.textures[s];
    // A stage is bound again when its bindings are in doubt, when it holds another texture, or
    // when the same texture has new contents to send.
    if (texturesDirty_ || (t ? t->Name() : 0) != boundTextures_[s] || (t && t->NeedsUpload())) {
      IssueDraws();
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(s));
      if (t) t->Upload();
      else glBindTexture(GL_TEXTURE_2D, 0);
      // The name is read after Upload, so a name that changes during the upload is the one
      // remembered.
      boundTextures_[s] = t ? t->Name() : 0;
    }
  }
  texturesDirty_ = false;
  if (keyDirty_ || keyStatesAway_ != 0) {
    keyDirty_ = false;
    // Keeps the state values this key is built from; with nothing differing from them,
    // keyStatesAway_ returns to 0 and the key is not rebuilt on each draw.
    for (const detail::StateEffectEntry& e : detail::kRenderStateEntries)
      if (e.effects & kAffectsKey) appliedRenderStates_[e.state] = state_.renderStates[e.state];
    for (int s = 0; s < kStages; ++s)
      for (const detail::StateEffectEntry& e : detail::kStageStateEntries)
        if (e.effects & kAffectsKey) keyedStageStates_[s][e.state] = state_.stageStates[s][e.state];
    keyStatesAway_ = 0;
    const ShaderKey key = BuildShaderKey(state_, layout_, type);
    // Different states can give an equal key, and then the program stays and the batch is not
    // broken.
    if (!program_ || !(key == key_)) {
      key_ = key;
      IssueDraws();  // a program made now is left in use
      program_ = programs_.Get(key_);
    }
  }
  // After a failure keyDirty_ is already false, so later draws are refused here without asking for
  // the program again until something marks the key as changed.
  if (!program_) return Refuse(Refusal::GlFailure);
  if (program_->name != currentProgram_) {
    IssueDraws();
    currentProgram_ = program_->name;
    glUseProgram(currentProgram_);
  }
  UploadUniforms(*program_);
  if (rasterDirty_ || rasterStatesAway_ != 0) ApplyRaster();
  return D3D_OK;
}

// The two references are the caller's cache, one pair for vertices and one for indices. A store
// counts as current when it is the same object with the same write count, so a write to the buffer
// between two draws brings a new upload, after the draws that need the old contents have gone out.
void Device::UseBuffer(BufferStore& store, const BufferStore*& uploaded, uint32_t& uploadedWrites) {
  // Unwritten since it was last brought up to date (and bound, for indices): nothing to do.
  if (&store == uploaded && store.Writes() == uploadedWrites) return;
  IssueDraws();
  store.Upload();
  uploaded = &store;
  uploadedWrites = store.Writes();
}

void Device::QueueDraw(GLenum mode, GLenum indexType, GLint first, GLsizei count, const void* indices,
                       GLint baseVertex) {
  // Nothing of GL changed since the queued draws (that would have issued them): a draw of the
  // same kind joins them.
  if (queue_.draws && (queue_.mode != mode || queue_.indexType != indexType)) IssueDraws();
  if (queue_.draws == 0) queue_.mode = mode, queue_.indexType = indexType;
  const size_t n = queue_.draws++;
  // The arrays grow but do not shrink, and queue_.draws gives the part in use, so steady batches
  // need no allocation. Testing one size is enough because the four are resized together.
  if (queue_.counts.size() <= n) {
    queue_.firsts.resize(n + 1);
    queue_.counts.resize(n + 1);
    queue_.offsets.resize(n + 1);
    queue_.baseVertices.resize(n + 1);
  }
  queue_.firsts[n] = first;
  queue_.counts[n] = count;
  queue_.offsets[n] = indices;
  queue_.baseVertices[n] = baseVertex;
  // With queueing off, or while recording, each draw goes to GL at once instead of waiting for
  // others to join it.
  if (!queueing_ || recording_) IssueDraws();
}

// Sends the queued draws as one GL call. Code that is about to change GL state the draws depend
// on, or contents they read, has to call this first.
void Device::IssueDraws() {
  if (queue_.draws == 0) return;
  const GLsizei n = static_cast<GLsizei>(queue_.draws);
  // The queue is emptied before BindContext, so a call that comes back here finds nothing to do.
  // It also means that the draws are dropped when the context cannot be bound.
  queue_.draws = 0;
  if (!BindContext()) return;
  // A batch counts as one call however many draws it holds.
  ++glDrawCalls_;
  // An index type of 0 marks draws without indices, as DrawPrimitive queues them.
  if (queue_.indexType == 0) {
    if (n == 1) glDrawArrays(queue_.mode, queue_.firsts[0], queue_.counts[0]);
    else glMultiDrawArrays(queue_.mode, queue_.firsts.data(), queue_.counts.data(), n);
  } else if (n == 1) {
    glDrawElementsBaseVertex(queue_.mode, queue_.counts[0], queue_.indexType, queue_.offsets[0],
                             queue_.baseVertices[0]);
  } else {
    glMultiDrawElementsBaseVertex(queue_.mode, queue_.counts.data(), queue_.indexType,
                                  queue_.offsets.data(), n, queue_.baseVertices.data());
  }
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  // The lambda calls this method again to do the drawing, so RecordNow must be false by then for
  // the call to get past this point. The other draw calls follow the same pattern.
  if (RecordNow())
    return Record(Entry(CallKind::DrawPrimitive, {type, startVertex, primitiveCount}).With(Snapshot()),
                  [&] { return DrawPrimitive(type, startVertex, primitiveCount); });
  const UINT count = VertexCount(type, primitiveCount);
  if (Mode(type) == GL_INVALID_ENUM) return Refuse(Refusal::BadValue);
  if (!state_.stream) return Refuse(Refusal::NoStream);
  // Returning here also keeps count - 1 below from wrapping round.
  if (count == 0) return D3D_OK;
  BufferStore& vb = state_.stream->Store();
  // The last vertex needs just the bytes of its layout, not a full stride: start 10, count 3,
  // stride 32 and layout 24 end at 12 * 32 + 24 = 408. The 64-bit sum keeps a huge start vertex
  // from wrapping back into range.
  const uint64_t end = (static_cast<uint64_t>(startVertex) + count - 1) * state_.streamStride + layout_.stride;
  if (state_.streamStride < layout_.stride || end > vb.Size()) return Refuse(Refusal::OutOfBounds);
  const HRESULT hr = PrepareDraw(type);
  if (FAILED(hr)) return hr;
  UseBuffer(vb, uploadedVertices_, uploadedVertexWrites_);
  // The offset stays 0 and the start vertex travels with the draw, so draws from different places
  // in one buffer share the same pointers and can be queued together.
  BindAttributes(vb.Name(), state_.streamStride, 0);
  QueueDraw(Mode(type), 0, static_cast<GLint>(startVertex), static_cast<GLsizei>(count), nullptr, 0);
  return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                     UINT startIndex, UINT primitiveCount) {
  if (RecordNow())
    return Record(Entry(CallKind::DrawIndexedPrimitive, {type, minIndex, numVertices, startIndex, primitiveCount})
                      .With(Snapshot()),
                  [&] { return DrawIndexedPrimitive(type, minIndex, numVertices, startIndex, primitiveCount); });
  const UINT count = VertexCount(type, primitiveCount);
  if (Mode(type) == GL_INVALID_ENUM) return Refuse(Refusal::BadValue);
  if (!state_.stream || !state_.indices) return Refuse(Refusal::NoStream);
  if (count == 0) return D3D_OK;
  BufferStore& vb = state_.stream->Store();
  BufferStore& ib = state_.indices->Store();
  const UINT indexSize = state_.indices->IndexSize();
  // Widened to 64 bits before adding, so that a large startIndex cannot wrap and pass.
  if ((static_cast<uint64_t>(startIndex) + count) * indexSize > ib.Size())
    return Refuse(Refusal::OutOfBounds);
  // This checks the vertex range the caller states; the indices themselves are checked further
  // down. With numVertices 0 the range is taken to end at minIndex.
  const uint64_t lastVertex = static_cast<uint64_t>(state_.baseVertexIndex) + minIndex + (numVertices ? numVertices - 1 : 0);
  if (state_.streamStride < layout_.stride || lastVertex * state_.streamStride + layout_.stride > vb.Size())
    return Refuse(Refusal::OutOfBounds);
  // Indices that point past the vertex buffer would make the draw read beyond it.
  const uint64_t vertices = (vb.Size() - layout_.stride) / state_.streamStride + 1;
  // A buffer of 1000 bytes with stride 32 and layout 24 holds 976 / 32 + 1 = 31 whole vertices.
  // The buffer's highest index is tried first, and the draw's own indices are scanned only if that
  // one reaches too far. The base vertex is compared before the subtraction, which would wrap if
  // the base were the larger.
  if (state_.baseVertexIndex + static_cast<uint64_t>(state_.indices->MaxIndex()) >= vertices &&
      (state_.baseVertexIndex >= vertices ||
       !state_.indices->IndicesBelow(startIndex, count, static_cast<UINT>(vertices - state_.baseVertexIndex))))
    return Refuse(Refusal::OutOfBounds);
  const HRESULT hr = PrepareDraw(type);
  if (FAILED(hr)) return hr;
  UseBuffer(vb, uploadedVertices_, uploadedVertexWrites_);
  BindAttributes(vb.Name(), state_.streamStride, 0);
  UseBuffer(ib, uploadedIndices_, uploadedIndexWrites_);
  // GL wants the start as a byte offset, so index 6 of a 16-bit buffer is 12. The base vertex goes
  // with the draw and leaves the attribute pointers alone.
  QueueDraw(Mode(type), indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, 0, static_cast<GLsizei>(count),
            reinterpret_cast<const void*>(static_cast<size_t>(startIndex) * indexSize),
            static_cast<GLint>(state_.baseVertexIndex));
  return D3D_OK;
}

// Appends data to the streaming vertex buffer and returns the byte offset where it starts. It
// leaves that buffer bound to GL_ARRAY_BUFFER. The buffer is filled from front to back and given
// new storage when the data no longer fits.
size_t Device::Stream(const void* data, size_t bytes) {
  glBindBuffer(GL_ARRAY_BUFFER, streamVbo_);
  if (bytes > streamSize_) {
    // Twice the need is reserved so that slightly larger draws do not each reallocate: 3000 bytes
    // make a buffer of 6000.
    streamSize_ = bytes * 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(streamSize_), nullptr, GL_STREAM_DRAW);
    streamOffset_ = 0;
  } else if (streamOffset_ + bytes > streamSize_) {
    // Giving the buffer new storage of the same size lets GL finish earlier draws from the old
    // one; going back to offset 0 without it would overwrite vertices still being read.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(streamSize_), nullptr, GL_STREAM_DRAW);
    streamOffset_ = 0;
  }
  const size_t at = streamOffset_;
  // The unsynchronised map does not wait for the GPU. That holds because this range has not been
  // handed out since the storage was last replaced.
  void* p = glMapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes),
                             GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
  if (p) {
    std::memcpy(p, data, bytes);
    glUnmapBuffer(GL_ARRAY_BUFFER);
  } else {
    // When mapping fails the data still gets there through a plain copy, which GL orders after
    // earlier draws itself.
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes), data);
  }
  // The next start is rounded up to a multiple of 64, so 100 becomes 128. It may pass the end of
  // the buffer, which the size test of the next call catches.
  streamOffset_ = (at + bytes + 63) & ~size_t{63};
  return at;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                UINT stride) {
  if (RecordNow())
    return Record(Entry(CallKind::DrawPrimitiveUP, {type, primitiveCount, stride}).With(Snapshot()),
                  [&] { return DrawPrimitiveUP(type, primitiveCount, vertices, stride); });
  const UINT count = VertexCount(type, primitiveCount);
  if (!vertices) return Refuse(Refusal::NullArgument);
  if (Mode(type) == GL_INVALID_ENUM) return Refuse(Refusal::BadValue);
  if (stride < layout_.stride) return Refuse(Refusal::OutOfBounds);
  // Direct3D forgets stream 0 after a draw from user memory.
  SafeRelease(state_.stream);
  // The stride is cleared along with the stream it described.
  state_.streamStride = 0;
  if (count == 0) return D3D_OK;
  const HRESULT hr = PrepareDraw(type);
  if (FAILED(hr)) return hr;
  // PrepareDraw sends the queue only if some state changed. This draw goes straight to GL, so
  // earlier draws must be out before it to keep their order.
  IssueDraws();
  const size_t offset = Stream(vertices, static_cast<size_t>(count) * stride);
  // Set before the call to force the pointers to be written, and again after it so that the next
  // draw sets its own instead of matching these.
  attributesDirty_ = true;
  BindAttributes(streamVbo_, stride, offset);
  attributesDirty_ = true;
  ++glDrawCalls_;
  // The first vertex is 0 because the offset from Stream is already in the attribute pointers.
  glDrawArrays(Mode(type), 0, static_cast<GLsizei>(count));
  return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                       UINT primitiveCount, const void* indices,
                                       D3DFORMAT indexFormat, const void* vertices, UINT stride) {
  if (RecordNow())
    return Record(Entry(CallKind::DrawIndexedPrimitiveUP,
                        {type, minIndex, numVertices, primitiveCount, stride, indexFormat})
                      .With(Snapshot()),
                  [&] {
                    return DrawIndexedPrimitiveUP(type, minIndex, numVertices, primitiveCount, indices,
                                                  indexFormat, vertices, stride);
                  });
  const UINT count = VertexCount(type, primitiveCount);
  if (!vertices || !indices) return Refuse(Refusal::NullArgument);
  if (Mode(type) == GL_INVALID_ENUM || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
    return Refuse(Refusal::BadValue);
  if (stride < layout_.stride) return Refuse(Refusal::OutOfBounds);
  // Both bindings are dropped before the indices are checked, so they are gone even when the draw
  // is then refused for a bad index.
  SafeRelease(state_.stream);
  SafeRelease(state_.indices);
  state_.streamStride = 0;
  if (count == 0 || numVertices == 0) return D3D_OK;
  const UINT indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
  // Every index must lie in the vertex range the caller gave, or the draw would read past it.
  const UINT last = minIndex + numVertices;
  // With minIndex 4 and numVertices 10, indices 4 to 13 pass. The memcpy is there because the
  // caller's index pointer need not be aligned.
  for (UINT i = 0; i < count; ++i) {
    UINT index;
    if (indexSize == 4) std::memcpy(&index, static_cast<const BYTE*>(indices) + 4 * i, 4);
    else {
      uint16_t s;
      std::memcpy(&s, static_cast<const BYTE*>(indices) + 2 * i, 2);
      index = s;
    }
    if (index < minIndex || index >= last) return Refuse(Refusal::OutOfBounds);
  }
  const HRESULT hr = PrepareDraw(type);
  if (FAILED(hr)) return hr;
  IssueDraws();
  // Vertices are copied from number 0, not from minIndex, so the indices can go to GL unchanged:
  // minIndex 100 with 4 vertices copies 104.
  const size_t offset = Stream(vertices, static_cast<size_t>(last) * stride);
  attributesDirty_ = true;
  BindAttributes(streamVbo_, stride, offset);
  attributesDirty_ = true;
  uploadedIndices_ = nullptr;  // the vertex array's element buffer is ours now
  ++glDrawCalls_;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIbo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * indexSize, indices, GL_STREAM_DRAW);
  glDrawElements(Mode(type), static_cast<GLsizei>(count),
                 indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
  return D3D_OK;
}

// ---- Read-back ---------------------------------------------------------------------------------

bool Device::ReadSurface(Surface* surface, std::vector<uint32_t>* argb, UINT* width, UINT* height) {
  // Reads a colour surface back as rows of 0xAARRGGBB pixels, top row first. It picks or builds a
  // framebuffer to read from according to the kind of surface, and returns false for kinds it has
  // no way to read.
  if (!surface || !argb || !MakeCurrent()) return false;
  const UINT w = surface->Width(), h = surface->Height();
  GLuint fbo = 0;
  GLuint temporary = 0;
  // glReadPixels cannot read a multisampled framebuffer, so the back buffer is first blitted into
  // the resolve framebuffer, which is then the one read.
  if (surface == backBuffer_ && resolveFbo_) {
    BindFramebuffers(resolveFbo_, backFbo_);
    // The scissor rectangle would clip the blit as well, leaving old pixels outside it.
    SetScissorTest(false);
    glBlitFramebuffer(0, 0, static_cast<GLint>(w), static_cast<GLint>(h), 0, 0, static_cast<GLint>(w),
                      static_cast<GLint>(h), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    fbo = resolveFbo_;
  } else if (surface == backBuffer_) {
    fbo = windowFramebuffer_ ? 0 : backFbo_;
  } else if (surface->SurfaceKind() == Surface::Kind::TextureLevel &&
             surface->OwnerTexture()->RenderTarget()) {
    // A texture level or a plain colour surface is read through a framebuffer made for this one
    // call and deleted below.
    glGenFramebuffers(1, &temporary);
    BindReadFramebuffer(temporary);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           surface->OwnerTexture()->Name(), static_cast<GLint>(surface->Level()));
    fbo = temporary;
  } else if (surface->SurfaceKind() == Surface::Kind::Colour && surface->Samples() < 2) {
    glGenFramebuffers(1, &temporary);
    BindReadFramebuffer(temporary);
    if (surface->ColourTexture())
      glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->ColourTexture(), 0);
    else
      glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                surface->Renderbuffer());
    fbo = temporary;
  } else {
    return false;
  }
  argb->resize(static_cast<size_t>(w) * h);
  BindReadFramebuffer(fbo);
  // The read buffer is part of each framebuffer's own state: the window has a back buffer, a
  // framebuffer object has attachments.
  glReadBuffer(fbo == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0);
  // This format and type pack each pixel into one 32-bit value with alpha in the top byte, the
  // same layout as a D3DCOLOR on either byte order.
  glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_BGRA,
               GL_UNSIGNED_INT_8_8_8_8_REV, argb->data());
  // Rows are swapped in pairs from the outside in: with four rows, 0 with 3 and then 1 with 2.
  if (fbo == 0)  // the window's rows run bottom up
    for (UINT top = 0, bottom = h - 1; top < bottom; ++top, --bottom)
      std::swap_ranges(argb->begin() + static_cast<ptrdiff_t>(top) * w, argb->begin() + static_cast<ptrdiff_t>(top + 1) * w,
                       argb->begin() + static_cast<ptrdiff_t>(bottom) * w);
  if (temporary) {
    glDeleteFramebuffers(1, &temporary);
    // The shadow has to follow, or a later bind of framebuffer 0 or of a reused name would be
    // judged wrongly.
    gl_.readFbo = 0;  // deleting a bound framebuffer binds 0
  }
  // The framebuffer bindings may have moved, so the next PrepareDraw binds the render target
  // again.
  targetDirty_ = true;
  // The X byte of this format carries no meaning, so callers get opaque pixels whatever was stored
  // there.
  if (surface->Format() == D3DFMT_X8R8G8B8)
    for (uint32_t& p : *argb) p |= 0xff000000u;
  if (width) *width = w;
  if (height) *height = h;
  // GL keeps an error until it is asked for, so one raised earlier and not yet fetched also makes
  // this false.
  return glGetError() == GL_NO_ERROR;
}

}  // namespace d3d8
