// The .X mesh loaders: one Mesh data object, or every Mesh of a file collapsed into one mesh.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "d3dx8_file.h"
#include "d3dx8_texture.h"
#include "mesh_internal.h"
#include "rm_templates.h"
#include "win_api.h"
#include "xfile_api.h"
#include "xfile_document.h"

namespace {

using d3dxmesh::MeshData;
using d3d8::VertexLayout;

// {1630B821-7842-11CF-8F52-0040333594A3}
constexpr GUID kMeshVertexColors = {
    0x1630B821, 0x7842, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};

// Bounded reader over a data object's packed bytes.
class Cursor {
 public:
  // Borrows the bytes without copying them, so the data object they came from must outlive the
  // reads.
  Cursor(const void* data, DWORD size) : p_(static_cast<const std::uint8_t*>(data)), left_(size) {}
  bool Ok() const { return ok_; }
  DWORD U32() { return Take<DWORD>(); }
  float F32() { return Take<float>(); }
  // The packed data holds a pointer to the string, not its characters, so this advances by the
  // size of a pointer.
  const char* Str() { return Take<const char*>(); }
  // Room for n more items of the given size (guards counts before loops and allocations).
  bool Room(std::uint64_t n, std::size_t size) {
    // The product is formed in 64 bits, so a 32-bit count times a small item size cannot wrap. A
    // count that does not fit marks the cursor as failed for good.
    if (n * size > left_) ok_ = false;
    return ok_;
  }

 private:
  // Failure is sticky: after one short read, each later read returns zero and consumes nothing.
  // Callers can therefore read a run of fields and test Ok once at the end.
  template <class T>
  T Take() {
    T v{};
    if (!ok_ || left_ < sizeof(T)) {
      ok_ = false;
      return v;
    }
    // Packed fields may be unaligned for T, hence a copy instead of a cast.
    std::memcpy(&v, p_, sizeof(T));
    p_ += sizeof(T);
    left_ -= sizeof(T);
    return v;
  }
  const std::uint8_t* p_;
  std::size_t left_;
  bool ok_ = true;
};

struct Material {
  D3DMATERIAL8 d3d{};
  std::string texture;
  // Tells a material without a texture from one whose file name is empty.
  bool hasTexture = false;
};

// One mesh as read from the file, before it becomes device buffers.
struct Part {
  MeshData data;
  std::vector<Material> materials;
  // Set even when the list leaves materials empty. Merge uses it to decide whether this part needs
  // a default material.
  bool hasMaterialList = false;
};

// Releases its one reference at the end of the scope. Instances stay local and are not copied,
// since two holders would release the same reference twice.
template <class T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
  // Hands out the raw slot for a COM out parameter. The slot must still be empty, as an earlier
  // pointer would be overwritten without a release.
  T** operator&() { return &p; }
  T* operator->() const { return p; }
};

// Passing no member name asks for the object's whole data block. The cursor is replaced only on
// success.
HRESULT GetData(IDirectXFileData* data, Cursor& cursor) {
  DWORD size = 0;
  void* bytes = nullptr;
  HRESULT hr = data->GetData(nullptr, &size, &bytes);
  if (FAILED(hr)) return hr;
  cursor = Cursor(bytes, size);
  return S_OK;
}

// Calls visit(childData) for every child data object, following references.
template <class Visit>
HRESULT ForEachChild(IDirectXFileData* parent, Visit visit) {
  for (;;) {
    // Declared inside the loop so that each child is released before the next is fetched. A
    // visitor that wants to keep one must add its own reference, as CollectMeshes does.
    ComPtr<IDirectXFileObject> child;
    HRESULT hr = parent->GetNextObject(&child);
    if (hr == DXFILEERR_NOMOREOBJECTS) return S_OK;
    if (FAILED(hr)) return hr;
    ComPtr<IDirectXFileData> data;
    // A child is either data itself or a reference to data defined elsewhere. One that is neither
    // is skipped, while a reference that fails to resolve ends the walk with its error.
    if (FAILED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&data)))) {
      ComPtr<IDirectXFileDataReference> ref;
      if (FAILED(child->QueryInterface(IID_IDirectXFileDataReference,
                                       reinterpret_cast<void**>(&ref))))
        continue;
      if (FAILED(hr = ref->Resolve(&data))) return hr;
    }
    if (FAILED(hr = visit(data.p))) return hr;
  }
}

