// The mesh object: device vertex and index buffers, an attribute per face and an optional
// attribute table.
#include <algorithm>
#include <cstring>
#include <new>

#include "mesh_internal.h"
#include "win_com.h"

namespace d3dxmesh {

// Whole vertices only: 100 bytes at a stride of 32 count as 3. A stride of 0 gives 0 instead of a
// division by zero.
DWORD MeshData::VertexCount() const {
  const UINT stride = d3d8::DescribeVertexFormat(fvf).stride;
  return stride ? static_cast<DWORD>(vertices.size() / stride) : 0;
}

namespace {

// Pairs the device's vertex and index buffers with a CPU array of one attribute per face. The
// constructor only stores parameters; Create must succeed before the other methods are used, which
// NewMesh ensures. DrawSubset follows table_ when it has entries, otherwise the runs found in
// attributes_. Unlocking the attributes empties the table, and OptimizeInplace installs a new one.
class Mesh final : public ComObject<ID3DXMesh> {
 public:
  // Attributes start at 0, so a new mesh is a single subset. The device reference taken here is
  // given back by the destructor.
  Mesh(IDirect3DDevice8* device, DWORD options, DWORD fvf, DWORD faces, DWORD vertices)
      : device_(device), options_(options), fvf_(fvf), layout_(d3d8::DescribeVertexFormat(fvf)),
        faces_(faces), vertices_(vertices), attributes_(faces, 0) {
    device_->AddRef();
  }

  // On failure one or both buffers are still null, which the destructor allows for, so the owner
  // only has to call Release.
  HRESULT Create() {
    DWORD usage = 0;
    if (options_ & D3DXMESH_NPATCHES) usage |= D3DUSAGE_NPATCHES;
    if (options_ & D3DXMESH_POINTS) usage |= D3DUSAGE_POINTS;
    if (options_ & D3DXMESH_RTPATCHES) usage |= D3DUSAGE_RTPATCHES;
    if (options_ & D3DXMESH_DONOTCLIP) usage |= D3DUSAGE_DONOTCLIP;
    // System memory wins when both option bits are set; with neither, the default pool is used.
    auto pool = [](DWORD system, DWORD managed, DWORD options) {
      return (options & system) ? D3DPOOL_SYSTEMMEM
                                : (options & managed) ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
    };
    DWORD vbUsage = usage, ibUsage = usage;
    if (options_ & D3DXMESH_VB_WRITEONLY) vbUsage |= D3DUSAGE_WRITEONLY;
    if (options_ & D3DXMESH_VB_DYNAMIC) vbUsage |= D3DUSAGE_DYNAMIC;
    if (options_ & D3DXMESH_IB_WRITEONLY) ibUsage |= D3DUSAGE_WRITEONLY;
    if (options_ & D3DXMESH_IB_DYNAMIC) ibUsage |= D3DUSAGE_DYNAMIC;
    HRESULT hr = device_->CreateVertexBuffer(
        layout_.stride * vertices_, vbUsage, fvf_,
        pool(D3DXMESH_VB_SYSTEMMEM, D3DXMESH_VB_MANAGED, options_), &vb_);
    if (FAILED(hr)) return hr;
    // NewMesh has already limited faces * 12 to 0x7FFFFFFF, so this product cannot wrap.
    return device_->CreateIndexBuffer(faces_ * 3 * IndexSize(), ibUsage,
                                      Is32Bit() ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                      pool(D3DXMESH_IB_SYSTEMMEM, D3DXMESH_IB_MANAGED, options_),
                                      &ib_);
  }

  bool Is32Bit() const { return (options_ & D3DXMESH_32BIT) != 0; }
  UINT IndexSize() const { return Is32Bit() ? 4 : 2; }

