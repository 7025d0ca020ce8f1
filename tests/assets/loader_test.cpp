// The meshes through the loaders the scenes use, on a real device: the mesh loader for plain
// and bending meshes, the file API for the morph frames; and a look at them as the scenes draw
// them (set LR_ASSET_SNAPSHOTS to a folder to keep the pictures).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <strings.h>
#include <vector>

#include "d3d8_testing.h"
#include "d3dx8_math.h"
#include "d3dx8_mesh.h"
#include "embedded.h"
#include "image.h"
#include "render_settings.h"
#include "rm_templates.h"
#include "win_api.h"
#include "xfile_api.h"

namespace {

// Accepts null and clears the pointer, so releasing the same variable twice does no harm.
template <class T>
void SafeRelease(T*& p)
{
    if (p) p->Release();
    p = nullptr;
}

// Each test gets a device of its own. TearDown also runs when SetUp has failed, which is why it
// must cope with a null device.
class AssetLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        device_ = D3D8CreateTestDevice(320, 240);
        ASSERT_NE(device_, nullptr) << "no device";
    }
    void TearDown() override { SafeRelease(device_); }

    IDirect3DDevice8* device_ = nullptr;
};

// Owns what the mesh loader hands out. The destructor releases it even when a failed ASSERT leaves
// the test early.
struct LoadedMesh {
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD materialCount = 0;
    ~LoadedMesh()
    {
        SafeRelease(mesh);
        SafeRelease(adjacency);
        SafeRelease(materials);
    }
};

// The spellings the scenes use.
const char* const kPlainAndBending[] = {"BAND01", "STAR", "Star", "SAUELE01", "SAUELE02", "ROHR01", "HUELSE01",
                                        "Rotor", "GLAS_BOX", "TORUS01", "Torus01", "ROUNDBOX", "ROUNDQUAD",
                                        "SPHERE", "2Torus", "TUNNEL_BOX", "BOX"};

// Checks what the scenes rely on when they draw a mesh with one DrawSubset(0) call and textures of
// their own. Some names appear in two spellings, since the resource lookup must find both.
TEST_F(AssetLoader, EveryMeshLoadsAndOptimisesWithOneMaterialNamingNoFile)
{
    for (const char* name : kPlainAndBending) {
        SCOPED_TRACE(name);
        LoadedMesh l;
        ASSERT_EQ(D3DXLoadMeshFromXResource(GetModuleHandleA(nullptr), name, RT_RCDATA, D3DXMESH_SYSTEMMEM, device_,
                                            &l.adjacency, &l.materials, &l.materialCount, &l.mesh),
                  S_OK);
        EXPECT_EQ(l.materialCount, 1u);
        const auto* m = static_cast<const D3DXMATERIAL*>(l.materials->GetBufferPointer());
        EXPECT_EQ(m[0].pTextureFilename, nullptr);
        // The scenes light their meshes, which needs normals.
        EXPECT_NE(l.mesh->GetFVF() & D3DFVF_NORMAL, 0u);
        // Keeps each vertex within reach of a 16-bit index.
        EXPECT_LT(l.mesh->GetNumVertices(), 65536u);
        // Sorting by attribute is what builds the attribute table read below. The adjacency must
        // be the one delivered with this same mesh.
        ASSERT_EQ(l.mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                                          static_cast<const DWORD*>(l.adjacency->GetBufferPointer()), nullptr,
                                          nullptr, nullptr),
                  S_OK);
        // Subset 0 is all there is, so DrawSubset(0) draws every face.
        D3DXATTRIBUTERANGE table[4]{};
        // Going in, the size is the room in the table; coming out, it is the number of subsets.
        // Room for four lets a mesh with too many show up as a wrong count.
        DWORD size = 4;
        ASSERT_EQ(l.mesh->GetAttributeTable(table, &size), S_OK);
        ASSERT_EQ(size, 1u);
        EXPECT_EQ(table[0].AttribId, 0u);
        EXPECT_EQ(table[0].FaceCount, l.mesh->GetNumFaces());
    }
}

