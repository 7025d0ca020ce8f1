// The embedded meshes: their forms, what the loaders need of them, and their fit to the scenes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <strings.h>

#include "embedded.h"
#include "xmesh_read.h"

using assetgen::Vec3;
using assetgen::XFileContents;
using assetgen::XMesh;

namespace {

// Loads the embedded meshes and checks the parsed result against what drawing them requires. Load
// is the common route from a resource name to an XFileContents, and each test reads its own copy,
// so no state passes between tests and they can run in any order. The kMeshes table drives the
// checks that apply to each mesh; the remaining tests pick meshes by name and examine one special
// use, such as morphing, bending or repeating. The first test proves the array sizes and index
// ranges that the later ones rely on when they subscript without checking.
enum class Form { Text, Binary32, Binary64, Compressed };

// One row per embedded file; the form and the bounds apply to each mesh inside it, so a file with
// several morph keys needs one box that holds them all.
struct MeshCase {
    const char* name;
    Form form;
    bool needsUv;  // a stage samples its texture coordinates
    Vec3 lo, hi;   // bounds the scenes' placements call for (every vertex lies inside)
};

// Bounds: what each scene has room for at the scale it draws the mesh (see the generator).
const MeshCase kMeshes[] = {
    {"2TORUS", Form::Binary32, false, {-80, -45, -30}, {80, 45, 30}},
    {"BAND01", Form::Text, true, {-399.31, 0.0469, 24.99}, {400.71, 0.0471, 35.01}},
    {"BOX", Form::Binary64, false, {-30, -30, -30}, {30, 30, 30}},
    {"GLAS_BOX", Form::Text, true, {-29.9, -10.01, -29.9}, {29.9, 50, 29.9}},
    {"HUELSE01", Form::Text, false, {-15, -15, -15}, {15, 15, 15}},
    {"LIFE", Form::Text, false, {-28, -10, -28}, {28, 40, 28}},
    {"LIFE_GRP", Form::Text, false, {-28, -10, -28}, {28, 40, 28}},
    {"MTORUS01", Form::Text, true, {-70, -70, -35}, {70, 70, 35}},
    {"MTORUS01_GRP", Form::Compressed, true, {-70, -70, -35}, {70, 70, 35}},
    {"ROHR01", Form::Text, false, {-6, -6, -80}, {6, 6, 80}},
    {"ROTOR", Form::Text, false, {-34, -8, -34}, {34, 8, 34}},
    {"ROUNDBOX", Form::Binary32, true, {-30, -30, -30}, {30, 30, 30}},
    {"ROUNDQUAD", Form::Text, false, {-30, -1, -30}, {30, 10, 30}},
    {"SAUELE01", Form::Text, true, {-19.9, 0, -19.9}, {19.9, 10.0001, 19.9}},
    {"SAUELE02", Form::Text, true, {-19.9, 0, -19.9}, {19.9, 20, 19.9}},
    {"SPHERE", Form::Text, false, {-100, -100, -100}, {100, 100, 100}},
    {"SPHERE_GRP", Form::Binary32, false, {-75, -75, -75}, {75, 75, 75}},
    {"STAR", Form::Binary32, false, {-75, -50, -30}, {75, 50, 30}},
    {"TORUS01", Form::Compressed, true, {-60, -60, -30}, {60, 60, 30}},
    {"TUNNEL_BOX", Form::Compressed, false, {-150, -50, -50}, {150, 50, 50}},
};

// Gives the exact 16 characters the file must begin with. The last four digits are the float
// width, which is all that separates Binary32 from Binary64.
const char* HeaderOf(Form f)
{
    switch (f) {
    case Form::Text: return "xof 0302txt 0064";
    case Form::Binary32: return "xof 0303bin 0032";
    case Form::Binary64: return "xof 0303bin 0064";
    case Form::Compressed: return "xof 0303bzip0032";
    }
    // Reached only by a value outside the enum. With no default label in the switch, a compiler
    // can warn when a new Form has no case.
    return "";
}

// Throws on an absent name instead of returning something empty, so the calling test fails with
// the resource's name in the message.
XFileContents Load(const char* name)
{
    auto bytes = EmbeddedResource(name);
    if (!bytes) throw std::runtime_error(std::string(name) + " is not embedded");
    return assetgen::ReadXMeshes(*bytes);
}

// Returns the first match, ignoring letter case, or null. The pointer refers into f.meshes, so the
// XFileContents must outlive it.
const XMesh* FindMesh(const XFileContents& f, const char* name)
{
    for (const XMesh& m : f.meshes)
        if (strcasecmp(m.name.c_str(), name) == 0) return &m;
    return nullptr;
}

void Bounds(const XMesh& m, Vec3& lo, Vec3& hi)
{
    // The box starts inside out, so the first vertex replaces both corners. A mesh without
    // vertices would leave lo above hi.
    lo = {1e30, 1e30, 1e30};
    hi = {-1e30, -1e30, -1e30};
    for (const Vec3& p : m.positions) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
}

TEST(MeshAssets, EveryMeshReadsInItsFormWithOneMaterialAndNoTextureFile)
{
    for (const MeshCase& s : kMeshes) {
        SCOPED_TRACE(s.name);
        XFileContents f = Load(s.name);
        EXPECT_EQ(f.header, HeaderOf(s.form));
        ASSERT_FALSE(f.meshes.empty());
        EXPECT_EQ(f.framesWithSeveralMeshes, 0);
        for (const XMesh& m : f.meshes) {
            SCOPED_TRACE(m.name);
            const size_t n = m.positions.size();
            EXPECT_GT(n, 2u);
            // Below 65536 vertices, each index fits in 16 bits.
            EXPECT_LT(n, 65536u);
            // Normals run parallel to positions: later tests use one index for both. An ASSERT
            // ends the whole test, so meshes further down the table go unchecked after a failure
            // here.
            ASSERT_EQ(m.normals.size(), n);
            ASSERT_EQ(m.normalFaces.size(), m.faces.size());
            EXPECT_EQ(m.materialCount, 1u);
            ASSERT_EQ(m.faceMaterials.size(), m.faces.size());
            // With a single material, the only valid index for a face is 0.
            EXPECT_TRUE(std::all_of(m.faceMaterials.begin(), m.faceMaterials.end(), [](uint32_t a) { return a == 0; }));
            EXPECT_FALSE(m.namesTextureFile);
            if (s.needsUv) {
                EXPECT_EQ(m.uvs.size(), n);
            }
            // The other tests read positions straight from the mesh and apply no frame transform.
            // That is correct only while the frame matrix is the identity.
            const std::array<double, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            EXPECT_EQ(m.frameMatrix, identity);
            // Other tests take corners v[0], v[1] and v[2] and subscript positions with them
            // directly, so faces must be triangles with indices below n.
            for (const auto& face : m.faces) {
                ASSERT_EQ(face.size(), 3u);
                for (uint32_t i : face) ASSERT_LT(i, n);
            }
        }
    }
}

TEST(MeshAssets, FrontFacesWindClockwiseAroundTheirNormals)
{
    // The renderer culls counter-clockwise triangles: in the left-handed frame a front face's
    // cross(b - a, c - a) points the way its normals do.
    for (const MeshCase& s : kMeshes) {
        XFileContents f = Load(s.name);
        for (const XMesh& m : f.meshes) {
            size_t wrong = 0;
            for (size_t i = 0; i < m.faces.size(); ++i) {
                const auto& v = m.faces[i];
                const auto& nf = m.normalFaces[i];
                // Example: a = (0,0,0), b = (0,1,0), c = (1,0,0) gives (0,0,-1). A viewer on the
                // negative z side, with x to the right and y up, sees these corners run clockwise
                // and the normal pointing at them.
                Vec3 c = assetgen::Cross(m.positions[v[1]] - m.positions[v[0]], m.positions[v[2]] - m.positions[v[0]]);
                // Corner normals go through normalFaces, an index list separate from the one for
                // positions. The sum is not normalized because only the sign of the dot product
                // counts.
                Vec3 n = m.normals[nf[0]] + m.normals[nf[1]] + m.normals[nf[2]];
                // Zero counts as wrong too, so a triangle without area fails along with one wound
                // backwards.
                if (assetgen::Dot(c, n) <= 0) ++wrong;
            }
            EXPECT_EQ(wrong, 0u) << s.name << " " << m.name << " of " << m.faces.size();
        }
    }
}

TEST(MeshAssets, EveryMeshFitsWhereTheScenesPutIt)
{
    for (const MeshCase& s : kMeshes) {
        XFileContents f = Load(s.name);
        for (const XMesh& m : f.meshes) {
            Vec3 lo, hi;
            Bounds(m, lo, hi);
            // The limits are inclusive: a vertex exactly on the box passes.
            EXPECT_TRUE(lo.x >= s.lo.x && lo.y >= s.lo.y && lo.z >= s.lo.z && hi.x <= s.hi.x && hi.y <= s.hi.y &&
                        hi.z <= s.hi.z)
                << s.name << " " << m.name << ": (" << lo.x << ", " << lo.y << ", " << lo.z << ") to (" << hi.x
                << ", " << hi.y << ", " << hi.z << ")";
        }
    }
}

TEST(MeshAssets, TheSkySphereSurroundsTheCameraAndLooksOutward)
{
    XFileContents f = Load("SPHERE");
    ASSERT_EQ(f.meshes.size(), 1u);
    const XMesh& m = f.meshes[0];
    EXPECT_EQ(m.name, "Object");
    // Drawn at scale 4 from inside while the eye is up to about 280 from the centre.
    double nearest = 1e30;
    for (size_t i = 0; i < m.positions.size(); ++i) {
        nearest = std::min(nearest, assetgen::Length(m.positions[i]));
        // A positive dot product with the position means the normal points away from the centre.
        EXPECT_GT(assetgen::Dot(m.normals[i], m.positions[i]), 0) << i;
    }
    // The closest vertex must lie more than 75 from the centre. Flat faces dip a little nearer
    // than their vertices, and the 20 units between 280 and 300 leave room for that.
    EXPECT_GT(4 * nearest, 300);
}

TEST(MeshAssets, MorphKeysPairWithTheirTargetVertexForVertex)
{
    struct Pair {
        const char* target;
        const char* keys;
        bool uv;
    };
    for (const Pair& p : {Pair{"SPHERE", "SPHERE_GRP", false}, Pair{"LIFE", "LIFE_GRP", false},
                          Pair{"MTORUS01", "MTORUS01_GRP", true}}) {
        SCOPED_TRACE(p.target);
        XFileContents target = Load(p.target), keys = Load(p.keys);
        const XMesh* object = FindMesh(target, "Object");
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->uvs.empty(), !p.uv);
        // These point into keys, which lives until the end of this loop pass.
        const XMesh* key[3] = {FindMesh(keys, "Object01"), FindMesh(keys, "Object02"), FindMesh(keys, "Object03")};
        for (const XMesh* k : key) {
            ASSERT_NE(k, nullptr);
            EXPECT_EQ(k->positions.size(), object->positions.size());
            // Identical face lists mean vertex i has the same role in the key as in the target, so
            // positions can be blended index by index.
            EXPECT_EQ(k->faces, object->faces);
            EXPECT_EQ(k->faceMaterials, object->faceMaterials);
            EXPECT_EQ(k->uvs.size(), object->uvs.size());
        }
        // Each key is a shape of its own, or the morph would stand still.
        for (int a = 0; a < 3; ++a) {
            // Compares the pairs 01-02, 01-03 and 02-03. In each, the vertex that moves furthest
            // must travel more than 3 units.
            for (int b = a + 1; b < 3; ++b) {
                double moved = 0;
                for (size_t i = 0; i < key[a]->positions.size(); ++i)
                    moved = std::max(moved, assetgen::Length(key[a]->positions[i] - key[b]->positions[i]));
                EXPECT_GT(moved, 3.0) << "Object0" << a + 1 << " and Object0" << b + 1;
            }
        }
    }
}