  // Returns S_OK without drawing when no face has attribId, and stops at the first draw that
  // fails.
  HRESULT DrawSubset(DWORD attribId) override {
    // Shader, stream and indices are set just before the first draw, so a subset without faces
    // leaves the device's state alone.
    bool bound = false;
    auto draw = [&](DWORD minIndex, DWORD numVertices, DWORD firstFace, DWORD count) {
      if (!bound) {
        device_->SetVertexShader(fvf_);
        device_->SetStreamSource(0, vb_, layout_.stride);
        device_->SetIndices(ib_, 0);
        bound = true;
      }
      // Ranges are kept in faces, while the device wants a start index: face 10 begins at index
      // 30.
      return device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, minIndex, numVertices,
                                           firstFace * 3, count);
    };
    HRESULT hr = S_OK;
    if (!table_.empty()) {
      for (const D3DXATTRIBUTERANGE& r : table_)
        if (r.AttribId == attribId && r.FaceCount > 0)
          if (FAILED(hr = draw(r.VertexStart, r.VertexCount, r.FaceStart, r.FaceCount))) return hr;
      return S_OK;
    }
    // Without a table: every run of consecutive faces with this attribute, in face order.
    if (!runsValid_ || attributesLocked_) FindRuns();
    // A run does not record which vertices its faces use, so the draw declares the whole vertex
    // range.
    for (const Run& r : runs_)
      if (r.attribId == attribId)
        if (FAILED(hr = draw(0, vertices_, r.firstFace, r.faceCount))) return hr;
    return S_OK;
  }

  DWORD GetNumFaces() override { return faces_; }
  DWORD GetNumVertices() override { return vertices_; }
  DWORD GetFVF() override { return fvf_; }
  DWORD GetNumBytesPerVertex() override { return layout_.stride; }
  DWORD GetOptions() override { return options_; }
  HRESULT GetDevice(IDirect3DDevice8** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    // The caller receives its own reference and has to release it.
    device_->AddRef();
    *device = device_;
    return S_OK;
  }

  HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice8* device,
                       ID3DXMesh** clone) override;

  HRESULT GetVertexBuffer(IDirect3DVertexBuffer8** buffer) override {
    if (!buffer) return D3DERR_INVALIDCALL;
    // The caller owns this reference. OptimizeInplace may put another buffer in vb_, after which
    // the pointer handed out here is no longer the mesh's buffer.
    vb_->AddRef();
    *buffer = vb_;
    return S_OK;
  }
  HRESULT GetIndexBuffer(IDirect3DIndexBuffer8** buffer) override {
    if (!buffer) return D3DERR_INVALIDCALL;
    ib_->AddRef();
    *buffer = ib_;
    return S_OK;
  }
  HRESULT LockVertexBuffer(DWORD flags, BYTE** data) override {
    if (!data) return D3DERR_INVALIDCALL;
    return vb_->Lock(0, 0, data, flags);
  }
  HRESULT UnlockVertexBuffer() override { return vb_->Unlock(); }
  HRESULT LockIndexBuffer(DWORD flags, BYTE** data) override {
    if (!data) return D3DERR_INVALIDCALL;
    return ib_->Lock(0, 0, data, flags);
  }
  HRESULT UnlockIndexBuffer() override { return ib_->Unlock(); }

  // With a null table this only reports the count. Otherwise at most *size entries are copied, and
  // *size then becomes the full count: room for 2 with 5 ranges copies 2 and returns 5.
  HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override {
    if (!size) return D3DERR_INVALIDCALL;
    if (table) std::copy(table_.begin(), table_.begin() + std::min<std::size_t>(*size, table_.size()), table);
    *size = static_cast<DWORD>(table_.size());
    return S_OK;
  }

  HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) override;

  // Hands out the live array, not a copy. The table stays until the unlock, so a draw made in
  // between still follows it if it has entries.
  HRESULT LockAttributeBuffer(DWORD, DWORD** data) override {
    if (!data) return D3DERR_INVALIDCALL;
    *data = attributes_.data();
    attributesLocked_ = true;
    runsValid_ = false;
    return S_OK;
  }
  // The attributes may have changed: drawing follows their runs until the next optimisation.
  HRESULT UnlockAttributeBuffer() override {
    table_.clear();
    attributesLocked_ = false;
    runsValid_ = false;
    return S_OK;
  }

  HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                          DWORD* faceRemap, ID3DXBuffer** vertexRemap) override;

  // Used by the data helpers.
  std::vector<DWORD>& Attributes() {
    // The caller can write through the returned reference, so the runs have to be found again.
    runsValid_ = false;
    return attributes_;
  }
  std::vector<D3DXATTRIBUTERANGE>& Table() { return table_; }

 private:
  // The buffers are null if Create failed before making them. They are released ahead of the
  // device that created them.
  ~Mesh() override {
    if (ib_) ib_->Release();
    if (vb_) vb_->Release();
    device_->Release();
  }

  IDirect3DDevice8* device_;
  // Can differ from what the caller asked for: NewMesh adds D3DXMESH_32BIT for large vertex
  // counts.
  DWORD options_;
  DWORD fvf_;
  d3d8::VertexLayout layout_;
  DWORD faces_;
  DWORD vertices_;
  IDirect3DVertexBuffer8* vb_ = nullptr;
  IDirect3DIndexBuffer8* ib_ = nullptr;
  // Runs of consecutive faces with one attribute, found again after the attributes change
  // (every draw while they are locked, as the caller may be writing them).
  struct Run {
    DWORD attribId, firstFace, faceCount;
  };
  // Attributes 0, 0, 1, 1, 1, 0 give the runs {0, 0, 2}, {1, 2, 3} and {0, 5, 1}, so one attribute
  // can own several runs.
  void FindRuns() {
    runs_.clear();
    for (DWORD f = 0; f < faces_;) {
      DWORD end = f + 1;
      while (end < faces_ && attributes_[end] == attributes_[f]) ++end;
      runs_.push_back({attributes_[f], f, end - f});
      f = end;
    }
    runsValid_ = true;
  }

  std::vector<DWORD> attributes_;
  std::vector<D3DXATTRIBUTERANGE> table_;
  std::vector<Run> runs_;
  bool runsValid_ = false, attributesLocked_ = false;
};

// Creation, cloning and loading from arrays all come through here, so the limits below hold for
// each mesh. *out is null unless the buffers were made.
HRESULT NewMesh(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, IDirect3DDevice8* device,
                Mesh** out) {
  *out = nullptr;
  if (!device || faces == 0 || vertices == 0) return D3DERR_INVALIDCALL;
  const d3d8::VertexLayout layout = d3d8::DescribeVertexFormat(fvf);
  if (layout.positionFloats == 0) return D3DERR_INVALIDCALL;
  // 65535 vertices need indices up to 65534, which fit in 16 bits; from 65536 vertices on, 32-bit
  // indices are forced.
  if (vertices > 0xFFFF) options |= D3DXMESH_32BIT;
  // Computed in 64 bits because the 32-bit products could wrap. Twelve bytes is a face with 32-bit
  // indices, the larger case, which allows up to 178956970 faces.
  if (static_cast<std::uint64_t>(vertices) * layout.stride > 0x7FFFFFFF ||
      static_cast<std::uint64_t>(faces) * 12 > 0x7FFFFFFF)
    return E_OUTOFMEMORY;
  Mesh* mesh = new (std::nothrow) Mesh(device, options, fvf, faces, vertices);
  if (!mesh) return E_OUTOFMEMORY;
  HRESULT hr = mesh->Create();
  if (FAILED(hr)) {
    // Also gives back a vertex buffer that was made before the index buffer failed.
    mesh->Release();
    return hr;
  }
  *out = mesh;
  return S_OK;
}

}  // namespace

void ConvertVertex(const std::uint8_t* src, const d3d8::VertexLayout& from, std::uint8_t* dst,
                   const d3d8::VertexLayout& to) {
  // Clearing first gives each component the source lacks its zero, so the copies below need no
  // else branch.
  std::memset(dst, 0, to.stride);
  // The position sits at the start of a vertex. Going from 3 floats to 4 copies 12 bytes and
  // leaves the fourth float zero.
  std::memcpy(dst, src, 4 * std::min(from.positionFloats, to.positionFloats));
  if (to.blendWeights > 0 && from.blendWeights > 0)
    std::memcpy(dst + to.blendOffset, src + from.blendOffset,
                4 * std::min(from.blendWeights, to.blendWeights));
  auto copy = [&](int a, int b, std::size_t n) {
    // A negative offset marks a component that the format does not have.
    if (a >= 0 && b >= 0) std::memcpy(dst + b, src + a, n);
  };
  copy(from.normal, to.normal, 12);
  copy(from.pointSize, to.pointSize, 4);
  if (to.diffuse >= 0) {
    const DWORD white = 0xFFFFFFFF;
    std::memcpy(dst + to.diffuse, from.diffuse >= 0 ? src + from.diffuse : reinterpret_cast<const std::uint8_t*>(&white), 4);
  }
  copy(from.specular, to.specular, 4);
  // Only sets present in both formats are copied, each at the smaller width: 2 floats into 3
  // copies 8 bytes and leaves the third zero.
  for (int i = 0; i < to.texSets && i < from.texSets; ++i)
    copy(from.tex[i], to.tex[i], 4 * std::min(from.texFloats[i], to.texFloats[i]));
}

