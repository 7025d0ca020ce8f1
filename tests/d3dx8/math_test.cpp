/*
 * Checks the D3DX matrix, vector and colour functions against values worked out by hand. A table
 * compares whole matrices element by element, and later tests push points through composed
 * matrices to pin down the order of operations. The convention throughout is row vectors, with
 * translation in the fourth row, so the left factor of a product acts first. Singular matrices,
 * zero vectors, out-of-range colours and outputs that alias inputs have checks of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "d3dx8_math.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;

// Compares all sixteen elements and names the case and position on a mismatch, so one run shows
// each wrong element.
void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance,
                      const std::string& what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance)
          << what << " element [" << r << "][" << c << "]";
}

// TransformCoord divides by the resulting w, so this also works with the projection matrices
// below.
D3DXVECTOR3 Transform(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &v, &m);
  return out;
}

// The matrix is built by a callable when the case runs. The short lambdas return a copy through
// the pointer the function gives back, so that return value is tested as well.
struct MatrixCase {
  const char* name;
  std::function<D3DXMATRIX()> build;
  D3DXMATRIX expected;
};

// Every expected matrix below is worked out by hand from the documented formulas.
TEST(D3DXMath, MatrixFunctionsMatchHandComputedMatrices) {
  // Some lambdas capture these by reference, which works because they run before the test returns.
  const D3DXVECTOR3 eyeBack(0, 0, -10), eyeRight(5, 0, 0), origin(0, 0, 0), up(0, 1, 0);
  // Neither vector has length 1, so the rotation is right only if the axis is normalised first.
  const D3DXVECTOR3 zAxisLong(0, 0, 2), diagonal(1, 1, 0);
  // Elements are listed row by row. For the perspective case, cot(pi/4) = 1 is the y scale, 1 / 2
  // = 0.5 the x scale, 101 / (101 - 1) = 1.01 the depth scale and -1 x 1.01 the depth offset. For
  // OrthoLH(4, 2, 1, 3) the scales are 2/4, 2/2 and 1/(3 - 1), with depth offset -1/2.
  const std::vector<MatrixCase> cases = {
      {"Identity", [] { D3DXMATRIX m; return *D3DXMatrixIdentity(&m); },
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"Translation(1,2,3)", [] { D3DXMATRIX m; return *D3DXMatrixTranslation(&m, 1, 2, 3); },
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}},
      {"Scaling(2,3,4)", [] { D3DXMATRIX m; return *D3DXMatrixScaling(&m, 2, 3, 4); },
       {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}},
      {"RotationX(pi/2)", [] { D3DXMATRIX m; return *D3DXMatrixRotationX(&m, kHalfPi); },
       {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}},
      {"RotationY(pi/2)", [] { D3DXMATRIX m; return *D3DXMatrixRotationY(&m, kHalfPi); },
       {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
      {"RotationZ(pi/2)", [] { D3DXMATRIX m; return *D3DXMatrixRotationZ(&m, kHalfPi); },
       {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"RotationY(pi/3)", [] { D3DXMATRIX m; return *D3DXMatrixRotationY(&m, kPi / 3); },
       {0.5f, 0, -0.8660254f, 0, 0, 1, 0, 0, 0.8660254f, 0, 0.5f, 0, 0, 0, 0, 1}},
      {"RotationAxis((0,0,2), pi/2) normalises the axis",
       [&] { D3DXMATRIX m; return *D3DXMatrixRotationAxis(&m, &zAxisLong, kHalfPi); },
       {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"RotationAxis((1,1,0), pi)",
       [&] { D3DXMATRIX m; return *D3DXMatrixRotationAxis(&m, &diagonal, kPi); },
       {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}},
      {"LookAtLH from (0,0,-10)",
       [&] { D3DXMATRIX m; return *D3DXMatrixLookAtLH(&m, &eyeBack, &origin, &up); },
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1}},
      {"LookAtLH from (5,0,0)",
       [&] { D3DXMATRIX m; return *D3DXMatrixLookAtLH(&m, &eyeRight, &origin, &up); },
       {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 5, 1}},
      {"PerspectiveFovLH(pi/2, 2, 1, 101)",
       [] { D3DXMATRIX m; return *D3DXMatrixPerspectiveFovLH(&m, kHalfPi, 2, 1, 101); },
       {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0}},
      {"OrthoLH(640, 480, 0, 1)",
       [] { D3DXMATRIX m; return *D3DXMatrixOrthoLH(&m, 640, 480, 0, 1); },
       {2.0f / 640, 0, 0, 0, 0, 2.0f / 480, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"OrthoLH(4, 2, 1, 3)", [] { D3DXMATRIX m; return *D3DXMatrixOrthoLH(&m, 4, 2, 1, 3); },
       {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, -0.5f, 1}},
      {"Translation(1,2,3) x Scaling(2,2,2)",
       [] {
         // The translation acts first, so the scale doubles the position too: (1,2,3) ends up as
         // (2,4,6).
         D3DXMATRIX t, s, m;
         D3DXMatrixTranslation(&t, 1, 2, 3);
         D3DXMatrixScaling(&s, 2, 2, 2);
         return *D3DXMatrixMultiply(&m, &t, &s);
       },
       {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1}},
      {"Transpose",
       [] {
         // Sixteen different values, so any misplaced element shows.
         const D3DXMATRIX a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
         D3DXMATRIX m;
         return *D3DXMatrixTranspose(&m, &a);
       },
       {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}},
      {"Inverse of Scaling(2,4,5) x Translation(1,2,3)",
       [] {
         D3DXMATRIX s, t, m;
         D3DXMatrixScaling(&s, 2, 4, 5);
         D3DXMatrixTranslation(&t, 1, 2, 3);
         // Scales, then moves. The determinant is 2 x 4 x 5 = 40, and the inverse moves back
         // before it scales down, so its last row is -1/2, -2/4, -3/5.
         m = s * t;
         D3DXMATRIX inv;
         float det = 0;
         EXPECT_NE(D3DXMatrixInverse(&inv, &det, &m), nullptr);
         EXPECT_FLOAT_EQ(det, 40.0f);
         return inv;
       },
       {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.2f, 0, -0.5f, -0.5f, -0.6f, 1}},
  };
  for (const MatrixCase& c : cases) ExpectMatrixNear(c.build(), c.expected, 1e-6f, c.name);
}

TEST(D3DXMath, MultiplyComposesLeftToRightAndAllowsAliasing) {
  D3DXMATRIX rz, t, expected, m;
  D3DXMatrixRotationZ(&rz, kHalfPi);
  D3DXMatrixTranslation(&t, 10, 0, 0);
  // Row vectors: (1,0,0) is turned to (0,1,0) first, then moved by (10,0,0).
  expected = D3DXMATRIX(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1);
  m = rz;
  // The output is also an input here, so the product has to be complete before the matrix is
  // overwritten. The second call checks the same for the right-hand factor.
  D3DXMatrixMultiply(&m, &m, &t);
  ExpectMatrixNear(m, expected, 1e-6f, "out aliases a");
  m = t;
  D3DXMatrixMultiply(&m, &rz, &m);
  ExpectMatrixNear(m, expected, 1e-6f, "out aliases b");
  // (1,0,0) turns to (0,1,0) and then moves to (10,1,0).
  const D3DXVECTOR3 p = Transform(D3DXVECTOR3(1, 0, 0), m);
  EXPECT_NEAR(p.x, 10, 1e-6);
  EXPECT_NEAR(p.y, 1, 1e-6);
}

// world = RotationX(rx) RotationY(ry) RotationZ(rz) Translation(x, y, z) Scaling(s, s, s).
D3DXMATRIX Placement(float x, float y, float z, float rx, float ry, float rz, float s) {
  // The product grows in a, while b is reused for each new factor. This relies on multiply
  // accepting its output as an input and on the builders returning the pointer they were given.
  D3DXMATRIX a, b;
  D3DXMatrixRotationX(&a, rx);
  D3DXMatrixMultiply(&a, &a, D3DXMatrixRotationY(&b, ry));
  D3DXMatrixMultiply(&a, &a, D3DXMatrixRotationZ(&b, rz));
  D3DXMatrixMultiply(&a, &a, D3DXMatrixTranslation(&b, x, y, z));
  // Scaling comes last, so it also multiplies the position: x = 10 with s = 2 lands at 20.
  D3DXMatrixMultiply(&a, &a, D3DXMatrixScaling(&b, s, s, s));
  return a;
}

TEST(D3DXMath, PlacementOrderTurnsThenMovesThenScales) {
  struct Case {
    const char* name;
    D3DXMATRIX world;
    D3DXVECTOR3 point, expected;
  };
  // In the last case (1,0,0) turns to (0,1,0), moves to (1,1,0) and is scaled to (3,3,0). Another
  // order would give a different point: scaling before the move would give (1,3,0).
  const Case cases[] = {
      {"quarter turn about y", Placement(0, 0, 0, 0, kHalfPi, 0, 1), {1, 0, 0}, {0, 0, -1}},
      {"scale also scales the position", Placement(1, 2, 3, 0, 0, 0, 4), {0, 0, 0}, {4, 8, 12}},
      {"(10,0,0) at scale 2", Placement(10, 0, 0, 0, 0, 0, 2), {0, 0, 0}, {20, 0, 0}},
      // x first: (0,1,0) -> (0,0,1); then y: (0,0,1) -> (1,0,0); then z: -> (0,1,0).
      {"x, then y, then z", Placement(0, 0, 0, kHalfPi, kHalfPi, kHalfPi, 1), {0, 1, 0},
       {0, 1, 0}},
      {"x, then y, then z on (1,0,0)", Placement(0, 0, 0, kHalfPi, kHalfPi, kHalfPi, 1),
       {1, 0, 0}, {0, 0, -1}},
      {"turned, moved, scaled", Placement(1, 0, 0, 0, 0, kHalfPi, 3), {1, 0, 0}, {3, 3, 0}},
  };
  for (const Case& c : cases) {
    const D3DXVECTOR3 p = Transform(c.point, c.world);
    EXPECT_NEAR(p.x, c.expected.x, 1e-5) << c.name;
    EXPECT_NEAR(p.y, c.expected.y, 1e-5) << c.name;
    EXPECT_NEAR(p.z, c.expected.z, 1e-5) << c.name;
  }
}

TEST(D3DXMath, PerspectiveMapsNearAndFarPlanesToDepthZeroAndOne) {
  D3DXMATRIX proj;
  // The angle is 45 degrees in radians, vertical, with the near plane at 1 and the far plane at
  // 3000.
  D3DXMatrixPerspectiveFovLH(&proj, 0.78539819f, 640.0f / 480.0f, 1.0f, 3000.0f);
  EXPECT_NEAR(Transform({0, 0, 1}, proj).z, 0.0f, 1e-6);
  EXPECT_NEAR(Transform({0, 0, 3000}, proj).z, 1.0f, 1e-6);
  // Top edge of a 45-degree frustum at distance 10 lands on y = 1.
  EXPECT_NEAR(Transform({0, 10 * std::tan(0.39269909f), 10}, proj).y, 1.0f, 1e-5);
}

TEST(D3DXMath, InverseRefusesSingularMatrixAndLeavesOutputAlone) {
  D3DXMATRIX flat, out(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2);
  const D3DXMATRIX before = out;
  // A zero y scale flattens space, so the determinant is 0 and no inverse exists.
  D3DXMatrixScaling(&flat, 1, 0, 1);
  // Starts at a non-zero value, so the check below proves that the determinant is written even
  // when the inversion is refused.
  float det = 5;
  EXPECT_EQ(D3DXMatrixInverse(&out, &det, &flat), nullptr);
  EXPECT_EQ(det, 0.0f);
  EXPECT_TRUE(out == before);

  // A matrix without a convenient pattern, whose last column isn't (0,0,0,1), so a shortcut for
  // plain rotations and moves would fail. The null argument shows that the determinant is
  // optional.
  const D3DXMATRIX general(2, 1, 0, 3, 0, 1, 4, 1, 5, 0, 1, 2, 1, 2, 3, 7);
  D3DXMATRIX inv, identity;
  ASSERT_NE(D3DXMatrixInverse(&inv, nullptr, &general), nullptr);
  // The inverse isn't spelled out; multiplying it back has to give the identity, with a wider
  // tolerance for the extra rounding.
  ExpectMatrixNear(general * inv, *D3DXMatrixIdentity(&identity), 1e-5f, "M x inverse(M)");
}

TEST(D3DXMath, Vectors) {
  D3DXVECTOR3 n;
  const D3DXVECTOR3 light(0, -1, 1);
  // The length is the square root of 2, so each non-zero part becomes 1 / 1.41421 = 0.70710677.
  D3DXVec3Normalize(&n, &light);
  EXPECT_FLOAT_EQ(n.x, 0.0f);
  EXPECT_FLOAT_EQ(n.y, -0.70710677f);
  EXPECT_FLOAT_EQ(n.z, 0.70710677f);

  const D3DXVECTOR3 zero(0, 0, 0);
  // A zero vector has no direction; the result has to be zero and not the NaN that dividing by its
  // length would give.
  D3DXVec3Normalize(&n, &zero);
  EXPECT_TRUE(n == zero);

  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, 5, 6, 7);
  const D3DXVECTOR3 dir(1, 2, 3);
  D3DXVECTOR3 out;
  D3DXVec3TransformNormal(&out, &dir, &m);
  EXPECT_TRUE(out == dir) << "normals ignore translation";
  // The same input treated as a point does pick up the move: (1+5, 2+6, 3+7).
  D3DXVec3TransformCoord(&out, &dir, &m);
  EXPECT_TRUE(out == D3DXVECTOR3(6, 8, 10));

  const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0);
  // The order matters: x cross y is +z, and swapping the inputs would flip the sign.
  D3DXVec3Cross(&out, &x, &y);
  EXPECT_TRUE(out == D3DXVECTOR3(0, 0, 1));
}

TEST(D3DXMath, ColourConvertsToAndFromArgb) {
  // The bytes are alpha, red, green and blue from the top, each divided by 255, so 0x80 is 128/255
  // and not exactly one half.
  const D3DXCOLOR c(0x80ff4000u);
  EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.g, 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.b, 0.0f);
  EXPECT_EQ(static_cast<DWORD>(c), 0x80ff4000u);
  // The constructor takes red, green, blue, alpha. Red 2.0 is clamped to ff, green -1.0 to 00, and
  // blue 0.5 x 255 = 127.5 rounds up to 0x80.
  EXPECT_EQ(static_cast<DWORD>(D3DXCOLOR(2.0f, -1.0f, 0.5f, 1.0f)), 0xffff0080u);
}

}  // namespace
