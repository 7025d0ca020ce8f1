// What the scene tests share: a scene on a 640 x 480 test device; its frames recorded as typed
// calls and compared with draw tables (draw_table.h), or as log lines replayed into the draws of a
// frame with the states they ran under; pictures read back, placement matrices and
// reference-count checks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "blend_mesh.h"
#include "d3d8_api.h"
#include "d3d8_testing.h"
#include "d3dx8_math.h"
#include "d3dx8_mesh.h"
#include "demo_shell.h"
#include "device_test.h"
#include "draw_table.h"
#include "fade_text.h"
#include "grid_plane.h"
#include "letterbox.h"
#include "mesh_object.h"
#include "morph_mesh.h"
#include "particle_system.h"
#include "schedule.h"
#include "screen_fader.h"
#include "screen_quad.h"
#include "shape_mesh.h"
#include "xfile_mesh.h"

// ---- Call-log lines ---------------------------------------------------------------------------

inline bool StartsWith(const std::string& line, const std::string& prefix) {
  return line.rfind(prefix, 0) == 0;
}

// Log lines that start with `prefix`.
inline std::vector<std::string> LinesStarting(const std::vector<std::string>& log,
                                              const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : log)
    if (StartsWith(line, prefix)) out.push_back(line);
  return out;
}

// How many lines of the log are exactly `line`.
inline size_t Count(const std::vector<std::string>& log, const std::string& line) {
  return static_cast<size_t>(std::count(log.begin(), log.end(), line));
}

// Argument `index` of a logged call, as written.
inline std::string Argument(const std::string& line, size_t index) {
  size_t start = line.find('(') + 1;
  for (size_t i = 0; i < index; ++i) start = line.find(", ", start) + 2;
  const size_t end = line.find_first_of(",)", start);
  return line.substr(start, end - start);
}

// The numbers of a matrix in the log's form "[m11 m12 ... m44]": 16 of them, NaN where missing.
inline std::vector<float> Numbers(const std::string& matrix) {
  std::vector<float> values;
  size_t pos = matrix.find('[');
  if (pos == std::string::npos) return std::vector<float>(16, NAN);
  ++pos;
  while (pos < matrix.size() && matrix[pos] != ']') {
    size_t used = 0;
    values.push_back(std::stof(matrix.substr(pos), &used));
    pos += used;
    while (pos < matrix.size() && matrix[pos] == ' ') ++pos;
  }
  values.resize(16, NAN);
  return values;
}

inline D3DXMATRIX ParseMatrix(const std::string& line) {
  D3DXMATRIX m;
  std::istringstream in(line.substr(line.find('[') + 1));
  for (int i = 0; i < 16; ++i) in >> m.m[i / 4][i % 4];
  return m;
}

// ---- Draws of a recorded frame ----------------------------------------------------------------

// One draw call with the device state in force at it, rebuilt from the call log.
struct RecordedDraw {
  std::string call;  // "DrawIndexedPrimitive(4, 0, 16, 0, 32)"
  // The last value of every setter keyed by its name and leading arguments
  // ("SetRenderState(D3DRS_CULLMODE" -> "2"); SetMaterial and SetRenderTarget keep all arguments.
  std::map<std::string, std::string> state;
  std::string stream;    // vertex buffer of stream 0, e.g. "vb#5"
  std::string texture0;  // texture bound to stage 0, "NULL" if none, "" if never set
  D3DXMATRIX world;      // as last set in the log (identity if never)
  int cull = -1;         // D3DRS_CULLMODE, -1 if never set
  int blend = -1;        // D3DRS_ALPHABLENDENABLE, -1 if never set
  std::string material;  // the SetMaterial arguments
  int pass = 0;          // counts SetRenderTarget calls before the draw
  int frame = 0;         // counts Present calls before the draw
  bool screenSpace = false;  // drawn after an orthographic projection was set

  // The value of a state by its key, "(unset)" if the log never set it.
  const std::string& operator[](const std::string& key) const {
    static const std::string none = "(unset)";
    const auto it = state.find(key);
    return it == state.end() ? none : it->second;
  }
  // The value of a render state by its name ("D3DRS_CULLMODE"), "?" if never set.
  std::string State(const std::string& name) const {
    const auto it = state.find("SetRenderState(" + name);
    return it == state.end() ? "?" : it->second;
  }
  D3DXVECTOR3 Translation() const { return {world._41, world._42, world._43}; }
};