namespace {

// Vertices are converted one by one to the new format, then indices, attributes and table are
// carried over. Each failure undoes the lock still held and releases the unfinished clone, and
// *clone is set only at the end.
HRESULT Mesh::CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice8* device,
                           ID3DXMesh** clone) {
  if (!clone || !device) return D3DERR_INVALIDCALL;
  *clone = nullptr;
  Mesh* copy = nullptr;
  // The source's 32-bit flag is added to the caller's options so that indices are never narrowed.
  HRESULT hr = NewMesh(faces_, vertices_, options | (options_ & D3DXMESH_32BIT), fvf, device, &copy);
  if (FAILED(hr)) return hr;
  BYTE *src = nullptr, *dst = nullptr;
  if (FAILED(hr = vb_->Lock(0, 0, &src, D3DLOCK_READONLY))) {
    copy->Release();
    return hr;
  }
  if (FAILED(hr = copy->LockVertexBuffer(0, &dst))) {
    vb_->Unlock();
    copy->Release();
    return hr;
  }
  for (DWORD v = 0; v < vertices_; ++v)
    ConvertVertex(src + v * layout_.stride, layout_, dst + v * copy->layout_.stride,
                  copy->layout_);
  copy->UnlockVertexBuffer();
  vb_->Unlock();

  BYTE *isrc = nullptr, *idst = nullptr;
  if (FAILED(hr = ib_->Lock(0, 0, &isrc, D3DLOCK_READONLY))) {
    copy->Release();
    return hr;
  }
  if (FAILED(hr = copy->LockIndexBuffer(0, &idst))) {
    ib_->Unlock();
    copy->Release();
    return hr;
  }
  if (copy->IndexSize() == IndexSize()) {
    std::memcpy(idst, isrc, static_cast<std::size_t>(faces_) * 3 * IndexSize());
  } else {
    // Only 16 -> 32 can happen: the clone keeps the source's 32-bit flag.
    const auto* in = reinterpret_cast<const WORD*>(isrc);
    auto* out = reinterpret_cast<DWORD*>(idst);
    for (DWORD i = 0; i < faces_ * 3; ++i) out[i] = in[i];
  }
  copy->UnlockIndexBuffer();
  ib_->Unlock();
  // Face and vertex order are the same in the clone, so attributes and ranges apply to it
  // unchanged.
  copy->attributes_ = attributes_;
  copy->table_ = table_;
  *clone = copy;
  return S_OK;
}

// The tolerance is not used. adjacency must have room for three entries per face.
HRESULT Mesh::GenerateAdjacency(float, DWORD* adjacency) {
  if (!adjacency) return D3DERR_INVALIDCALL;
  MeshData data;
  HRESULT hr = ReadData(this, data);
  if (FAILED(hr)) return hr;
  // The vertex bytes can serve as positions because the position comes first in each vertex; the
  // stride steps over the rest.
  Adjacency(reinterpret_cast<const float*>(data.vertices.data()), layout_.stride, vertices_,
            data.indices.data(), faces_, adjacency);
  return S_OK;
}