TEST(MeshAssets, BendingMeshesSpreadTheirVerticesAlongX)
{
    // Blend weights come from each vertex's place in the x extent: every tenth of it must hold
    // vertices, or the bend jumps.
    for (const char* name : {"TORUS01", "2TORUS", "ROUNDBOX", "STAR"}) {
        XFileContents f = Load(name);
        ASSERT_EQ(f.meshes.size(), 1u) << name;
        const XMesh& m = f.meshes[0];
        Vec3 lo, hi;
        Bounds(m, lo, hi);
        const double range = hi.x - lo.x;
        EXPECT_GT(range, 45) << name;
        int filled[10] = {};
        // Sorts a vertex into one of ten equal slices. With lo.x = -60 and a range of 120, x = 0
        // lands in slice 5; x = 60 computes 10, which min brings back to 9 so the far end stays
        // inside the array.
        for (const Vec3& p : m.positions) ++filled[std::min(9, int((p.x - lo.x) / range * 10))];
        for (int b = 0; b < 10; ++b) EXPECT_GE(filled[b], 8) << name << " tenth " << b;
    }
    XFileContents star = Load("STAR");
    Vec3 lo, hi;
    Bounds(star.meshes[0], lo, hi);
    EXPECT_GT(hi.x - lo.x, 1.3 * (hi.y - lo.y)) << "the star is long in x";
}