// Replays the state-setting lines of a call log and keeps every draw (the UP forms too).
inline std::vector<RecordedDraw> DrawCalls(const std::vector<std::string>& log) {
  std::vector<RecordedDraw> draws;
  RecordedDraw current;
  D3DXMatrixIdentity(&current.world);
  for (const std::string& line : log) {
    if (StartsWith(line, "Present(")) ++current.frame;
    if (StartsWith(line, "Draw")) {
      current.call = line;
      draws.push_back(current);
      continue;
    }
    if (!StartsWith(line, "Set") || line.back() != ')') continue;
    if (StartsWith(line, "SetTransform(D3DTS_WORLD,")) {
      current.world = ParseMatrix(line);
    } else if (StartsWith(line, "SetTransform(D3DTS_PROJECTION,")) {
      current.screenSpace = ParseMatrix(line).m[3][3] == 1.0f;  // orthographic
    } else if (StartsWith(line, "SetTexture(0,")) {
      current.texture0 = Argument(line, 1);
    } else if (StartsWith(line, "SetStreamSource(0,")) {
      current.stream = Argument(line, 1);
    } else if (StartsWith(line, "SetRenderState(D3DRS_CULLMODE,")) {
      current.cull = std::stoi(Argument(line, 1));
    } else if (StartsWith(line, "SetRenderState(D3DRS_ALPHABLENDENABLE,")) {
      current.blend = std::stoi(Argument(line, 1));
    } else if (StartsWith(line, "SetRenderTarget(")) {
      ++current.pass;
    }
    const size_t open = line.find('(');
    const std::string name = line.substr(0, open);
    const std::string args = line.substr(open + 1, line.size() - open - 2);
    if (name == "SetMaterial" || name == "SetRenderTarget") {
      current.state[name] = args;
      if (name == "SetMaterial") current.material = args;
      continue;
    }
    const size_t comma = args.rfind(", ");
    if (comma == std::string::npos) continue;
    current.state[line.substr(0, open + 1 + comma)] = args.substr(comma + 2);
  }
  return draws;
}

// The DrawIndexedPrimitive and DrawPrimitive draws of a log.
inline std::vector<RecordedDraw> ReplayDraws(const std::vector<std::string>& log) {
  std::vector<RecordedDraw> draws;
  for (RecordedDraw& draw : DrawCalls(log))
    if (StartsWith(draw.call, "DrawIndexedPrimitive(") || StartsWith(draw.call, "DrawPrimitive("))
      draws.push_back(std::move(draw));
  return draws;
}

// Mesh and grid draws only: screen quads and particles are DrawPrimitive calls.
inline std::vector<RecordedDraw> MeshDraws(const std::vector<std::string>& log) {
  std::vector<RecordedDraw> draws;
  for (RecordedDraw& draw : DrawCalls(log))
    if (StartsWith(draw.call, "DrawIndexedPrimitive(")) draws.push_back(std::move(draw));
  return draws;
}

inline std::vector<RecordedDraw> DrawsOf(const std::vector<RecordedDraw>& draws,
                                         const std::string& stream) {
  std::vector<RecordedDraw> found;
  for (const RecordedDraw& draw : draws)
    if (draw.stream == stream) found.push_back(draw);
  return found;
}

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

// Length of the first row of the matrix under `key`: the uniform scale of a placement.
inline float Scale(const RecordedDraw& draw, const char* key) {
  const std::vector<float> m = Numbers(draw[key]);
  return std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
}

// ---- Objects ----------------------------------------------------------------------------------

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