// An object whose type cannot be queried counts as no match, so callers treat it like an unknown
// type.
bool TypeIs(IDirectXFileData* data, const GUID& type) {
  const GUID* t = nullptr;
  return SUCCEEDED(data->GetType(&t)) && t && *t == type;
}

HRESULT ReadMaterial(IDirectXFileData* data, Material& m) {
  Cursor c(nullptr, 0);
  HRESULT hr = GetData(data, c);
  if (FAILED(hr)) return hr;
  // Braces matter here: they fix left-to-right evaluation, so the four reads land in red, green,
  // blue, alpha order. Constructor parentheses would leave that order open.
  m.d3d.Diffuse = {c.F32(), c.F32(), c.F32(), c.F32()};
  m.d3d.Power = c.F32();
  // Specular and emissive are stored as three floats each, so alpha is supplied as 1.
  m.d3d.Specular = {c.F32(), c.F32(), c.F32(), 1.0f};
  m.d3d.Emissive = {c.F32(), c.F32(), c.F32(), 1.0f};
  // One test covers all eleven floats (4 + 1 + 3 + 3), thanks to the cursor's sticky failure.
  if (!c.Ok()) return D3DXERR_INVALIDDATA;
  return ForEachChild(data, [&](IDirectXFileData* child) -> HRESULT {
    if (!TypeIs(child, TID_D3DRMTextureFilename)) return S_OK;
    Cursor t(nullptr, 0);
    HRESULT r = GetData(child, t);
    if (FAILED(r)) return r;
    const char* name = t.Str();
    // The name is copied into the string because the pointer belongs to the child, which is
    // released after the visit. With several file names the last one wins.
    if (t.Ok() && name) {
      m.texture = name;
      m.hasTexture = true;
    }
    return S_OK;
  });
}

Material DefaultMaterial() {
  Material m;
  // White diffuse only; specular, emissive and power stay zero from the struct's initialiser.
  m.d3d.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  return m;
}