// Every Mesh of an X resource read through the file API, each loaded and optimised on its own,
// by name.
std::map<std::string, ID3DXMesh*> LoadFrameMeshes(IDirect3DDevice8* device, const char* name)
{
    // The caller must release the meshes in the map. If the resource is missing or cannot be
    // opened, the map comes back empty, and the tests notice by looking up names.
    std::map<std::string, ID3DXMesh*> out;
    auto bytes = EmbeddedResource(name);
    if (!bytes) return out;
    IDirectXFile* file = nullptr;
    if (FAILED(DirectXFileCreate(&file))) return out;
    // The templates must be known before the enumeration starts, or the parser cannot interpret
    // the mesh and frame objects.
    file->RegisterTemplates(const_cast<unsigned char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES);
    // This only points into `bytes`, which therefore has to outlive the enumeration.
    DXFILELOADMEMORY source{bytes->data(), DWORD(bytes->size())};
    IDirectXFileEnumObject* objects = nullptr;
    if (FAILED(file->CreateEnumObject(&source, DXFILELOAD_FROMMEMORY, &objects))) {
        file->Release();
        return out;
    }
    // Kept in a std::function so that the lambda can call itself for nested frames.
    std::function<void(IDirectXFileData*)> walk = [&](IDirectXFileData* data) {
        const GUID* type = nullptr;
        data->GetType(&type);
        if (*type == TID_D3DRMMesh) {
            char meshName[264] = {};
            // GetName takes the size of the buffer here and writes back the length of the name.
            DWORD length = sizeof meshName;
            data->GetName(meshName, &length);
            LoadedMesh l;
            if (SUCCEEDED(D3DXLoadMeshFromXof(data, D3DXMESH_SYSTEMMEM, device, &l.adjacency, &l.materials,
                                              &l.materialCount, &l.mesh)) &&
                SUCCEEDED(l.mesh->OptimizeInplace(0x07000000, static_cast<const DWORD*>(l.adjacency->GetBufferPointer()),
                                                  nullptr, nullptr, nullptr))) {
                // The map takes over the mesh. Clearing the pointer keeps the destructor of `l`
                // from releasing it, while the adjacency and materials are still freed there.
                out[meshName] = l.mesh;
                l.mesh = nullptr;
            }
            return;
        }
        // Only frames are searched further; other objects, such as materials or animations, are
        // passed over with their children.
        if (*type != TID_D3DRMFrame) return;
        IDirectXFileObject* child = nullptr;
        while (SUCCEEDED(data->GetNextObject(&child))) {
            IDirectXFileData* childData = nullptr;
            // A child can also be a reference or binary object. Those do not offer this interface
            // and are skipped, but the child itself is released either way.
            if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&childData)))) {
                walk(childData);
                childData->Release();
            }
            child->Release();
        }
    };
    IDirectXFileData* data = nullptr;
    while (SUCCEEDED(objects->GetNextDataObject(&data))) {
        walk(data);
        data->Release();
    }
    objects->Release();
    file->Release();
    return out;
}

// Vertices (in the morph layout: position, normal, u, v) and indices of a mesh.
struct Flat {
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
};

Flat Flatten(ID3DXMesh* mesh, IDirect3DDevice8* device)
{
    Flat f;
    ID3DXMesh* clone = nullptr;
    // Cloning brings each mesh to one layout of 8 floats a vertex, three for position, three for
    // the normal and two for u and v, so the buffers can be compared directly. If it fails, the
    // result is empty.
    if (FAILED(mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, 0x112, device, &clone))) return f;
    BYTE* vb = nullptr;
    BYTE* ib = nullptr;
    clone->LockVertexBuffer(0, &vb);
    f.vertices.assign(reinterpret_cast<float*>(vb), reinterpret_cast<float*>(vb) + clone->GetNumVertices() * 8);
    clone->UnlockVertexBuffer();
    clone->LockIndexBuffer(0, &ib);
    // Three 16-bit indices a face; neither the loaded mesh nor the clone asks for 32-bit ones.
    f.indices.assign(reinterpret_cast<uint16_t*>(ib), reinterpret_cast<uint16_t*>(ib) + clone->GetNumFaces() * 3);
    clone->UnlockIndexBuffer();
    clone->Release();
    return f;
}