// The position of vertex `index` of a mesh; NaN if it cannot be read.
inline D3DXVECTOR3 Position(ID3DXMesh* mesh, DWORD index) {
  BYTE* data = nullptr;
  if (!mesh || FAILED(mesh->LockVertexBuffer(0, &data))) return {NAN, NAN, NAN};
  D3DXVECTOR3 position;
  std::memcpy(&position, data + mesh->GetNumBytesPerVertex() * index, sizeof position);
  mesh->UnlockVertexBuffer();
  return position;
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

// Two extra references on an object. Drop gives back both and returns what is left: 0 when the
// owner let go of its own exactly once, -1 after a double release, more after a missing one.
class HeldReference {
 public:
  explicit HeldReference(IUnknown* object) : object_(object) {
    object_->AddRef();
    object_->AddRef();
  }
  int Drop() {
    if (object_->Release() == 0) return -1;
    return static_cast<int>(object_->Release());
  }

 private:
  IUnknown* object_;
};

// ---- Matrices and pictures --------------------------------------------------------------------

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

// Where `point` lands in camera space under the view the camera set.
inline D3DXVECTOR3 InView(IDirect3DDevice8* device, const D3DXVECTOR3& point) {
  D3DXMATRIX view;
  device->GetTransform(D3DTS_VIEW, &view);
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &point, &view);
  return out;
}

inline uint32_t Pixel(const std::vector<uint32_t>& argb, int x, int y, int width = 640) {
  return argb[static_cast<size_t>(y) * width + x] & 0xffffff;
}
inline int Brightness(uint32_t rgb) {
  return static_cast<int>(((rgb >> 16) & 0xff) + ((rgb >> 8) & 0xff) + (rgb & 0xff));
}

// Pixels of a picture that differ from rgb, counted on a 4-pixel lattice inside a rectangle.
inline int Differing(const Picture& picture, uint32_t rgb, int x0, int y0, int x1, int y1) {
  int count = 0;
  for (int y = y0; y < y1; y += 4)
    for (int x = x0; x < x1; x += 4) count += picture.Rgb(x, y) != rgb;
  return count;
}

// A 640 x 480 picture's letterbox bars: black at the left, middle and right of rows 10 and 470.
inline void ExpectBlackBars(const Picture& picture) {
  for (int x : {0, 320, 639}) {
    EXPECT_EQ(picture.Rgb(x, 10), 0u);
    EXPECT_EQ(picture.Rgb(x, 470), 0u);
  }
}

// Points of a 20-pixel lattice between the bars (rows 60 to 419) that show neither of the halls'
// two clear greys.
inline int CoveredBetweenBars(const Picture& picture) {
  int covered = 0;
  for (int y = 60; y < 420; y += 20)
    for (int x = 0; x < 640; x += 20)
      covered += picture.Rgb(x, y) != 0x333333 && picture.Rgb(x, y) != 0x303030;
  return covered;
}