// Reads positions and faces first, since the child objects are checked against their counts.
// Children may come in any order, so they only fill local arrays; the vertex format and vertices
// are built once all have been seen.
HRESULT ReadMesh(IDirectXFileData* mesh, Part& part) {
  Cursor c(nullptr, 0);
  HRESULT hr = GetData(mesh, c);
  if (FAILED(hr)) return hr;
  const DWORD nVertices = c.U32();
  // Checked before allocating: a position takes 12 bytes, so a corrupt count cannot ask for more
  // vectors than the data could hold.
  if (!c.Room(nVertices, 12)) return D3DXERR_INVALIDDATA;
  std::vector<D3DXVECTOR3> positions(nVertices);
  for (D3DXVECTOR3& p : positions) p = D3DXVECTOR3{c.F32(), c.F32(), c.F32()};
  const DWORD nFaces = c.U32();
  // Each face takes at least its own 4-byte corner count, which bounds the number of faces before
  // the corners are known.
  if (!c.Room(nFaces, 4)) return D3DXERR_INVALIDDATA;
  std::vector<std::vector<DWORD>> faces(nFaces);
  for (std::vector<DWORD>& f : faces) {
    const DWORD n = c.U32();
    if (!c.Room(n, 4)) return D3DXERR_INVALIDDATA;
    f.resize(n);
    for (DWORD& i : f) {
      i = c.U32();
      // Rejecting bad indices here lets the later code index positions, colours and texture
      // coordinates by corner without further tests.
      if (i >= nVertices) return D3DXERR_INVALIDDATA;
    }
  }
  if (!c.Ok() || nVertices == 0) return D3DXERR_INVALIDDATA;

  std::vector<D3DXVECTOR3> normals;
  std::vector<std::vector<DWORD>> faceNormals;
  std::vector<float> uv;
  std::vector<DWORD> colours;
  std::vector<DWORD> faceMaterial;
  // Child types not handled below are accepted and ignored. The first error stops the walk and
  // fails the whole mesh.
  hr = ForEachChild(mesh, [&](IDirectXFileData* child) -> HRESULT {
    Cursor d(nullptr, 0);
    if (TypeIs(child, TID_D3DRMMeshNormals)) {
      HRESULT r = GetData(child, d);
      if (FAILED(r)) return r;
      const DWORD n = d.U32();
      if (!d.Room(n, 12)) return D3DXERR_INVALIDDATA;
      normals.resize(n);
      for (D3DXVECTOR3& v : normals) v = D3DXVECTOR3{d.F32(), d.F32(), d.F32()};
      const DWORD nf = d.U32();
      // Normal indices run parallel to the faces, corner by corner, so both the face count and
      // each face's corner count must match. The triangulation relies on this when it uses one
      // corner number for both lists.
      if (nf != nFaces) return D3DXERR_INVALIDDATA;
      faceNormals.resize(nf);
      for (DWORD f = 0; f < nf; ++f) {
        const DWORD k = d.U32();
        if (k != faces[f].size() || !d.Room(k, 4)) return D3DXERR_INVALIDDATA;
        faceNormals[f].resize(k);
        for (DWORD& i : faceNormals[f]) {
          i = d.U32();
          if (i >= n) return D3DXERR_INVALIDDATA;
        }
      }
      return d.Ok() ? S_OK : D3DXERR_INVALIDDATA;
    }
    if (TypeIs(child, TID_D3DRMMeshTextureCoords)) {
      HRESULT r = GetData(child, d);
      if (FAILED(r)) return r;
      const DWORD n = d.U32();
      // Texture coordinates have no index of their own: entry n belongs to position n, so the
      // counts must be equal.
      if (n != nVertices || !d.Room(n, 8)) return D3DXERR_INVALIDDATA;
      uv.resize(std::size_t(n) * 2);
      for (float& f : uv) f = d.F32();
      return d.Ok() ? S_OK : D3DXERR_INVALIDDATA;
    }
    if (TypeIs(child, kMeshVertexColors)) {
      HRESULT r = GetData(child, d);
      if (FAILED(r)) return r;
      const DWORD n = d.U32();
      if (!d.Room(n, 20)) return D3DXERR_INVALIDDATA;
      // Colours come as index and value pairs and may cover only some vertices. The rest stay
      // opaque white, and a repeated index takes its last value.
      colours.assign(nVertices, 0xFFFFFFFF);
      for (DWORD i = 0; i < n; ++i) {
        const DWORD index = d.U32();
        const D3DXCOLOR colour{d.F32(), d.F32(), d.F32(), d.F32()};
        if (index >= nVertices) return D3DXERR_INVALIDDATA;
        colours[index] = static_cast<DWORD>(colour);
      }
      return d.Ok() ? S_OK : D3DXERR_INVALIDDATA;
    }
    if (TypeIs(child, TID_D3DRMMeshMaterialList)) {
      HRESULT r = GetData(child, d);
      if (FAILED(r)) return r;
      const DWORD nMaterials = d.U32();
      const DWORD nIndexes = d.U32();
      // The limit on nMaterials bounds the padding with default materials below, as that count is
      // not backed by bytes in this object.
      if (!d.Room(nIndexes, 4) || nMaterials > 0xFFFF) return D3DXERR_INVALIDDATA;
      // New entries are zero, so a list without face indexes puts every face on material 0.
      faceMaterial.resize(nFaces);
      for (DWORD f = 0; f < nIndexes; ++f) {
        const DWORD m = d.U32();
        if (m >= nMaterials) return D3DXERR_INVALIDDATA;
        // Entries beyond the face count are still range-checked but otherwise dropped.
        if (f < nFaces) faceMaterial[f] = m;
      }
      // A shorter list repeats its last entry.
      for (DWORD f = nIndexes; f < nFaces && nIndexes > 0; ++f) faceMaterial[f] = faceMaterial[nIndexes - 1];
      if (!d.Ok()) return D3DXERR_INVALIDDATA;
      part.hasMaterialList = true;
      // A second material list replaces the first, just as faceMaterial is overwritten.
      part.materials.clear();
      // Takes at most nMaterials materials. If fewer are found, the loop after it pads with
      // defaults, so each face's material number has an entry.
      r = ForEachChild(child, [&](IDirectXFileData* m) -> HRESULT {
        if (!TypeIs(m, TID_D3DRMMaterial) || part.materials.size() >= nMaterials) return S_OK;
        Material material;
        HRESULT rm = ReadMaterial(m, material);
        if (SUCCEEDED(rm)) part.materials.push_back(std::move(material));
        return rm;
      });
      if (FAILED(r)) return r;
      while (part.materials.size() < nMaterials) part.materials.push_back(DefaultMaterial());
      return S_OK;
    }
    return S_OK;
  });
  if (FAILED(hr)) return hr;

  // Vertices: one per position; a position used with several normals gets a copy per normal.
  DWORD fvf = D3DFVF_XYZ;
  // The format holds just what the file supplied, so a mesh without normals gets no normal field
  // here. Merge may add one later.
  if (!faceNormals.empty()) fvf |= D3DFVF_NORMAL;
  if (!colours.empty()) fvf |= D3DFVF_DIFFUSE;
  if (!uv.empty()) fvf |= D3DFVF_TEX1;
  const VertexLayout layout = d3d8::DescribeVertexFormat(fvf);
  std::vector<DWORD> source(nVertices);            // position of each output vertex
  // 0xFFFFFFFF means no corner has claimed this position with a normal yet. It cannot clash with a
  // real index, which is below the normal count.
  std::vector<DWORD> normalOf(nVertices, 0xFFFFFFFF);
  for (DWORD v = 0; v < nVertices; ++v) source[v] = v;
  std::map<std::pair<DWORD, DWORD>, DWORD> copies;
  // The first normal seen at a position keeps the original vertex; each further one gets a copy at
  // the end, reused through the map. With 8 positions, position 3 used with normals 5, 9, 5, 9
  // yields vertices 3, 8, 3, 8. source and normalOf must grow together, as both are indexed by
  // output vertex.
  auto vertexFor = [&](DWORD position, DWORD normal) -> DWORD {
    if (faceNormals.empty()) return position;
    if (normalOf[position] == 0xFFFFFFFF) normalOf[position] = normal;
    if (normalOf[position] == normal) return position;
    auto [it, added] = copies.emplace(std::make_pair(position, normal), DWORD(source.size()));
    if (added) {
      source.push_back(position);
      normalOf.push_back(normal);
    }
    return it->second;
  };
  MeshData& out = part.data;
  out.fvf = fvf;
  for (DWORD f = 0; f < nFaces; ++f) {
    const std::vector<DWORD>& face = faces[f];
    // Splits a polygon into a fan around corner 0: a quad gives (0,1,2) and (0,2,3). A face with
    // fewer than three corners gives nothing. Each triangle inherits the polygon's material,
    // keeping one attribute per three indices.
    for (std::size_t k = 2; k < face.size(); ++k) {
      const std::size_t corners[3] = {0, k - 1, k};
      for (std::size_t corner : corners)
        out.indices.push_back(vertexFor(face[corner], faceNormals.empty() ? 0 : faceNormals[f][corner]));
      out.attributes.push_back(faceMaterial.empty() ? 0 : faceMaterial[f]);
    }
  }
  // Also catches a mesh whose faces all have fewer than three corners.
  if (out.indices.empty()) return D3DXERR_INVALIDDATA;
  out.vertices.assign(source.size() * layout.stride, 0);
  for (std::size_t v = 0; v < source.size(); ++v) {
    std::uint8_t* dst = out.vertices.data() + v * layout.stride;
    std::memcpy(dst, &positions[source[v]], 12);
    // A negative offset means the format lacks the field. A position that no triangle uses has no
    // normal and keeps the zeros from the assignment above.
    if (layout.normal >= 0 && normalOf[v] != 0xFFFFFFFF)
      std::memcpy(dst + layout.normal, &normals[normalOf[v]], 12);
    // Colour and texture coordinates are looked up by source position, so copies made for extra
    // normals share them.
    if (layout.diffuse >= 0) std::memcpy(dst + layout.diffuse, &colours[source[v]], 4);
    if (layout.texSets > 0) std::memcpy(dst + layout.tex[0], &uv[source[v] * 2], 8);
  }
  return S_OK;
}

