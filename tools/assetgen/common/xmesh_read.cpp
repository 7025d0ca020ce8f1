/*
 * Parses X data into a tree of nodes, then walks the tree and copies each mesh it reaches into
 * plain arrays. The walk enters frames and hands their name and matrix down to the meshes directly
 * inside them. Every node's values are one flat list, which a cursor reads strictly in file order,
 * so the reading code has to follow the member order of the X templates. Running out of values, or
 * a failed parse, ends the whole read with an exception.
 */
#include "xmesh_read.h"

#include <cstdio>
#include <stdexcept>

#include "rm_templates.h"
#include "xfile_document.h"

namespace assetgen {

namespace {

const xfile::TemplateSet& Standard()
{
    // Parsed on the first call and kept for the life of the program, so later files reuse the same
    // templates.
    static const xfile::TemplateSet set = [] {
        xfile::Document doc;
        xfile::ParseDocument({D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES}, {}, false, doc);
        return doc.templates;
    }();
    return set;
}

// Forward-only cursor over one node's values. It holds a reference, so the node must outlive it,
// and the node needs a type, whose name goes into the error text.
class Values {
public:
    explicit Values(const xfile::Node& n) : node_(n) {}
    uint32_t Int()
    {
        if (at_ >= node_.values.size()) throw std::runtime_error(node_.type->name + ": too few values");
        return node_.values[at_++].integer;
    }
    double Num()
    {
        if (at_ >= node_.values.size()) throw std::runtime_error(node_.type->name + ": too few values");
        return node_.values[at_++].number;
    }
    // Each face starts with its own corner count, so sizes may differ: with count 2, the values
    // 3,0,1,2,4,0,2,3,4 give a triangle and a quad.
    std::vector<std::vector<uint32_t>> Faces(uint32_t count)
    {
        std::vector<std::vector<uint32_t>> faces(count);
        for (auto& f : faces) {
            f.resize(Int());
            for (uint32_t& i : f) i = Int();
        }
        return faces;
    }

private:
    const xfile::Node& node_;
    size_t at_ = 0;
};

bool Is(const xfile::Node& n, const char* type) { return n.type && n.type->name == type; }

void ReadMesh(const xfile::Node& node, const std::string& frame, const std::array<double, 16>& matrix,
              XFileContents& out)
{
    XMesh m;
    m.name = node.name;
    m.frame = frame;
    m.frameMatrix = matrix;
    Values v(node);
    m.positions.resize(v.Int());
    // Braces evaluate their items left to right, which keeps x, y, z in file order; a call with
    // parentheses would not promise that.
    for (Vec3& p : m.positions) p = {v.Num(), v.Num(), v.Num()};
    m.faces = v.Faces(v.Int());
    for (const xfile::Child& c : node.children) {
        if (!c.node) continue;
        const xfile::Node& ch = *c.node;
        // Each child has its own cursor, so reading it does not move the one of the mesh.
        Values cv(ch);
        if (Is(ch, "MeshNormals")) {
            m.normals.resize(cv.Int());
            for (Vec3& n : m.normals) n = {cv.Num(), cv.Num(), cv.Num()};
            // Normals have their own index lists, which need not match those in m.faces.
            m.normalFaces = cv.Faces(cv.Int());
        } else if (Is(ch, "MeshTextureCoords")) {
            m.uvs.resize(cv.Int());
            for (Vec2& t : m.uvs) t = {cv.Num(), cv.Num()};
        } else if (Is(ch, "MeshMaterialList")) {
            m.materialCount = cv.Int();
            m.faceMaterials.resize(cv.Int());
            for (uint32_t& f : m.faceMaterials) f = cv.Int();
            // TextureFilename sits two levels down, inside a child of the list such as a Material;
            // one match is enough to set the flag.
            for (const xfile::Child& mc : ch.children)
                if (mc.node)
                    for (const xfile::Child& tc : mc.node->children)
                        if (tc.node && Is(*tc.node, "TextureFilename")) m.namesTextureFile = true;
        }
    }
    out.meshes.push_back(std::move(m));
}

void Walk(const xfile::Node& node, const std::string& frame, XFileContents& out)
{
    if (Is(node, "Mesh")) {
        // Reached only for top-level meshes, as the loop below handles those inside a frame
        // itself.
        std::array<double, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        ReadMesh(node, frame, identity, out);
        return;
    }
    if (!Is(node, "Frame")) return;
    // Starts from identity again for each frame: a parent's matrix is not multiplied in, so a mesh
    // carries only that of its innermost frame.
    std::array<double, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int meshes = 0;
    // The matrix is looked up in a pass of its own, so it also applies to meshes that stand before
    // it in the file.
    for (const xfile::Child& c : node.children) {
        if (c.node && Is(*c.node, "FrameTransformMatrix")) {
            Values v(*c.node);
            for (double& e : matrix) e = v.Num();
        }
    }
    for (const xfile::Child& c : node.children) {
        if (!c.node) continue;
        if (Is(*c.node, "Mesh")) {
            ++meshes;
            ReadMesh(*c.node, node.name, matrix, out);
        } else {
            Walk(*c.node, node.name, out);
        }
    }
    // Counts frames, not meshes: a frame with three direct meshes adds 1, and meshes of nested
    // frames count for those frames.
    if (meshes > 1) ++out.framesWithSeveralMeshes;
}

}  // namespace

XFileContents ReadXMeshes(std::span<const uint8_t> file)
{
    XFileContents out;
    if (file.size() < 16) throw std::runtime_error("X data shorter than its header");
    out.header.assign(reinterpret_cast<const char*>(file.data()), 16);
    xfile::Document doc;
    HRESULT hr = xfile::ParseDocument(file, Standard(), true, doc);
    // Negative HRESULTs are failures; the cast to unsigned prints the usual form, such as
    // 0x80004005.
    if (hr < 0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "0x%08x", unsigned(hr));
        throw std::runtime_error(std::string("X reader failed with ") + buf);
    }
    for (const auto& n : doc.objects) Walk(*n, "", out);
    return out;
}

}  // namespace assetgen
