// A test device for one scene at a time, with the call recorder and read-back at hand.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "d3d8_api.h"
#include "d3d8_testing.h"
#include "d3dx8_math.h"
#include "d3dx8_mesh.h"
#include "demo_shell.h"
#include "schedule.h"

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = D3D8CreateTestDevice(640, 480);
    ASSERT_NE(device, nullptr) << "no test device";
    g_device = device;
  }
  void TearDown() override {
    D3D8SetCallRecording(device, false);
    g_device = nullptr;
    if (device) device->Release();
  }

  // The state the schedule leaves before a scene's Enter.
  void ResetAndEnter(auto* scene) {
    ResetRenderStates();
    scene->Enter(device);
  }

  std::vector<std::string> RecordRender(auto* scene) {
    D3D8SetCallRecording(device, true);
    scene->Render(device);
    D3D8SetCallRecording(device, false);
    return D3D8TakeCallLog(device);
  }

  D3DMATRIX Transform(D3DTRANSFORMSTATETYPE state) {
    D3DMATRIX m;
    device->GetTransform(state, &m);
    return m;
  }

  // Renders one frame and returns what it presented.
  std::vector<uint32_t> RenderPicture(auto* scene) {
    struct Grab {
      IDirect3DDevice8* device;
      std::vector<uint32_t> argb;
    } grab{device, {}};
    D3D8SetPresentHook(
        device,
        [](void* context) {
          auto* g = static_cast<Grab*>(context);
          UINT w = 0, h = 0;
          D3D8ReadBackBuffer(g->device, &g->argb, &w, &h);
        },
        &grab);
    scene->Render(device);
    D3D8SetPresentHook(device, nullptr, nullptr);
    return grab.argb;
  }

  IDirect3DDevice8* device = nullptr;
};

inline void ExpectMatrixNear(const D3DMATRIX& actual, const D3DMATRIX& expected,
                             float tolerance = 1e-4f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "element " << r << c;
}

inline D3DXMATRIX LookAt(D3DXVECTOR3 eye, D3DXVECTOR3 at, D3DXVECTOR3 up) {
  D3DXMATRIX view;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  return view;
}

// Holds one extra reference on each object; Drop() gives them back and returns the counts left,
// so 0 for an object means every other holder, the scene included, let it go.
class References {
 public:
  void Hold(IUnknown* object) {
    ASSERT_NE(object, nullptr);
    object->AddRef();
    objects_.push_back(object);
  }
  std::vector<ULONG> Drop() {
    std::vector<ULONG> left;
    for (IUnknown* object : objects_) left.push_back(object->Release());
    objects_.clear();
    return left;
  }

 private:
  std::vector<IUnknown*> objects_;
};

// Log lines that start with `prefix`.
inline std::vector<std::string> LinesStarting(const std::vector<std::string>& log,
                                              const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : log)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

// One draw call of a recorded frame with the state it was issued under.
struct RecordedDraw {
  std::string call;      // "DrawIndexedPrimitive(...)" or "DrawPrimitive(...)"
  std::string stream;    // vertex buffer of stream 0, e.g. "vb#5"
  std::string texture0;  // texture bound to stage 0, "NULL" if none
  D3DMATRIX world{};
  int cull = -1;
  int blend = -1;            // D3DRS_ALPHABLENDENABLE
  std::string material;      // the SetMaterial arguments
  int pass = 0;              // counts SetRenderTarget calls before the draw
  bool screenSpace = false;  // drawn after an orthographic projection was set
};

inline D3DMATRIX ParseMatrix(const std::string& line) {
  D3DMATRIX m{};
  std::istringstream in(line.substr(line.find('[') + 1));
  for (int i = 0; i < 16; ++i) in >> m.m[i / 4][i % 4];
  return m;
}

inline std::string Argument(const std::string& line, size_t index) {
  size_t start = line.find('(') + 1;
  for (size_t i = 0; i < index; ++i) start = line.find(", ", start) + 2;
  const size_t end = line.find_first_of(",)", start);
  return line.substr(start, end - start);
}

inline std::vector<RecordedDraw> ParseDraws(const std::vector<std::string>& log) {
  std::vector<RecordedDraw> draws;
  RecordedDraw state;
  auto starts = [](const std::string& line, const char* prefix) {
    return line.rfind(prefix, 0) == 0;
  };
  for (const std::string& line : log) {
    if (starts(line, "SetTransform(D3DTS_WORLD,")) {
      state.world = ParseMatrix(line);
    } else if (starts(line, "SetTransform(D3DTS_PROJECTION,")) {
      state.screenSpace = ParseMatrix(line).m[3][3] == 1.0f;  // orthographic
    } else if (starts(line, "SetTexture(0,")) {
      state.texture0 = Argument(line, 1);
    } else if (starts(line, "SetStreamSource(0,")) {
      state.stream = Argument(line, 1);
    } else if (starts(line, "SetRenderState(D3DRS_CULLMODE,")) {
      state.cull = std::stoi(Argument(line, 1));
    } else if (starts(line, "SetRenderState(D3DRS_ALPHABLENDENABLE,")) {
      state.blend = std::stoi(Argument(line, 1));
    } else if (starts(line, "SetMaterial(")) {
      state.material = line.substr(12, line.size() - 13);
    } else if (starts(line, "SetRenderTarget(")) {
      ++state.pass;
    } else if (starts(line, "DrawIndexedPrimitive(") || starts(line, "DrawPrimitive(")) {
      state.call = line;
      draws.push_back(state);
    }
  }
  return draws;
}

// The world matrix of SetPlacement: RotationX RotationY RotationZ Translation Scaling.
inline D3DXMATRIX Placement(float x, float y, float z, float rx, float ry, float rz, float s) {
  D3DXMATRIX a, b, t, sc, out;
  D3DXMatrixRotationX(&a, rx);
  D3DXMatrixRotationY(&b, ry);
  D3DXMatrixMultiply(&out, &a, &b);
  D3DXMatrixRotationZ(&a, rz);
  D3DXMatrixMultiply(&out, &out, &a);
  D3DXMatrixTranslation(&t, x, y, z);
  D3DXMatrixMultiply(&out, &out, &t);
  D3DXMatrixScaling(&sc, s, s, s);
  D3DXMatrixMultiply(&out, &out, &sc);
  return out;
}

inline std::string VertexBufferName(ID3DXMesh* mesh) {
  if (!mesh) return "none";
  IDirect3DVertexBuffer8* vb = nullptr;
  mesh->GetVertexBuffer(&vb);
  const std::string name = D3D8ObjectName(vb);
  if (vb) vb->Release();
  return name;
}

inline uint32_t Pixel(const std::vector<uint32_t>& argb, int x, int y, int width = 640) {
  return argb[static_cast<size_t>(y) * width + x] & 0xffffff;
}
inline int Brightness(uint32_t rgb) {
  return static_cast<int>(((rgb >> 16) & 0xff) + ((rgb >> 8) & 0xff) + (rgb & 0xff));
}

inline DWORD FloatBitsOf(float value) {
  DWORD bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