inline DWORD FloatBitsOf(float value) {
  DWORD bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// ---- Fixtures ---------------------------------------------------------------------------------

// A 640 x 480 test device made the demo's device, and the screen size to match, for one test.
class SceneTest : public DeviceTest {
 protected:
  void SetUp() override {
    MakeDevice(640, 480);
    g_device = device;
    g_screenWidth = 640;
    g_screenHeight = 480;
  }
  void TearDown() override {
    if (device) D3D8SetCallRecording(device, false);
    g_device = nullptr;
    DeviceTest::TearDown();
  }

  // The state the schedule leaves before a scene's Enter.
  void ResetAndEnter(auto* scene) {
    ResetRenderStates();
    scene->Enter(device);
  }
  // Created and entered as the loader and the scheduler do it.
  void Start(auto* scene) {
    scene->Create(device);
    ResetAndEnter(scene);
  }

  // The calls that `work` makes on the device.
  template <typename Work>
  std::vector<std::string> Record(Work&& work) {
    D3D8SetCallRecording(device, true);
    D3D8TakeCallLog(device);
    work();
    std::vector<std::string> log = D3D8TakeCallLog(device);
    D3D8SetCallRecording(device, false);
    return log;
  }
  // The picture presented while `work` runs.
  template <typename Work>
  Picture Presented(Work&& work) {
    Picture picture;
    D3D8SetPresentHook(
        device, [](void* context) { *static_cast<Picture*>(context) = ReadBack(g_device); },
        &picture);
    work();
    D3D8SetPresentHook(device, nullptr, nullptr);
    return picture;
  }

  // The 3-D draws (target pass included), or the overlay's, of the frame at `time`, recorded
  // after a frame at `time` - 0.04; both frames advance 0.04 s.
  std::vector<FrameDraw> SceneDraws(auto* scene, float time, bool overlay = false) {
    D3D8SetCallRecording(device, true);
    D3D8TakeCallRecord(device);
    scene->Update(device, time - 0.04f, 0.04f, 1);
    scene->Render(device);
    scene->Update(device, time, 0.04f, 1);
    scene->Render(device);
    const d3d8::CallRecord record = D3D8TakeCallRecord(device);
    D3D8SetCallRecording(device, false);
    std::vector<FrameDraw> draws;
    for (const FrameDraw& draw : FrameDraws(record))
      if (draw.frame == 1 && draw.screenSpace() == overlay) draws.push_back(draw);
    return draws;
  }

  // The overlay of the frame at 3 s is the fader over the whole screen, then the two bars.
  void ExpectFadeAndBarsOverlay(auto* scene);

  std::vector<std::string> RecordRender(auto* scene) {
    return Record([&] { scene->Render(device); });
  }
  // An update at `time`, then the render recorded.
  std::vector<std::string> RecordFrame(auto* scene, float time) {
    scene->Update(device, time, 0.04f, 1);
    return RecordRender(scene);
  }
  // Renders one frame and returns what it presented.
  std::vector<uint32_t> RenderPicture(auto* scene) {
    return Presented([&] { scene->Render(device); }).argb;
  }
  // The picture presented by an update and render at `time`.
  Picture RenderFrame(auto* scene, float time) {
    return Presented([&] {
      scene->Update(device, time, 0.04f, 1);
      scene->Render(device);
    });
  }

  D3DMATRIX Transform(D3DTRANSFORMSTATETYPE state) {
    D3DMATRIX m;
    device->GetTransform(state, &m);
    return m;
  }

  // The view that Update set maps the eye to the origin and the target onto the +z axis, with
  // `up` in its upper half; the projection has the screen's aspect, the near plane 1 and the far
  // plane 3000.
  void ExpectCamera(const D3DXVECTOR3& eye, const D3DXVECTOR3& at,
                    const D3DXVECTOR3& up = {0, 1, 0}) {
    D3DXMATRIX view;
    ASSERT_EQ(device->GetTransform(D3DTS_VIEW, &view), D3D_OK);
    D3DXVECTOR3 eyeInView, atInView, upInView;
    D3DXVec3TransformCoord(&eyeInView, &eye, &view);
    D3DXVec3TransformCoord(&atInView, &at, &view);
    D3DXVec3TransformNormal(&upInView, &up, &view);
    const D3DXVECTOR3 span(at.x - eye.x, at.y - eye.y, at.z - eye.z);
    EXPECT_NEAR(D3DXVec3Length(&eyeInView), 0.0f, 0.01f);
    EXPECT_NEAR(atInView.x, 0.0f, 0.01f);
    EXPECT_NEAR(atInView.y, 0.0f, 0.01f);
    EXPECT_NEAR(atInView.z, D3DXVec3Length(&span), 0.01f);
    EXPECT_NEAR(upInView.x, 0.0f, 1e-4f);
    EXPECT_GT(upInView.y, 0.0f);
    D3DXMATRIX projection;
    device->GetTransform(D3DTS_PROJECTION, &projection);
    EXPECT_NEAR(projection._11 * 640.0f / 480.0f, projection._22, 1e-4f);
    EXPECT_NEAR(projection._33, 3000.0f / 2999.0f, 1e-4f);
    EXPECT_NEAR(-projection._43 / projection._33, 1.0f, 1e-3f);
  }

  // Level 0 of a render-target texture.
  Picture ReadTarget(IDirect3DTexture8* texture) {
    Picture picture;
    EXPECT_TRUE(
        D3D8ReadRenderTarget(device, texture, &picture.argb, &picture.width, &picture.height));
    return picture;
  }

  std::string Name(IUnknown* object) const { return D3D8ObjectName(object); }
};

// A scene of type Scene created on the test device by Build, released at the end.
template <typename Scene>
class SceneOnDeviceTest : public SceneTest {
 protected:
  using Frame = Picture;
  using SceneTest::RecordFrame;
  using SceneTest::RenderPicture;

  template <typename... Args>
  void Build(Args... args) {
    SceneTest::SetUp();
    if (!device) return;
    scene = new Scene(args...);
    scene->Create(device);
  }
  void TearDown() override {
    if (scene) {
      scene->Release();
      delete scene;
    }
    scene = nullptr;
    SceneTest::TearDown();
  }

  // As the schedule does: the common reset, then the scene's Enter.
  void EnterScene() {
    if (scene) ResetAndEnter(scene);
  }

  // One update and render at `time`, both recorded.
  std::vector<std::string> RecordFrame(float time, float elapsed = 0.04f) {
    return Record([&] {
      scene->Update(device, time, elapsed, 1);
      scene->Render(device);
    });
  }
  // The picture presented by one update and render at `time`.
  Frame RenderPicture(float time) { return RenderFrame(scene, time); }

  Scene* scene = nullptr;
};

// ---- State keys of RecordedDraw::state ----------------------------------------------------------

inline constexpr const char* kWorld = "SetTransform(D3DTS_WORLD";
inline constexpr const char* kWorld1 = "SetTransform(D3DTS_WORLD1";
inline constexpr const char* kCull = "SetRenderState(D3DRS_CULLMODE";
inline constexpr const char* kFill = "SetRenderState(D3DRS_FILLMODE";
inline constexpr const char* kShade = "SetRenderState(D3DRS_SHADEMODE";
inline constexpr const char* kBlend = "SetRenderState(D3DRS_ALPHABLENDENABLE";
inline constexpr const char* kSrcBlend = "SetRenderState(D3DRS_SRCBLEND";
inline constexpr const char* kDestBlend = "SetRenderState(D3DRS_DESTBLEND";
inline constexpr const char* kVertexBlend = "SetRenderState(D3DRS_VERTEXBLEND";
inline constexpr const char* kStage0Op = "SetTextureStageState(0, D3DTSS_COLOROP";
inline constexpr const char* kStage1Op = "SetTextureStageState(1, D3DTSS_COLOROP";
inline constexpr const char* kTexture0 = "SetTexture(0";
inline constexpr const char* kTexture1 = "SetTexture(1";
// The white material's SetMaterial arguments.
inline constexpr const char* kWhite = "1 1 1 1, 1 1 1 1, 0 0 0 0, 0 0 0 0, 1";


// The objects of a scene as a draw table names them: each by a label found through the vertex
// buffer it draws from.
class SceneObjects : public DrawLabels {
 public:
  SceneObjects& Add(const std::string& label, CMeshObject* o) { return Named(label, Buffer(o->mesh)); }
  SceneObjects& Add(const std::string& label, CShapeMesh* o) { return Named(label, Buffer(o->mesh)); }
  SceneObjects& Add(const std::string& label, CBlendMesh* o) { return Named(label, o->vertexBuffer); }
  SceneObjects& Add(const std::string& label, CMorphMesh* o) {
    return Named(label, Buffer(o->target ? o->target->deviceMesh : nullptr));
  }
  SceneObjects& Add(const std::string& label, CGridPlane* o) { return Named(label, o->vertexBuffer); }
  SceneObjects& Add(const std::string& label, CParticleSystem* o) {
    return Named(label, o->vertexBuffer);
  }
  SceneObjects& Add(const std::string& label, CScreenQuad* o) { return Named(label, o->vertexBuffer); }
  SceneObjects& Add(const std::string& label, CFadeText* o) { return Add(label, o->quad); }
  // The fader and the letterbox bar of a scene's head.
  SceneObjects& Overlay(CScreenFader* fader, CLetterbox* letterbox) {
    return Add("fader", fader->quad).Add("bar", letterbox->quad);
  }
  // A texture the scene makes itself: its render target.
  SceneObjects& Target(IDirect3DTexture8* texture) {
    textures[d3d8::Identify(texture).Name()] = "render target";
    return *this;
  }

 private:
  static IDirect3DVertexBuffer8* Buffer(ID3DXMesh* mesh) {
    IDirect3DVertexBuffer8* buffer = nullptr;
    if (mesh) mesh->GetVertexBuffer(&buffer);
    if (buffer) buffer->Release();  // the mesh keeps it
    return buffer;
  }
  SceneObjects& Named(const std::string& label, IDirect3DVertexBuffer8* buffer) {
    streams[d3d8::Identify(buffer).Name()] = label;
    return *this;
  }
};

void SceneTest::ExpectFadeAndBarsOverlay(auto* scene) {
  ExpectOverlay(SceneDraws(scene, 3.0f, true), FadeAndBars(),
                SceneObjects().Overlay(scene->fader, scene->letterbox));
}
