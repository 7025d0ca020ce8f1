/*
 * Implements matrix, vector and colour helpers for Direct3D's row-vector convention: a vector
 * stands left of the matrix, translation sits in the fourth row, and in a product the left matrix
 * applies first. Matrix builders start from the identity or fill in all sixteen values, then
 * return `out` so that calls can be nested. Multiplication, transposition and inversion work in a
 * local result, which lets `out` be one of the inputs. The view and projection builders are
 * left-handed and map depth to 0 to 1.
 */
#include "d3dx8_math.h"

#include <cmath>

namespace {

D3DXMATRIX Identity() {
  D3DXMATRIX r;
  D3DXMatrixIdentity(&r);
  return r;
}

// Clamps to 0 to 1, then scales and adds a half so that the caller's truncating cast rounds to
// nearest: 0.5 gives 128.0 and so 128, 1.0 gives 255.5 and so 255.
float Channel(float c) {
  c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
  return c * 255.0f + 0.5f;
}

}  // namespace

// Unpacks alpha from the top byte, then red, green and blue. 0x80FF0000 becomes red 1.0 and alpha
// about 0.502; converting back restores the same bytes.
D3DXCOLOR::D3DXCOLOR(DWORD argb)
    : D3DCOLORVALUE{static_cast<float>((argb >> 16) & 0xff) / 255.0f,
                    static_cast<float>((argb >> 8) & 0xff) / 255.0f,
                    static_cast<float>(argb & 0xff) / 255.0f,
                    static_cast<float>(argb >> 24) / 255.0f} {}

D3DXCOLOR::operator DWORD() const {
  return static_cast<DWORD>(Channel(a)) << 24 | static_cast<DWORD>(Channel(r)) << 16 |
         static_cast<DWORD>(Channel(g)) << 8 | static_cast<DWORD>(Channel(b));
}

D3DXMATRIX::D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22,
                       float m23, float m24, float m31, float m32, float m33, float m34,
                       float m41, float m42, float m43, float m44) {
  m[0][0] = m11; m[0][1] = m12; m[0][2] = m13; m[0][3] = m14;
  m[1][0] = m21; m[1][1] = m22; m[1][2] = m23; m[1][3] = m24;
  m[2][0] = m31; m[2][1] = m32; m[2][2] = m33; m[2][3] = m34;
  m[3][0] = m41; m[3][1] = m42; m[3][2] = m43; m[3][3] = m44;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& b) const {
  D3DXMATRIX r;
  D3DXMatrixMultiply(&r, this, &b);
  return r;
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& b) {
  // Passing `this` as both output and input works because the product is built in a local first.
  D3DXMatrixMultiply(this, this, &b);
  return *this;
}

