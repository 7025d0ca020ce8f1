// D3DX-style meshes: buffers, triangle meshes with an attribute per face, the .X loaders,
// normals, cloning to other vertex formats and optimisation.
#pragma once

#include "d3d8_api.h"
#include "d3dx8_math.h"

struct IDirectXFileData;

constexpr HRESULT D3DXERR_INVALIDMESH = D3D_MAKE_ERROR(2901);
constexpr HRESULT D3DXERR_LOADEDMESHASNODATA = D3D_MAKE_ERROR(2906);

// Mesh options: index size, buffer pools and usages.
enum : DWORD {
  D3DXMESH_32BIT = 0x001,
  D3DXMESH_DONOTCLIP = 0x002,
  D3DXMESH_POINTS = 0x004,
  D3DXMESH_RTPATCHES = 0x008,
  D3DXMESH_NPATCHES = 0x4000,
  D3DXMESH_VB_SYSTEMMEM = 0x010,
  D3DXMESH_VB_MANAGED = 0x020,
  D3DXMESH_VB_WRITEONLY = 0x040,
  D3DXMESH_VB_DYNAMIC = 0x080,
  D3DXMESH_IB_SYSTEMMEM = 0x100,
  D3DXMESH_IB_MANAGED = 0x200,
  D3DXMESH_IB_WRITEONLY = 0x400,
  D3DXMESH_IB_DYNAMIC = 0x800,
  D3DXMESH_SYSTEMMEM = 0x110,
  D3DXMESH_MANAGED = 0x220,
  D3DXMESH_WRITEONLY = 0x440,
  D3DXMESH_DYNAMIC = 0x880,
};

// OptimizeInplace flags.
enum : DWORD {
  D3DXMESHOPT_COMPACT = 0x01000000,
  D3DXMESHOPT_ATTRSORT = 0x02000000,
  D3DXMESHOPT_VERTEXCACHE = 0x04000000,
  D3DXMESHOPT_STRIPREORDER = 0x08000000,
  D3DXMESHOPT_IGNOREVERTS = 0x10000000,
};

// A block of memory handed out by the loaders (materials, adjacency, remaps).
struct ID3DXBuffer : IUnknown {
  virtual LPVOID GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;
};
HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer);

// One material of an .X mesh; the name points into the same buffer (NULL without a texture).
struct D3DXMATERIAL {
  D3DMATERIAL8 MatD3D;
  LPSTR pTextureFilename;
};

// Faces [FaceStart, FaceStart + FaceCount) of one attribute use vertices
// [VertexStart, VertexStart + VertexCount).
struct D3DXATTRIBUTERANGE {
  DWORD AttribId;
  DWORD FaceStart;
  DWORD FaceCount;
  DWORD VertexStart;
  DWORD VertexCount;
};

struct ID3DXMesh;

struct ID3DXBaseMesh : IUnknown {
  // Draws the faces of one attribute (through the attribute table when there is one); sets the
  // mesh's vertex format, stream 0 and the indices on the device.
  virtual HRESULT DrawSubset(DWORD attribId) = 0;
  virtual DWORD GetNumFaces() = 0;
  virtual DWORD GetNumVertices() = 0;
  virtual DWORD GetFVF() = 0;
  virtual DWORD GetNumBytesPerVertex() = 0;
  virtual DWORD GetOptions() = 0;
  virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
  // A copy in another vertex format: shared components are copied, others are zero (diffuse
  // colours white).
  virtual HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice8* device,
                               ID3DXMesh** clone) = 0;
  virtual HRESULT GetVertexBuffer(IDirect3DVertexBuffer8** buffer) = 0;
  virtual HRESULT GetIndexBuffer(IDirect3DIndexBuffer8** buffer) = 0;
  virtual HRESULT LockVertexBuffer(DWORD flags, BYTE** data) = 0;
  virtual HRESULT UnlockVertexBuffer() = 0;
  virtual HRESULT LockIndexBuffer(DWORD flags, BYTE** data) = 0;
  virtual HRESULT UnlockIndexBuffer() = 0;
  // table NULL: *size receives the number of entries.
  virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) = 0;
  // Three neighbouring faces per face (0xffffffff for none) from shared edges; vertices at
  // equal positions count as one (epsilon is accepted, positions are compared exactly).
  virtual HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) = 0;
};

struct ID3DXMesh : ID3DXBaseMesh {
  virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;
  virtual HRESULT UnlockAttributeBuffer() = 0;
  // Reorders faces and vertices in place. The result depends only on the indices and
  // attributes, so meshes of the same topology get the same order. faceRemap[new] = old face;
  // the vertex remap buffer holds, per new vertex, its old index.
  virtual HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                                  DWORD* faceRemap, ID3DXBuffer** vertexRemap) = 0;
};

UINT D3DXGetFVFVertexSize(DWORD fvf);

HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                          IDirect3DDevice8* device, ID3DXMesh** mesh);

// Per-vertex normals: the normalised sum of the unit normals of the faces that use the vertex
// index. The adjacency is not needed and may be NULL.
HRESULT D3DXComputeNormals(ID3DXBaseMesh* mesh, const DWORD* adjacency);

// One .X Mesh data object: positions, faces (polygons become fans), normals, texture
// coordinates, vertex colours and the material list. materials receives numMaterials
// D3DXMATERIAL records, adjacency three DWORDs per face; either may be NULL.
HRESULT D3DXLoadMeshFromXof(IDirectXFileData* data, DWORD options, IDirect3DDevice8* device,
                            ID3DXBuffer** adjacency, ID3DXBuffer** materials,
                            DWORD* numMaterials, ID3DXMesh** mesh);

// Every Mesh of an .X file in memory collapsed into one mesh, each transformed by the matrices
// of the frames around it; the attributes of each mesh follow the materials before it.
HRESULT D3DXLoadMeshFromXInMemory(const void* data, DWORD size, DWORD options,
                                  IDirect3DDevice8* device, ID3DXBuffer** adjacency,
                                  ID3DXBuffer** materials, DWORD* numMaterials,
                                  ID3DXMesh** mesh);
HRESULT D3DXLoadMeshFromXResource(HMODULE module, LPCSTR name, LPCSTR type, DWORD options,
                                  IDirect3DDevice8* device, ID3DXBuffer** adjacency,
                                  ID3DXBuffer** materials, DWORD* numMaterials,
                                  ID3DXMesh** mesh);
HRESULT D3DXLoadMeshFromX(LPCSTR file, DWORD options, IDirect3DDevice8* device,
                          ID3DXBuffer** adjacency, ID3DXBuffer** materials, DWORD* numMaterials,
                          ID3DXMesh** mesh);