TEST(MeshAssets, TheBandHasItsExactExtentsAndReadsAlongX)
{
    XFileContents f = Load("BAND01");
    ASSERT_EQ(f.meshes.size(), 1u);
    const XMesh& m = f.meshes[0];
    Vec3 lo, hi;
    Bounds(m, lo, hi);
    EXPECT_NEAR(lo.x, -399.3, 1e-4);
    EXPECT_NEAR(hi.x, 400.7, 1e-4);
    EXPECT_NEAR(lo.z, 25.0, 1e-4);
    EXPECT_NEAR(hi.z, 35.0, 1e-4);
    EXPECT_NEAR(lo.y, 0.047, 1e-6);
    EXPECT_NEAR(hi.y, 0.047, 1e-6);
    for (size_t i = 0; i < m.positions.size(); ++i) {
        const Vec3& p = m.positions[i];
        // u grows with x (the word reads left to right), v = 0 on the far edge (its top).
        EXPECT_NEAR(m.uvs[i].x, (p.x + 399.3) / 40.0, 1e-4);
        EXPECT_NEAR(m.uvs[i].y, (35.0 - p.z) / 10.0, 1e-4);
    }
}

TEST(MeshAssets, EveryFormAppears)
{
    std::map<Form, int> forms;
    for (const MeshCase& s : kMeshes) ++forms[s.form];
    // Indexing the map with a form no row uses creates a count of 0, so an absent form fails the
    // comparison.
    EXPECT_GT(forms[Form::Text], 0);
    EXPECT_GT(forms[Form::Binary32], 0);
    EXPECT_GT(forms[Form::Compressed], 0);
}

}  // namespace