// Reads the mesh into arrays, plans new face and vertex orders, then writes the buffers back in
// those orders. Everything rewritten is taken from the copy in data, so writing in place cannot
// destroy an entry that is still needed. adjacencyIn and adjacencyOut hold three entries per face,
// faceRemap one; each of the pointers may be null.
HRESULT Mesh::OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                              DWORD* faceRemap, ID3DXBuffer** vertexRemap) {
  if (vertexRemap) *vertexRemap = nullptr;
  MeshData data;
  HRESULT hr = ReadData(this, data);
  if (FAILED(hr)) return hr;
  Reordering plan;
  PlanOptimization(data, flags, plan);

  // The plan lists old indices by new position; rewriting the index buffer needs the inverse. For
  // three vertices and a plan of {2, 0} this becomes {1, 0xFFFFFFFF, 0}: old vertex 1 is dropped.
  std::vector<DWORD> oldToNewVertex(vertices_, 0xFFFFFFFF);
  for (std::size_t v = 0; v < plan.vertices.size(); ++v)
    oldToNewVertex[plan.vertices[v]] = static_cast<DWORD>(v);
  const DWORD newVertexCount = static_cast<DWORD>(plan.vertices.size());
  if (newVertexCount == 0) return D3DXERR_INVALIDMESH;

  // Built in a separate array and copied out at the end, so adjacencyIn and adjacencyOut may be
  // the same memory.
  std::vector<DWORD> adjacency;
  if (adjacencyOut && adjacencyIn) {
    // Faces both move and get new numbers: with plan.faces {2, 0, 1} the inverse is {1, 2, 0}, so
    // a neighbour 2 is written as 0. Values outside the mesh become 0xFFFFFFFF, meaning no
    // neighbour.
    std::vector<DWORD> oldToNewFace(faces_);
    for (DWORD f = 0; f < faces_; ++f) oldToNewFace[plan.faces[f]] = f;
    adjacency.resize(std::size_t(faces_) * 3);
    for (DWORD f = 0; f < faces_; ++f)
      for (int k = 0; k < 3; ++k) {
        const DWORD n = adjacencyIn[plan.faces[f] * 3 + k];
        adjacency[f * 3 + k] = n < faces_ ? oldToNewFace[n] : 0xFFFFFFFF;
      }
  }
  ID3DXBuffer* remap = nullptr;
  // Allocated before the buffers are touched, so a failure here leaves them as they were.
  if (vertexRemap && FAILED(hr = D3DXCreateBuffer(newVertexCount * 4, &remap))) return hr;

  // When vertices were dropped, a smaller buffer with the same usage and pool takes over. The old
  // one is released only once the new one exists.
  if (newVertexCount != vertices_) {
    D3DVERTEXBUFFER_DESC desc{};
    IDirect3DVertexBuffer8* vb = nullptr;
    if (FAILED(hr = vb_->GetDesc(&desc)) ||
        FAILED(hr = device_->CreateVertexBuffer(layout_.stride * newVertexCount, desc.Usage,
                                                fvf_, desc.Pool, &vb))) {
      if (remap) remap->Release();
      return hr;
    }
    vb_->Release();
    vb_ = vb;
    vertices_ = newVertexCount;
  }
  BYTE* p = nullptr;
  if (FAILED(hr = vb_->Lock(0, 0, &p, 0))) {
    if (remap) remap->Release();
    return hr;
  }
  for (DWORD v = 0; v < newVertexCount; ++v)
    std::memcpy(p + std::size_t(v) * layout_.stride,
                data.vertices.data() + std::size_t(plan.vertices[v]) * layout_.stride,
                layout_.stride);
  vb_->Unlock();
  if (FAILED(hr = ib_->Lock(0, 0, &p, 0))) {
    if (remap) remap->Release();
    return hr;
  }
  for (DWORD f = 0; f < faces_; ++f)
    for (int k = 0; k < 3; ++k) {
      // Each corner goes through two mappings: the plan finds the old face, and the inverse turns
      // its old vertex into the new number.
      const DWORD v = oldToNewVertex[data.indices[plan.faces[f] * 3 + k]];
      if (Is32Bit())
        reinterpret_cast<DWORD*>(p)[f * 3 + k] = v;
      else
        reinterpret_cast<WORD*>(p)[f * 3 + k] = static_cast<WORD>(v);
    }
  ib_->Unlock();
  for (DWORD f = 0; f < faces_; ++f) attributes_[f] = data.attributes[plan.faces[f]];
  runsValid_ = false;
  // The planned ranges refer to the new orders, so they go in after the buffers and attributes
  // have been rewritten.
  table_ = std::move(plan.table);

  // Without input adjacency the neighbours are computed from the mesh itself, which has to wait
  // until both buffers are rewritten and unlocked.
  if (adjacencyOut) {
    if (adjacencyIn)
      std::copy(adjacency.begin(), adjacency.end(), adjacencyOut);
    else
      GenerateAdjacency(0.0f, adjacencyOut);
  }
  if (faceRemap) std::copy(plan.faces.begin(), plan.faces.end(), faceRemap);
  if (remap) {
    // Holds the old index of each new vertex, four bytes apiece; the caller takes over the
    // reference.
    std::memcpy(remap->GetBufferPointer(), plan.vertices.data(), newVertexCount * 4);
    *vertexRemap = remap;
  }
  return S_OK;
}

}  // namespace

