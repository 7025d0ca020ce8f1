/*
 * Checks that CCamera's Apply sets the world, view and projection transforms, by reading them back
 * from the device and comparing them bit for bit with matrices built by D3DX. Four screen sizes
 * give two aspect ratios, and a few projection elements are also checked against their formulas.
 */
#include "camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "device_test.h"

namespace {

class CameraTest : public DeviceTest {};

D3DXMATRIX Get(IDirect3DDevice8* device, D3DTRANSFORMSTATETYPE state) {
  D3DXMATRIX m;
  device->GetTransform(state, &m);
  return m;
}

TEST_F(CameraTest, ApplySetsIdentityWorldLookAtAndFortyFiveDegreeProjection) {
  MakeDevice(64, 64);
  struct Case {
    int width, height;
    float aspect;
  } cases[] = {{640, 480, 1.3333334f},
               {1024, 768, 1.3333334f},
               {1280, 1024, 1.25f},
               {1600, 1200, 1.3333334f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    CCamera camera(c.width, c.height);
    D3DXMATRIX junk;
    D3DXMatrixTranslation(&junk, 5.0f, 6.0f, 7.0f);
    // A world matrix other than the identity is set first, so the identity found later must come
    // from Apply.
    device->SetTransform(D3DTS_WORLD, &junk);
    EXPECT_EQ(camera.Apply(device, 100, 370, -100, 0, 0, 0, 0, 1, 0, 3000.0f), 0);

    D3DXMATRIX identity, view, projection;
    D3DXMatrixIdentity(&identity);
    const D3DXVECTOR3 eye(100, 370, -100), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 0.78539819f, c.aspect, 1.0f, 3000.0f);
    const D3DXMATRIX world = Get(device, D3DTS_WORLD), gotView = Get(device, D3DTS_VIEW);
    EXPECT_EQ(0, std::memcmp(&world, &identity, sizeof identity));
    EXPECT_EQ(0, std::memcmp(&gotView, &view, sizeof view));
    const D3DXMATRIX got = Get(device, D3DTS_PROJECTION);
    EXPECT_EQ(0, std::memcmp(&got, &projection, sizeof projection));
    // 45 degrees vertically, the aspect horizontally, near plane 1.
    EXPECT_FLOAT_EQ(got._22, 1.0f / std::tan(0.78539819f / 2));
    EXPECT_FLOAT_EQ(got._11, got._22 / c.aspect);
    // _33 is f / (f - n) and _43 is -n * f / (f - n), so their negated quotient is the near
    // distance n.
    EXPECT_FLOAT_EQ(-got._43 / got._33, 1.0f);
  }
}

}  // namespace