namespace {

TEST(MeshAssets, ColumnSegmentsStackWithoutGaps)
{
    // Ten segments are drawn 10 apart: each must be exactly 10 high, from its origin up.
    XFileContents f = Load("SAUELE01");
    Vec3 lo, hi;
    Bounds(f.meshes[0], lo, hi);
    // The kMeshes bounds alone would accept a shorter segment, which would leave gaps; here both
    // ends are pinned.
    EXPECT_NEAR(lo.y, 0.0, 1e-5);
    EXPECT_NEAR(hi.y, 10.0, 1e-5);
}

}  // namespace

namespace {

TEST(MeshAssets, NormalsRecomputedFromTheFacesStaySmooth)
{
    // Bending and morphing meshes get their normals recomputed by index from the faces (unit
    // face normals summed per vertex, no adjacency). Texture seams and poles must not show up
    // as creases then: the recomputed normal stays close to the surface's own.
    const std::pair<const char*, double> kRecomputed[] = {{"TORUS01", 6}, {"2TORUS", 6}, {"ROUNDBOX", 6},
                                                          {"STAR", 6},    {"SPHERE", 6}, {"SPHERE_GRP", 12},
                                                          {"LIFE", 6},    {"LIFE_GRP", 12}, {"MTORUS01", 6},
                                                          {"MTORUS01_GRP", 12}};
    for (const auto& [name, maxDegrees] : kRecomputed) {
        XFileContents f = Load(name);
        for (const XMesh& m : f.meshes) {
            std::vector<Vec3> sums(m.positions.size());
            for (const auto& v : m.faces) {
                Vec3 n = assetgen::Cross(m.positions[v[1]] - m.positions[v[0]], m.positions[v[2]] - m.positions[v[0]]);
                if (assetgen::Length(n) == 0) continue;
                // Unit length gives each face the same weight whatever its area, as in the
                // recomputation described above.
                n = assetgen::Normalize(n);
                // Vertices duplicated along a texture seam each collect only the faces on their
                // own side, which is what can tilt their sums apart.
                for (uint32_t i : v) sums[i] += n;
            }
            double worst = 0;
            for (size_t i = 0; i < sums.size(); ++i) {
                double c = assetgen::Dot(assetgen::Normalize(sums[i]), assetgen::Normalize(m.normals[i]));
                // Rounding can push the dot product of two unit vectors just past 1, where acos
                // yields NaN. std::max(worst, NaN) keeps worst, so without the clamp such a vertex
                // would drop out unnoticed.
                worst = std::max(worst, std::acos(std::clamp(c, -1.0, 1.0)) * 180 / assetgen::kPi);
            }
            EXPECT_LT(worst, maxDegrees) << name << " " << m.name;
        }
    }
}

}  // namespace

