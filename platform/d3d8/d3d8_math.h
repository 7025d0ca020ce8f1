// Small row-vector matrix helpers for the device's derived state.
#pragma once

#include "d3d8_api.h"

namespace d3d8 {

inline D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// a then b, for row vectors: v (a b).
inline D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  a.m[i][3] * b.m[3][j];
  return r;
}

// Inverse transpose of the upper 3x3 (the normal matrix), row-major into out[9]. A singular
// matrix gives its own 3x3.
inline void NormalMatrix(const D3DMATRIX& m, float out[9]) {
  const float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31,
              h = m._32, i = m._33;
  const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const float det = a * A + b * B + c * C;
  if (det == 0.0f) {
    const float same[9] = {a, b, c, d, e, f, g, h, i};
    for (int k = 0; k < 9; ++k) out[k] = same[k];
    return;
  }
  const float s = 1.0f / det;
  // The inverse's transpose is the cofactor matrix over the determinant.
  out[0] = A * s;
  out[1] = B * s;
  out[2] = C * s;
  out[3] = -(b * i - c * h) * s;
  out[4] = (a * i - c * g) * s;
  out[5] = -(a * h - b * g) * s;
  out[6] = (b * f - c * e) * s;
  out[7] = -(a * f - c * d) * s;
  out[8] = (a * e - b * d) * s;
}

inline D3DVECTOR TransformPoint(const D3DVECTOR& v, const D3DMATRIX& m) {
  return {v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41,
          v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42,
          v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43};
}

inline D3DVECTOR TransformDirection(const D3DVECTOR& v, const D3DMATRIX& m) {
  return {v.x * m._11 + v.y * m._21 + v.z * m._31, v.x * m._12 + v.y * m._22 + v.z * m._32,
          v.x * m._13 + v.y * m._23 + v.z * m._33};
}

}  // namespace d3d8