// Builds one block: all records first, then the file names with their terminators. The records
// point into the same block, so releasing the buffer frees both. Two materials, one with the
// texture "a.bmp", need two records plus 6 bytes. An empty list succeeds with a null buffer.
HRESULT MakeMaterialBuffer(const std::vector<Material>& materials, ID3DXBuffer** buffer) {
  *buffer = nullptr;
  if (materials.empty()) return S_OK;
  std::size_t bytes = materials.size() * sizeof(D3DXMATERIAL);
  for (const Material& m : materials)
    if (m.hasTexture) bytes += m.texture.size() + 1;
  HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(bytes), buffer);
  if (FAILED(hr)) return hr;
  auto* base = static_cast<std::uint8_t*>((*buffer)->GetBufferPointer());
  auto* records = reinterpret_cast<D3DXMATERIAL*>(base);
  char* names = reinterpret_cast<char*>(base + materials.size() * sizeof(D3DXMATERIAL));
  for (std::size_t i = 0; i < materials.size(); ++i) {
    records[i].MatD3D = materials[i].d3d;
    records[i].pTextureFilename = nullptr;
    if (materials[i].hasTexture) {
      std::memcpy(names, materials[i].texture.c_str(), materials[i].texture.size() + 1);
      records[i].pTextureFilename = names;
      names += materials[i].texture.size() + 1;
    }
  }
  return S_OK;
}

