// What the scene tests share: a created scene on a test device, a frame recorded by the call
// recorder and read back, and the draws of that frame with the states they ran under.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "d3d8_testing.h"
#include "d3dx8_math.h"
#include "d3dx8_mesh.h"
#include "demo_shell.h"
#include "schedule.h"

// One draw call and the device state the frame had set when it ran.
struct RecordedDraw {
  std::string call;                           // "DrawIndexedPrimitive(4, 0, 16, 0, 32)"
  std::string stream;                         // "vb#9"
  std::map<std::string, std::string> states;  // "D3DRS_CULLMODE" -> "3"
  std::string material;                       // the SetMaterial line
  D3DXMATRIX world;                           // as last set in the log (identity if never)

  std::string State(const std::string& name) const {
    const auto it = states.find(name);
    return it == states.end() ? "?" : it->second;
  }
  D3DXVECTOR3 Translation() const { return {world._41, world._42, world._43}; }
};

// Replays the state-setting lines of a call log and keeps every draw with its states.
inline std::vector<RecordedDraw> ReplayDraws(const std::vector<std::string>& log) {
  std::vector<RecordedDraw> draws;
  RecordedDraw current;
  D3DXMatrixIdentity(&current.world);
  for (const std::string& line : log) {
    if (line.rfind("SetTransform(D3DTS_WORLD, [", 0) == 0) {
      float* m = &current.world._11;
      const char* p = line.c_str() + line.find('[') + 1;
      for (int i = 0; i < 16; ++i) {
        char* end = nullptr;
        m[i] = std::strtof(p, &end);
        p = end;
      }
    } else if (line.rfind("SetRenderState(", 0) == 0) {
      const size_t comma = line.find(", ");
      current.states[line.substr(15, comma - 15)] = line.substr(comma + 2, line.size() - comma - 3);
    } else if (line.rfind("SetStreamSource(0, ", 0) == 0) {
      current.stream = line.substr(19, line.find(',', 19) - 19);
    } else if (line.rfind("SetMaterial(", 0) == 0) {
      current.material = line;
    } else if (line.rfind("DrawIndexedPrimitive(", 0) == 0 ||
               line.rfind("DrawPrimitive(", 0) == 0) {
      current.call = line;
      draws.push_back(current);
    }
  }
  return draws;
}

// The log name of an X mesh's vertex buffer.
inline std::string StreamOf(ID3DXMesh* mesh) {
  if (!mesh) return "none";
  IDirect3DVertexBuffer8* buffer = nullptr;
  mesh->GetVertexBuffer(&buffer);
  const std::string name = D3D8ObjectName(buffer);
  if (buffer) buffer->Release();
  return name;
}
inline std::string StreamOf(IDirect3DVertexBuffer8* buffer) { return D3D8ObjectName(buffer); }

// Consecutive draws from the same stream folded into (label, count) runs; streams not in
// `labels` are "other".
inline std::vector<std::pair<std::string, int>> DrawRuns(
    const std::vector<RecordedDraw>& draws, const std::map<std::string, std::string>& labels) {
  std::vector<std::pair<std::string, int>> runs;
  for (const RecordedDraw& draw : draws) {
    const auto it = labels.find(draw.stream);
    const std::string label = it == labels.end() ? "other" : it->second;
    if (!runs.empty() && runs.back().first == label)
      ++runs.back().second;
    else
      runs.emplace_back(label, 1);
  }
  return runs;
}

inline std::vector<RecordedDraw> DrawsOf(const std::vector<RecordedDraw>& draws,
                                         const std::string& stream) {
  std::vector<RecordedDraw> found;
  for (const RecordedDraw& draw : draws)
    if (draw.stream == stream) found.push_back(draw);
  return found;
}

// Where `point` lands in camera space under the view the camera set.
inline D3DXVECTOR3 InView(IDirect3DDevice8* device, const D3DXVECTOR3& point) {
  D3DXMATRIX view;
  device->GetTransform(D3DTS_VIEW, &view);
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &point, &view);
  return out;
}

// A scene of type Scene created on its own 640 x 480 test device, released at the end.
template <typename Scene>
class SceneTest : public ::testing::Test {
 protected:
  template <typename... Args>
  void Build(Args... args) {
    device = D3D8CreateTestDevice(640, 480);
    ASSERT_NE(device, nullptr) << "no test device";
    g_device = device;
    scene = new Scene(args...);
    scene->Create(device);
  }
  void TearDown() override {
    if (scene) {
      scene->Release();
      delete scene;
    }
    scene = nullptr;
    g_device = nullptr;
    if (device) device->Release();
    device = nullptr;
  }

  // As the schedule does: the common reset, then the scene's Enter.
  void EnterScene() {
    ResetRenderStates();
    scene->Enter(device);
  }

  // One update and render at `time`, recorded.
  std::vector<std::string> RecordFrame(float time, float elapsed = 0.04f) {
    D3D8SetCallRecording(device, true);
    D3D8TakeCallLog(device);
    scene->Update(device, time, elapsed, 1);
    scene->Render(device);
    std::vector<std::string> log = D3D8TakeCallLog(device);
    D3D8SetCallRecording(device, false);
    return log;
  }

  struct Frame {
    IDirect3DDevice8* device = nullptr;
    std::vector<uint32_t> argb;
    UINT width = 0, height = 0;
    uint32_t Rgb(int x, int y) const { return argb[static_cast<size_t>(y) * width + x] & 0xffffff; }
  };
  // The picture presented by one update and render at `time`.
  Frame RenderPicture(float time) {
    Frame frame;
    frame.device = device;
    D3D8SetPresentHook(
        device,
        [](void* context) {
          auto* f = static_cast<Frame*>(context);
          D3D8ReadBackBuffer(f->device, &f->argb, &f->width, &f->height);
        },
        &frame);
    scene->Update(device, time, 0.04f, 1);
    scene->Render(device);
    D3D8SetPresentHook(device, nullptr, nullptr);
    return frame;
  }

  IDirect3DDevice8* device = nullptr;
  Scene* scene = nullptr;
};