// Exact comparison without a tolerance: matrices that differ by rounding are unequal, and one
// holding a NaN does not even equal itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& b) const {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (m[i][j] != b.m[i][j]) return false;
  return true;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = i == j ? 1.0f : 0.0f;
  return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] +
                  a->m[i][2] * b->m[2][j] + a->m[i][3] * b->m[3][j];
  *out = r;
  return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m->m[j][i];
  *out = r;
  return out;
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
  // Cofactor expansion through the 2x2 minors of the top and bottom row pairs.
  const float(&a)[4][4] = m->m;
  // The s values are minors of rows 0 and 1, the c values those of rows 2 and 3. Sharing these
  // twelve products serves both the determinant and all sixteen cofactors.
  const float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  const float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  const float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  const float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  const float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  const float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  const float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  const float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  const float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  const float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  const float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  const float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
  const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // Written before the singularity test, so the caller gets the determinant even when no inverse
  // exists.
  if (determinant) *determinant = det;
  // A zero, infinite or NaN determinant returns null and leaves `out` as it was. The test is
  // exact, so a nearly singular matrix is still inverted, with large entries.
  if (det == 0.0f || !std::isfinite(det)) return nullptr;
  const float k = 1.0f / det;
  D3DXMATRIX r;
  // Each entry is a cofactor, already transposed, over the determinant. For a scaling by 2, 4 and
  // 8, s0 and c5 are both 8 and the determinant is 64, so this entry is 4 * 8 / 64 = 0.5.
  r.m[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * k;
  r.m[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * k;
  r.m[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * k;
  r.m[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * k;
  r.m[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * k;
  r.m[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * k;
  r.m[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * k;
  r.m[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * k;
  r.m[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * k;
  r.m[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * k;
  r.m[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * k;
  r.m[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * k;
  r.m[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * k;
  r.m[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * k;
  r.m[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * k;
  r.m[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * k;
  *out = r;
  return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
  *out = Identity();
  out->m[3][0] = x;
  out->m[3][1] = y;
  out->m[3][2] = z;
  return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
  *out = Identity();
  out->m[0][0] = sx;
  out->m[1][1] = sy;
  out->m[2][2] = sz;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  *out = Identity();
  // A positive angle turns y towards z: at 90 degrees (0, 1, 0) picks up this row and becomes (0,
  // 0, 1). Likewise the Y rotation turns z towards x, and the Z rotation x towards y.
  out->m[1][1] = c;
  out->m[1][2] = s;
  out->m[2][1] = -s;
  out->m[2][2] = c;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  *out = Identity();
  out->m[0][0] = c;
  out->m[0][2] = -s;
  out->m[2][0] = s;
  out->m[2][2] = c;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  *out = Identity();
  out->m[0][0] = c;
  out->m[0][1] = s;
  out->m[1][0] = -s;
  out->m[1][1] = c;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
  D3DXVECTOR3 n;
  // The axis may have any length except zero, which has no direction to turn about. For (0, 0, 1)
  // the terms below reduce to those of D3DXMatrixRotationZ.
  D3DXVec3Normalize(&n, axis);
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  *out = Identity();
  out->m[0][0] = t * n.x * n.x + c;
  out->m[0][1] = t * n.x * n.y + s * n.z;
  out->m[0][2] = t * n.x * n.z - s * n.y;
  out->m[1][0] = t * n.x * n.y - s * n.z;
  out->m[1][1] = t * n.y * n.y + c;
  out->m[1][2] = t * n.y * n.z + s * n.x;
  out->m[2][0] = t * n.x * n.z + s * n.y;
  out->m[2][1] = t * n.y * n.z - s * n.x;
  out->m[2][2] = t * n.z * n.z + c;
  return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
  // Builds the camera's axes: z towards the target, x perpendicular to `up` and z, y from those
  // two. y needs no normalising, being the cross product of perpendicular unit vectors. `up` must
  // not be parallel to the view direction, or x has no direction.
  D3DXVECTOR3 z = *at - *eye, x, y;
  D3DXVec3Normalize(&z, &z);
  D3DXVec3Cross(&x, up, &z);
  D3DXVec3Normalize(&x, &x);
  // The axes go into columns, which inverts the rotation, and the last row moves the eye to the
  // origin. With the eye at (0, 0, -5) looking at the origin, the last z term is 5: the target
  // lies 5 units ahead.
  D3DXVec3Cross(&y, &z, &x);
  *out = D3DXMATRIX(x.x, y.x, z.x, 0.0f,
                    x.y, y.y, z.y, 0.0f,
                    x.z, y.z, z.z, 0.0f,
                    -D3DXVec3Dot(&x, eye), -D3DXVec3Dot(&y, eye), -D3DXVec3Dot(&z, eye), 1.0f);
  return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear,
                                       float zFar) {
  const float ys = 1.0f / std::tan(fovY * 0.5f);
  // Together with the 1 in the third row, which copies view z into w, this maps zNear to depth 0
  // and zFar to 1. For planes 1 and 101, q is 1.01: z = 101 gives 102.01 - 1.01 = 101, divided by
  // w = 101. The planes must differ.
  const float q = zFar / (zFar - zNear);
  *out = D3DXMATRIX(ys / aspect, 0.0f, 0.0f, 0.0f,
                    0.0f, ys, 0.0f, 0.0f,
                    0.0f, 0.0f, q, 1.0f,
                    0.0f, 0.0f, -zNear * q, 0.0f);
  return out;
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float width, float height, float zNear,
                              float zFar) {
  // Depth is linear here, as w stays 1: the near plane gives 0, the far plane 1, halfway 0.5.
  // Width and height must not be zero; with a width of 640, x = 320 lands on 1.
  const float q = 1.0f / (zFar - zNear);
  *out = D3DXMATRIX(2.0f / width, 0.0f, 0.0f, 0.0f,
                    0.0f, 2.0f / height, 0.0f, 0.0f,
                    0.0f, 0.0f, q, 0.0f,
                    0.0f, 0.0f, -zNear * q, 1.0f);
  return out;
}

float D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(D3DXVec3Dot(v, v)); }

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
  // A zero vector stays zero instead of being divided by its length. The input is read in full
  // before the result is stored, so D3DXMatrixLookAtLH can normalise in place.
  const float len = D3DXVec3Length(v);
  *out = len > 0.0f ? *v * (1.0f / len) : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  const float(&a)[4][4] = m->m;
  const float x = v->x * a[0][0] + v->y * a[1][0] + v->z * a[2][0] + a[3][0];
  const float y = v->x * a[0][1] + v->y * a[1][1] + v->z * a[2][1] + a[3][1];
  const float z = v->x * a[0][2] + v->y * a[1][2] + v->z * a[2][2] + a[3][2];
  const float w = v->x * a[0][3] + v->y * a[1][3] + v->z * a[2][3] + a[3][3];
  // Treats the vector as a point with w = 1 and divides by the resulting w, which a projection
  // needs. When w is 0 the result is the origin, not infinity.
  const float k = w != 0.0f ? 1.0f / w : 0.0f;
  *out = D3DXVECTOR3(x * k, y * k, z * k);
  return out;
}

D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v,
                                     const D3DXMATRIX* m) {
  // Leaves out the fourth row, so translation has no effect on a direction, and does not divide by
  // w. The result is not normalised: a scaling by 2 doubles its length.
  const float(&a)[4][4] = m->m;
  *out = D3DXVECTOR3(v->x * a[0][0] + v->y * a[1][0] + v->z * a[2][0],
                     v->x * a[0][1] + v->y * a[1][1] + v->z * a[2][1],
                     v->x * a[0][2] + v->y * a[1][2] + v->z * a[2][2]);
  return out;
}