// Shared last step of both loading routes. The caller's outputs are written only after everything
// has been created; on an earlier failure the objects made so far are released and the outputs
// stay as ClearOutputs left them.
HRESULT Finish(const MeshData& data, const std::vector<Material>& materials, DWORD options,
               IDirect3DDevice8* device, ID3DXBuffer** adjacency, ID3DXBuffer** materialBuffer,
               DWORD* numMaterials, ID3DXMesh** mesh) {
  ID3DXMesh* result = nullptr;
  HRESULT hr = d3dxmesh::CreateFromData(data, options, device, &result);
  if (FAILED(hr)) return hr;
  ID3DXBuffer* adj = nullptr;
  ID3DXBuffer* mat = nullptr;
  if (adjacency) {
    // Twelve bytes per face: one DWORD for each of its three edges.
    if (FAILED(hr = D3DXCreateBuffer(result->GetNumFaces() * 12, &adj))) {
      result->Release();
      return hr;
    }
    result->GenerateAdjacency(0.0f, static_cast<DWORD*>(adj->GetBufferPointer()));
  }
  if (materialBuffer && FAILED(hr = MakeMaterialBuffer(materials, &mat))) {
    if (adj) adj->Release();
    result->Release();
    return hr;
  }
  if (adjacency) *adjacency = adj;
  if (materialBuffer) *materialBuffer = mat;
  if (numMaterials) *numMaterials = static_cast<DWORD>(materials.size());
  *mesh = result;
  return S_OK;
}

// Runs before any argument check in the loaders, so a caller that ignores the result sees nulls
// and a zero count rather than stale values. Each pointer may be null.
void ClearOutputs(ID3DXBuffer** adjacency, ID3DXBuffer** materials, DWORD* numMaterials,
                  ID3DXMesh** mesh) {
  if (adjacency) *adjacency = nullptr;
  if (materials) *materials = nullptr;
  if (numMaterials) *numMaterials = 0;
  if (mesh) *mesh = nullptr;
}

// Objects met while collecting: those on the current path of frames and references, and every
// one visited, so that a reference back into the path is an error and each mesh counts once.
struct Walk {
  // Holds only the frames now being descended: CollectMeshes pushes one before its children and
  // pops it afterwards.
  std::vector<const void*> path;
  // Only grows, and is shared by all top-level objects of a file.
  std::vector<const void*> visited;
};