namespace {

// Solves for the hit point in barycentric coordinates u and v and the distance along dir. From
// (0.25, 0.25, 0) along +z, the triangle (0,0,1), (1,0,1), (0,1,1) gives u = 0.25, v = 0.25 and
// distance 1, a hit.
bool RayHitsTriangle(const Vec3& origin, const Vec3& dir, const Vec3& a, const Vec3& b, const Vec3& c)
{
    const Vec3 e1 = b - a, e2 = c - a, p = assetgen::Cross(dir, e2);
    const double det = assetgen::Dot(e1, p);
    // A determinant near zero means the ray runs parallel to the triangle's plane; leaving here
    // also avoids dividing by it. Either sign is accepted, so both sides of a triangle block.
    if (std::fabs(det) < 1e-12) return false;
    const Vec3 t = origin - a;
    const double u = assetgen::Dot(t, p) / det;
    if (u < 0 || u > 1) return false;
    const Vec3 q = assetgen::Cross(t, e1);
    const double v = assetgen::Dot(dir, q) / det;
    // The last term is the distance, so triangles behind the origin do not count.
    return v >= 0 && u + v <= 1 && assetgen::Dot(e2, q) / det > 0;
}

TEST(MeshAssets, TheGlassBoxFrameLeavesItsInsideInView)
{
    // The case is drawn opaque around a fountain and a morphing object: seen from its middle,
    // nearly every direction must find a way out between the bars.
    XFileContents f = Load("GLAS_BOX");
    const XMesh& m = f.meshes[0];
    const Vec3 middle{0, 10, 0};
    int blocked = 0, total = 0;
    for (int i = 0; i < 24; ++i) {
        for (int j = 1; j < 12; ++j) {
            // Azimuth and elevation both advance by 15 degrees. Since j runs from 1 to 11,
            // elevation covers -75 to 75 and skips the poles, where all 24 azimuths would give the
            // same direction.
            const double az = 2 * assetgen::kPi * i / 24, el = assetgen::kPi * j / 12 - assetgen::kPi / 2;
            const Vec3 dir{std::cos(el) * std::cos(az), std::sin(el), std::cos(el) * std::sin(az)};
            bool hit = false;
            for (const auto& v : m.faces)
                if (RayHitsTriangle(middle, dir, m.positions[v[0]], m.positions[v[1]], m.positions[v[2]])) {
                    hit = true;
                    // One hit settles the direction, so a ray through both faces of a bar is
                    // counted once.
                    break;
                }
            blocked += hit;
            ++total;
        }
    }
    // 24 * 11 = 264 directions, and 264 / 5 is 52 in integers, so at most 51 may be blocked.
    EXPECT_LT(blocked, total / 5) << blocked << " of " << total << " directions blocked";
}

}  // namespace