// Morphing combines vertices that have the same index in several meshes. Optimising may reorder
// vertices and faces, so a target and its keys, each optimised separately, still match only if
// they were all reordered in the same way. Equal index lists and equal texture coordinates show
// that.
TEST_F(AssetLoader, MorphKeysPairWithTheTargetAfterEachIsOptimisedOnItsOwn)
{
    for (auto [target, keys] : {std::pair{"SPHERE", "SPHERE_GRP"}, std::pair{"LIFE", "LIFE_GRP"},
                                std::pair{"MTORUS01", "MTORUS01_GRP"}}) {
        SCOPED_TRACE(target);
        auto targetMeshes = LoadFrameMeshes(device_, target);
        auto keyMeshes = LoadFrameMeshes(device_, keys);
        // Checked before the lookup below, because operator[] would add a null mesh for a missing
        // name.
        ASSERT_EQ(targetMeshes.count("Object"), 1u);
        const Flat object = Flatten(targetMeshes["Object"], device_);
        for (const char* key : {"Object01", "Object02", "Object03"}) {
            ASSERT_EQ(keyMeshes.count(key), 1u) << key;
            const Flat k = Flatten(keyMeshes[key], device_);
            EXPECT_EQ(k.indices, object.indices) << key;
            // Must stop the test on failure, since the loop below uses the target's size to index
            // the key's vertices.
            ASSERT_EQ(k.vertices.size(), object.vertices.size()) << key;
            // Paired vertex by vertex: the same texture coordinates at the same index.
            for (size_t i = 0; i < object.vertices.size(); i += 8) {
                // Offsets 6 and 7 are u and v. At i = 16, for example, floats 22 and 23 belong to
                // vertex 2. Positions are not compared, as they are what a morph changes.
                ASSERT_EQ(k.vertices[i + 6], object.vertices[i + 6]) << key << " vertex " << i / 8;
                ASSERT_EQ(k.vertices[i + 7], object.vertices[i + 7]) << key << " vertex " << i / 8;
            }
        }
        for (auto& [n, m] : targetMeshes) m->Release();
        for (auto& [n, m] : keyMeshes) m->Release();
    }
}

// One mesh drawn as a scene draws it, into the 320 x 240 back buffer.
struct Shot {
    const char* mesh;
    const char* texture0;
    const char* texture1;
    int preset;
    D3DXVECTOR3 eye;
    float scale;
    D3DXVECTOR3 at{0, 0, 0};
    D3DXVECTOR3 position{0, 0, 0};
    float rx = 0, ry = 0.6f;
    bool additive = false;
    // The picture has 76,800 pixels, so 40 asks for more than 1,920 of them. The thin bands use
    // 400, which asks for more than 192.
    size_t coverDivisor = 40;  // at least 1 / coverDivisor of the picture is covered
};