// Collects every Mesh below a data object with the frame matrices applied.
HRESULT CollectMeshes(IDirectXFileData* data, const D3DXMATRIX& parent, std::vector<Part>& parts,
                      int depth, Walk& walk) {
  // Objects without an identity skip both checks and are never recorded.
  const void* self = xfile::DataIdentity(data);
  if (self) {
    // This test must come before the visited one. Everything on the path has also been visited, so
    // in the other order a cycle would pass silently as a repeat.
    if (std::find(walk.path.begin(), walk.path.end(), self) != walk.path.end())
      return D3DXERR_INVALIDDATA;  // a frame that contains itself
    if (std::find(walk.visited.begin(), walk.visited.end(), self) != walk.visited.end())
      return S_OK;  // met before through another reference
    walk.visited.push_back(self);
  }
  if (TypeIs(data, TID_D3DRMMesh)) {
    Part part;
    HRESULT hr = ReadMesh(data, part);
    if (FAILED(hr)) return hr;
    const VertexLayout layout = d3d8::DescribeVertexFormat(part.data.fvf);
    D3DXMATRIX normalMatrix;
    float det = 0.0f;
    // Normals need the inverse transpose to stay perpendicular under uneven scaling: stretching x
    // by 2 scales a normal's x by 0.5. A matrix without an inverse falls back to identity, leaving
    // the normals' directions as read.
    if (!D3DXMatrixInverse(&normalMatrix, &det, &parent)) D3DXMatrixIdentity(&normalMatrix);
    D3DXMatrixTranspose(&normalMatrix, &normalMatrix);
    // Transforms in place, one stride at a time; the position sits at the start of each vertex.
    for (std::size_t at = 0; at < part.data.vertices.size(); at += layout.stride) {
      auto* p = reinterpret_cast<D3DXVECTOR3*>(part.data.vertices.data() + at);
      D3DXVec3TransformCoord(p, p, &parent);
      if (layout.normal >= 0) {
        auto* n = reinterpret_cast<D3DXVECTOR3*>(part.data.vertices.data() + at + layout.normal);
        D3DXVec3TransformNormal(n, n, &normalMatrix);
        // Scaling in the matrix changes a normal's length, so it is restored to one.
        D3DXVec3Normalize(n, n);
      }
    }
    parts.push_back(std::move(part));
    return S_OK;
  }
  // Top-level materials and other objects that are neither mesh nor frame are passed over without
  // error. Frames nested more than 64 levels deep are ignored the same way, which bounds the
  // recursion.
  if (!TypeIs(data, TID_D3DRMFrame) || depth > 64) return S_OK;
  // The frame's own matrix applies to all its children, wherever it stands among them.
  D3DXMATRIX local;
  D3DXMatrixIdentity(&local);
  std::vector<IDirectXFileData*> children;
  // Children are gathered before any is processed, because the matrix may come after the meshes it
  // moves. If a frame has several matrices, the last one counts.
  HRESULT hr = ForEachChild(data, [&](IDirectXFileData* child) -> HRESULT {
    if (TypeIs(child, TID_D3DRMFrameTransformMatrix)) {
      Cursor c(nullptr, 0);
      HRESULT r = GetData(child, c);
      if (FAILED(r)) return r;
      // Values arrive row by row: i = 13 goes to m[3][1], the y translation in Direct3D's
      // row-vector convention.
      for (int i = 0; i < 16; ++i) local.m[i / 4][i % 4] = c.F32();
      return c.Ok() ? S_OK : D3DXERR_INVALIDDATA;
    }
    // ForEachChild drops its reference after the visit, so the list takes its own.
    child->AddRef();
    children.push_back(child);
    return S_OK;
  });
  // Row vectors are multiplied from the left, so the frame's own matrix acts first and the
  // parent's second.
  const D3DXMATRIX world = local * parent;
  if (self) walk.path.push_back(self);
  // Continues after an error, skipping only the work, so that every gathered child is still
  // released.
  for (IDirectXFileData* child : children) {
    if (SUCCEEDED(hr)) hr = CollectMeshes(child, world, parts, depth + 1, walk);
    child->Release();
  }
  if (self) walk.path.pop_back();
  return hr;
}