// Empty arrays are refused by NewMesh, since it accepts neither zero faces nor zero vertices.
HRESULT CreateFromData(const MeshData& data, DWORD options, IDirect3DDevice8* device,
                       ID3DXMesh** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  const DWORD faces = static_cast<DWORD>(data.indices.size() / 3);
  const DWORD vertices = data.VertexCount();
  Mesh* mesh = nullptr;
  HRESULT hr = NewMesh(faces, vertices, options, data.fvf, device, &mesh);
  if (FAILED(hr)) return hr;
  BYTE* p = nullptr;
  // hr carries a failure of either lock to the one check below; past it, p points at the locked
  // indices.
  if (SUCCEEDED(hr = mesh->LockVertexBuffer(0, &p))) {
    std::memcpy(p, data.vertices.data(), data.vertices.size());
    mesh->UnlockVertexBuffer();
    hr = mesh->LockIndexBuffer(0, &p);
  }
  if (FAILED(hr)) {
    mesh->Release();
    return hr;
  }
  if (mesh->IndexSize() == 4) {
    std::memcpy(p, data.indices.data(), data.indices.size() * 4);
  } else {
    auto* out16 = reinterpret_cast<WORD*>(p);
    // 16-bit indices are chosen only up to 65535 vertices, so an index that lies inside the mesh
    // fits in a WORD.
    for (std::size_t i = 0; i < data.indices.size(); ++i) out16[i] = static_cast<WORD>(data.indices[i]);
  }
  mesh->UnlockIndexBuffer();
  // If there is not exactly one attribute per face, the faces keep attribute 0.
  if (data.attributes.size() == faces) mesh->Attributes() = data.attributes;
  *out = mesh;
  return S_OK;
}

// Works through the ID3DXMesh interface alone and widens 16-bit indices to DWORD, so users of
// MeshData deal with one index size.
HRESULT ReadData(ID3DXMesh* mesh, MeshData& data) {
  data.fvf = mesh->GetFVF();
  const DWORD vertices = mesh->GetNumVertices(), faces = mesh->GetNumFaces();
  const UINT stride = mesh->GetNumBytesPerVertex();
  BYTE* p = nullptr;
  HRESULT hr = mesh->LockVertexBuffer(D3DLOCK_READONLY, &p);
  if (FAILED(hr)) return hr;
  data.vertices.assign(p, p + static_cast<std::size_t>(vertices) * stride);
  mesh->UnlockVertexBuffer();
  if (FAILED(hr = mesh->LockIndexBuffer(D3DLOCK_READONLY, &p))) return hr;
  data.indices.resize(static_cast<std::size_t>(faces) * 3);
  if (mesh->GetOptions() & D3DXMESH_32BIT) {
    std::memcpy(data.indices.data(), p, data.indices.size() * 4);
  } else {
    const auto* in16 = reinterpret_cast<const WORD*>(p);
    for (std::size_t i = 0; i < data.indices.size(); ++i) data.indices[i] = in16[i];
  }
  mesh->UnlockIndexBuffer();
  DWORD* attributes = nullptr;
  // UnlockAttributeBuffer empties the mesh's table, so it is not called after this copy.
  if (FAILED(hr = mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes))) return hr;
  data.attributes.assign(attributes, attributes + faces);
  // Reading leaves the attribute table as it was.
  return S_OK;
}

}  // namespace d3dxmesh

UINT D3DXGetFVFVertexSize(DWORD fvf) { return d3d8::DescribeVertexFormat(fvf).stride; }

// m stays null when NewMesh fails, so *mesh is null on failure; on success the caller owns the
// reference.
HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                          IDirect3DDevice8* device, ID3DXMesh** mesh) {
  if (!mesh) return D3DERR_INVALIDCALL;
  d3dxmesh::Mesh* m = nullptr;
  HRESULT hr = d3dxmesh::NewMesh(numFaces, numVertices, options, fvf, device, &m);
  *mesh = m;
  return hr;
}