// Draws each mesh once and judges the picture by simple statistics instead of comparing it with a
// stored one, so small differences in rendering do not fail the test.
TEST_F(AssetLoader, MeshesShowUpShadedAsTheScenesDrawThem)
{
    const Shot shots[] = {
        {"STAR", "ENV01", "ENV05", 300, {-100, 120, -160}, 1},    {"TORUS01", "METAL01", "ENV03", 200, {0, 60, -180}, 1},
        {"ROUNDBOX", "ENV05", "ENV06", 210, {0, 60, -180}, 2},     {"2TORUS", "ENV03", "ENV05", 300, {80, 60, -230}, 1},
        {"GLAS_BOX", "METAL05", "ENV05", 200, {30, 40, -110}, 1},  {"SAUELE02", "METAL05", nullptr, 20, {20, 20, -40}, 1},
        {"HUELSE01", "ENV03", "ENV05", 300, {20, 10, -30}, 1},     {"ROUNDQUAD", "ENV06", nullptr, 320, {0, 60, -90}, 1},
        {"Rotor", "ENV03", "ENV03", 300, {0, 40, -60}, 1},         {"SPHERE", "ENV03", "ENV01", 300, {0, 10, -330}, 1},
        // The band as the glass-box hall hangs it before its far wall, and as the star intro lays it.
        {"BAND01", "RESTRICTED", nullptr, 20, {0, 60, -90}, 1, {0, 40, 99}, {0, 10, 99}, -1.5707964f, 0, true, 400},
        {"BAND01", "KESTRIN", nullptr, 20, {100, 170, -100}, 1, {0, 0, 0}, {0, -130, -10}, 0, 0, true, 400},
    };
    const char* dir = std::getenv("LR_ASSET_SNAPSHOTS");
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.mesh);
        LoadedMesh l;
        ASSERT_EQ(D3DXLoadMeshFromXResource(GetModuleHandleA(nullptr), s.mesh, RT_RCDATA, D3DXMESH_SYSTEMMEM, device_,
                                            &l.adjacency, &l.materials, &l.materialCount, &l.mesh),
                  S_OK);
        IDirect3DTexture8* t0 = nullptr;
        // Stays null for a shot with one texture, and binding it then leaves stage 1 empty.
        IDirect3DTexture8* t1 = nullptr;
        ASSERT_EQ(CreateResourceTexture(device_, s.texture0, &t0), S_OK);
        if (s.texture1) {
            ASSERT_EQ(CreateResourceTexture(device_, s.texture1, &t1), S_OK);
        }

        D3DXMATRIX view, projection;
        D3DXVECTOR3 up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &s.eye, &s.at, &up);
        // A field of view of 45 degrees with the 4:3 shape of the back buffer.
        D3DXMatrixPerspectiveFovLH(&projection, 0.78539819f, 320.f / 240.f, 1.f, 3000.f);
        device_->SetTransform(D3DTS_VIEW, &view);
        device_->SetTransform(D3DTS_PROJECTION, &projection);
        D3DLIGHT8 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 0};
        light.Ambient = {1, 1, 1, 0};
        // The light shines down and away from a camera on the negative z side, so faces turned
        // differently get different brightness, which the spread check below depends on.
        D3DXVECTOR3 dir3(0, -1, 1);
        D3DXVec3Normalize(reinterpret_cast<D3DXVECTOR3*>(&light.Direction), &dir3);
        light.Range = 1000;
        device_->SetLight(0, &light);
        device_->LightEnable(0, TRUE);
        device_->SetRenderState(D3DRS_LIGHTING, TRUE);
        device_->SetRenderState(D3DRS_AMBIENT, 0xffcccccc);
        D3DMATERIAL8 white = MakeMaterial(1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1);
        device_->SetMaterial(&white);

        // The background has to be pure black, because the count below takes each pixel that is
        // not black as covered by the mesh.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        device_->BeginScene();
        SetPlacementTransform(device_, s.position.x, s.position.y, s.position.z, s.rx, s.ry, 0, s.scale);
        // Additive shots are drawn without culling, so a flat band shows whichever side faces the
        // camera.
        ApplyRasterStates(device_, s.additive ? D3DCULL_NONE : D3DCULL_CCW, D3DSHADE_GOURAUD, D3DFILL_SOLID);
        ApplyBlendState(device_, s.additive);
        device_->SetTexture(0, t0);
        device_->SetTexture(1, t1);
        SetTextureStagePreset(device_, s.preset);
        l.mesh->DrawSubset(0);
        ResetTextureStages(device_);
        RestoreDrawStates(device_);
        device_->EndScene();

        std::vector<uint32_t> argb;
        UINT w = 0, h = 0;
        // Read before Present, after which the contents of the back buffer need not survive.
        ASSERT_TRUE(D3D8ReadBackBuffer(device_, &argb, &w, &h));
        device_->Present(nullptr, nullptr, nullptr, nullptr);
        size_t covered = 0;
        double sum = 0, sumSq = 0;
        for (uint32_t p : argb) {
            if ((p & 0xffffff) == 0) continue;
            ++covered;
            // The weights add up to 1, so the brightness runs from 0 to 255 like the channels.
            double lum = 0.299 * ((p >> 16) & 255) + 0.587 * ((p >> 8) & 255) + 0.114 * (p & 255);
            sum += lum;
            sumSq += lum * lum;
        }
        // In view, neither a speck nor filling the screen, and shaded, not one flat colour.
        EXPECT_GT(covered, argb.size() / s.coverDivisor);
        // The upper limit is 69,120 pixels, nine tenths of the picture.
        EXPECT_LT(covered, argb.size() * 9 / 10);
        if (covered) {
            // The spread is the standard deviation, the root of the mean square less the squared
            // mean. Half the pixels at 100 and half at 140 give 14,800 - 14,400 = 400, so a spread
            // of 20, while one flat colour gives 0. The max keeps rounding from putting a negative
            // number under the root.
            double mean = sum / covered, spread = std::sqrt(std::max(0.0, sumSq / covered - mean * mean));
            EXPECT_GT(spread, 6.0);
            EXPECT_GT(mean, 30.0);
        }
        if (dir) {
            assetgen::Image img{static_cast<int>(w), static_cast<int>(h)};
            for (UINT y = 0; y < h; ++y)
                for (UINT x = 0; x < w; ++x) {
                    uint32_t p = argb[size_t(y) * w + x];
                    img.At(int(x), int(y)) = {((p >> 16) & 255) / 255.0, ((p >> 8) & 255) / 255.0, (p & 255) / 255.0};
                }
            // The texture is part of the name because BAND01 is drawn twice, and the second
            // picture would otherwise replace the first.
            assetgen::WritePng(std::string(dir) + "/" + s.mesh + "_" + s.texture0 + ".png", img);
        }
        SafeRelease(t0);
        SafeRelease(t1);
    }
}

}  // namespace