// Concatenates parts into one mesh in the union of their vertex formats.
void Merge(std::vector<Part>& parts, MeshData& out, std::vector<Material>& materials) {
  DWORD fvf = D3DFVF_XYZ;
  bool anyMaterials = false;
  for (const Part& p : parts) {
    fvf |= p.data.fvf;
    anyMaterials |= p.hasMaterialList;
  }
  const VertexLayout to = d3d8::DescribeVertexFormat(fvf);
  out.fvf = fvf;
  bool missingNormals = false;
  for (Part& p : parts) {
    const VertexLayout from = d3d8::DescribeVertexFormat(p.data.fvf);
    // Both bases are taken before this part is appended, so its indices and attributes shift past
    // the earlier parts.
    const DWORD base = out.VertexCount();
    const DWORD attributeBase = static_cast<DWORD>(materials.size());
    const std::size_t count = p.data.vertices.size() / from.stride;
    const std::size_t start = out.vertices.size();
    out.vertices.resize(start + count * to.stride);
    for (std::size_t v = 0; v < count; ++v)
      d3dxmesh::ConvertVertex(p.data.vertices.data() + v * from.stride, from,
                              out.vertices.data() + start + v * to.stride, to);
    for (DWORD i : p.data.indices) out.indices.push_back(base + i);
    for (DWORD a : p.data.attributes) out.attributes.push_back(attributeBase + a);
    // If only some parts have a list, the others get one default material each. A part with two
    // materials followed by one without gives attributes 0 and 1, then 2. If none has a list, the
    // material list stays empty and all attributes remain 0.
    if (p.hasMaterialList)
      materials.insert(materials.end(), p.materials.begin(), p.materials.end());
    else if (anyMaterials)
      materials.push_back(DefaultMaterial());
    missingNormals |= to.normal >= 0 && from.normal < 0;
  }
  if (!missingNormals) return;
  // Parts without normals get them from their faces (their vertices are their own).
  std::vector<D3DXVECTOR3> sums(out.VertexCount(), D3DXVECTOR3(0, 0, 0));
  auto pos = [&](DWORD v) { return *reinterpret_cast<const D3DXVECTOR3*>(out.vertices.data() + std::size_t(v) * to.stride); };
  for (std::size_t f = 0; f + 2 < out.indices.size(); f += 3) {
    const DWORD a = out.indices[f], b = out.indices[f + 1], c = out.indices[f + 2];
    const D3DXVECTOR3 e1 = pos(b) - pos(a), e2 = pos(c) - pos(a);
    D3DXVECTOR3 n;
    D3DXVec3Cross(&n, &e1, &e2);
    // Normalised before summing, so large and small faces weigh equally at a shared vertex.
    D3DXVec3Normalize(&n, &n);
    sums[a] += n, sums[b] += n, sums[c] += n;
  }
  for (DWORD v = 0; v < out.VertexCount(); ++v) {
    auto* n = reinterpret_cast<D3DXVECTOR3*>(out.vertices.data() + std::size_t(v) * to.stride + to.normal);
    // A normal of exactly zero marks a vertex still to be filled; normals read from the file are
    // kept.
    if (n->x == 0.0f && n->y == 0.0f && n->z == 0.0f) D3DXVec3Normalize(n, &sums[v]);
  }
}

}  // namespace

HRESULT D3DXLoadMeshFromXof(IDirectXFileData* data, DWORD options, IDirect3DDevice8* device,
                            ID3DXBuffer** adjacency, ID3DXBuffer** materials,
                            DWORD* numMaterials, ID3DXMesh** mesh) {
  // Converts just this one mesh object, in its own coordinates: no frame matrices and no merging.
  // Its materials go out as read, so a mesh without a material list reports zero materials.
  ClearOutputs(adjacency, materials, numMaterials, mesh);
  if (!data || !device || !mesh) return D3DERR_INVALIDCALL;
  if (!TypeIs(data, TID_D3DRMMesh)) return D3DXERR_INVALIDDATA;
  Part part;
  HRESULT hr = ReadMesh(data, part);
  if (FAILED(hr)) return hr;
  return Finish(part.data, part.materials, options, device, adjacency, materials, numMaterials,
                mesh);
}

HRESULT D3DXLoadMeshFromXInMemory(const void* bytes, DWORD size, DWORD options,
                                  IDirect3DDevice8* device, ID3DXBuffer** adjacency,
                                  ID3DXBuffer** materials, DWORD* numMaterials,
                                  ID3DXMesh** mesh) {
  ClearOutputs(adjacency, materials, numMaterials, mesh);
  if (!bytes || !device || !mesh) return D3DERR_INVALIDCALL;
  ComPtr<IDirectXFile> file;
  HRESULT hr = DirectXFileCreate(&file);
  if (FAILED(hr)) return hr;
  // The templates describe the object types, so they have to be registered before the data is
  // enumerated.
  if (FAILED(hr = file->RegisterTemplates(const_cast<unsigned char*>(D3DRM_XTEMPLATES),
                                          D3DRM_XTEMPLATE_BYTES)) ||
      FAILED(hr = file->RegisterTemplates(const_cast<unsigned char*>(XSKINEXP_TEMPLATES),
                                          XSKINEXP_TEMPLATE_BYTES)))
    return hr;
  DXFILELOADMEMORY source{const_cast<void*>(bytes), size};
  ComPtr<IDirectXFileEnumObject> objects;
  if (FAILED(hr = file->CreateEnumObject(&source, DXFILELOAD_FROMMEMORY, &objects))) return hr;
  std::vector<Part> parts;
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  Walk walk;
  // One walk and one part list serve all top-level objects, each starting from the identity
  // matrix. A mesh reachable from several of them is thus added once, with the transform of the
  // first route that met it.
  for (;;) {
    ComPtr<IDirectXFileData> top;
    hr = objects->GetNextDataObject(&top);
    if (hr == DXFILEERR_NOMOREOBJECTS) break;
    if (FAILED(hr)) return hr;
    if (FAILED(hr = CollectMeshes(top.p, identity, parts, 0, walk))) return hr;
  }
  // A file that parses but holds no mesh gets its own error code.
  if (parts.empty()) return D3DXERR_LOADEDMESHASNODATA;
  MeshData merged;
  std::vector<Material> list;
  Merge(parts, merged, list);
  return Finish(merged, list, options, device, adjacency, materials, numMaterials, mesh);
}

HRESULT D3DXLoadMeshFromXResource(HMODULE module, LPCSTR name, LPCSTR type, DWORD options,
                                  IDirect3DDevice8* device, ID3DXBuffer** adjacency,
                                  ID3DXBuffer** materials, DWORD* numMaterials,
                                  ID3DXMesh** mesh) {
  ClearOutputs(adjacency, materials, numMaterials, mesh);
  HRSRC resource = FindResourceA(module, name, type);
  // Each step runs only if the one before succeeded, so a missing, empty or unloadable resource
  // ends in the single null test below.
  const DWORD size = resource ? SizeofResource(module, resource) : 0;
  HGLOBAL loaded = size ? LoadResource(module, resource) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return D3DXERR_INVALIDDATA;
  return D3DXLoadMeshFromXInMemory(bytes, size, options, device, adjacency, materials,
                                   numMaterials, mesh);
}

HRESULT D3DXLoadMeshFromX(LPCSTR fileName, DWORD options, IDirect3DDevice8* device,
                          ID3DXBuffer** adjacency, ID3DXBuffer** materials, DWORD* numMaterials,
                          ID3DXMesh** mesh) {
  // Cleared here as well as in the in-memory loader, because the returns below can leave before
  // that loader is reached. It checks device and mesh for null.
  ClearOutputs(adjacency, materials, numMaterials, mesh);
  if (!fileName) return D3DERR_INVALIDCALL;
  std::vector<std::uint8_t> bytes;
  if (!d3dx8file::ReadWholeFile(fileName, bytes)) return D3DXERR_INVALIDDATA;
  return D3DXLoadMeshFromXInMemory(bytes.data(), static_cast<DWORD>(bytes.size()), options,
                                   device, adjacency, materials, numMaterials, mesh);
}
