// assetgen_preview <resources folder> <out.png>: draws every mesh of meshes.list into one contact
// sheet, read back through the X-file reader: textured where the show textures it through its
// coordinates, otherwise chrome through the ENV03 sphere map, lit from the upper left.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "image.h"
#include "xmesh_read.h"

using namespace assetgen;

namespace {

struct Texture {
    DecodedImage img;
    // Nearest texel, with the image repeating in both directions. C++ keeps the sign of the
    // dividend in %, hence the correction: column -1 of a 4-wide image becomes 3.
    Vec3 Sample(double u, double v) const
    {
        int x = int(std::floor(u * img.width)) % img.width, y = int(std::floor(v * img.height)) % img.height;
        if (x < 0) x += img.width;
        if (y < 0) y += img.height;
        const uint8_t* t = &img.bytes[(size_t(y) * img.width + x) * img.channels];
        return img.channels == 1 ? Vec3{t[0] / 255.0, t[0] / 255.0, t[0] / 255.0}
                                 : Vec3{t[0] / 255.0, t[1] / 255.0, t[2] / 255.0};
    }
};

// Only the exact extension ".png" selects the PNG reader; every other name goes to the JPEG
// reader.
Texture Load(const std::filesystem::path& path)
{
    std::vector<uint8_t> bytes = ReadFileBytes(path.string());
    return {path.extension() == ".png" ? ReadPng(bytes) : ReadJpeg(bytes)};
}

// A small software rasteriser for one tile of the sheet, whose top left corner is (ox, oy). It
// fits a camera to the mesh's bounds, projects the corners, and fills triangles against a depth
// buffer of its own, so tiles do not affect one another.
void Draw(Image& sheet, int ox, int oy, int w, int h, const XMesh& m, const Texture& env, const Texture* tex,
          bool twoSided)
{
    // Inverted bounds, so that the first vertex replaces both.
    Vec3 lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
    for (const Vec3& p : m.positions) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    Vec3 centre = (lo + hi) * 0.5;
    double radius = Length(hi - lo) * 0.5;
    Vec3 forward = Normalize({-0.35, -0.45, 1});
    // At 2.8 radii the whole bounding sphere lies in front of the eye. With the focal length below
    // it reaches about 0.44 of the tile height from the centre, so the mesh fits: some 79 of the
    // 90 pixels available at height 180.
    Vec3 eye = centre - forward * (radius * 2.8);
    Vec3 right = Normalize(Cross({0, 1, 0}, forward)), up = Cross(forward, right);
    const double focal = h * 1.15;
    std::vector<double> depth(size_t(w) * h, std::numeric_limits<double>::infinity());
    struct P { double x, y, z; Vec3 n; Vec2 uv; };
    // Positions and normals have separate indices. The normal is turned into view axes (right, up,
    // forward), which both the sphere map lookup and the light direction rely on. Missing normals
    // fall back to straight up.
    auto project = [&](uint32_t i, uint32_t ni) {
        Vec3 d = m.positions[i] - eye;
        double z = Dot(d, forward);
        Vec3 n = ni < m.normals.size() ? m.normals[ni] : Vec3{0, 1, 0};
        return P{w / 2.0 + focal * Dot(d, right) / z, h / 2.0 - focal * Dot(d, up) / z, z,
                 {Dot(n, right), Dot(n, up), Dot(n, forward)}, i < m.uvs.size() ? m.uvs[i] : Vec2{}};
    };
    for (size_t f = 0; f < m.faces.size(); ++f) {
        const auto& face = m.faces[f];
        // Without a normal face of its own, a face uses its position indices for the normals as
        // well.
        const auto& nf = f < m.normalFaces.size() ? m.normalFaces[f] : face;
        // Splits the face into a fan around its first corner, which suits convex faces: a quad
        // becomes 0-1-2 and 0-2-3.
        for (size_t k = 1; k + 1 < face.size(); ++k) {
            P a = project(face[0], nf[0]), b = project(face[k], nf[k]), c = project(face[k + 1], nf[k + 1]);
            // Twice the signed area. Screen y runs down, so a clockwise triangle is positive:
            // (0,0), (10,0), (0,10) gives 100.
            double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
            if (area <= 0 && !twoSided) continue;  // counter-clockwise on screen: culled
            if (std::fabs(area) < 1e-12) continue;
            // Clamped to the tile, which keeps writes inside the depth buffer and out of the
            // neighbouring tiles.
            int x0 = std::max(0, int(std::min({a.x, b.x, c.x}))), x1 = std::min(w - 1, int(std::max({a.x, b.x, c.x})) + 1);
            int y0 = std::max(0, int(std::min({a.y, b.y, c.y}))), y1 = std::min(h - 1, int(std::max({a.y, b.y, c.y})) + 1);
            for (int y = y0; y <= y1; ++y) {
                for (int x = x0; x <= x1; ++x) {
                    double px = x + 0.5, py = y + 0.5;
                    // Barycentric weights at the pixel centre. Dividing by the signed area makes
                    // them non-negative inside the triangle for either winding, so two-sided
                    // meshes need no separate test.
                    double wa = ((b.x - px) * (c.y - py) - (c.x - px) * (b.y - py)) / area;
                    double wb = ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) / area;
                    double wc = 1 - wa - wb;
                    if (wa < 0 || wb < 0 || wc < 0) continue;
                    double z = wa * a.z + wb * b.z + wc * c.z;
                    double& dz = depth[size_t(y) * w + x];
                    if (z >= dz) continue;
                    dz = z;
                    Vec3 n = Normalize(a.n * wa + b.n * wb + c.n * wc);
                    // A back face gets here only when twoSided is set; its normal is turned round
                    // to light the side in view.
                    if (area < 0) n = -n;
                    Vec3 colour;
                    if (tex) {
                        double u = wa * a.uv.x + wb * b.uv.x + wc * c.uv.x, v = wa * a.uv.y + wb * b.uv.y + wc * c.uv.y;
                        // The light is given in view axes: left, up and, as z points away from the
                        // eye, towards the viewer. The factor below runs from 0.35 in shade to 1.1
                        // facing the light.
                        double lambert = std::max(0.0, Dot(n, Normalize({-0.5, 0.7, -0.6})));
                        colour = tex->Sample(u, v) * (0.35 + 0.75 * lambert);
                    } else {
                        // Maps normal components from -1..1 to 0..1, with v flipped because image
                        // rows run down; a normal facing the eye hits the centre.
                        colour = env.Sample(0.5 * n.x + 0.5, 0.5 - 0.5 * n.y);
                    }
                    sheet.At(ox + x, oy + y) = colour;
                }
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <resources folder> <out.png>\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path root = argv[1];
        const Texture env = Load(root / "textures/env03.jpg");
        // Keyed by the name in meshes.list; meshes with other names are drawn in chrome.
        const std::map<std::string, std::string> textured = {
            {"BAND01", "kestrin.png"},   {"TORUS01", "metal01.jpg"},  {"ROUNDBOX", "text1.png"},
            {"GLAS_BOX", "metal05.jpg"}, {"SAUELE01", "metal07.jpg"}, {"SAUELE02", "metal05.jpg"},
            {"MTORUS01", "metal01.jpg"}, {"BOX", "concrete01.jpg"},   {"TUNNEL_BOX", "concrete01.jpg"}};
        std::ifstream list(root / "meshes.list");
        std::string line;
        struct Item { std::string name; XMesh mesh; };
        // All meshes are gathered before drawing because the sheet's height depends on their
        // number. A file with several meshes adds several items under one name.
        std::vector<Item> items;
        while (std::getline(list, line)) {
            std::istringstream in(line);
            std::string name, type, file;
            // Skips lines with fewer than three words and those whose first word starts with '#'.
            if (!(in >> name >> type >> file) || name[0] == '#') continue;
            std::vector<uint8_t> bytes = ReadFileBytes((root / file).string());
            for (XMesh& m : ReadXMeshes(bytes).meshes) items.push_back({name, std::move(m)});
        }
        // Rounds the row count up: 13 items in 6 columns need (13 + 5) / 6 = 3 rows.
        const int tw = 240, th = 180, cols = 6, rows = int(items.size() + cols - 1) / cols;
        Image sheet(cols * tw, rows * th);
        for (int y = 0; y < sheet.Height(); ++y)
            for (int x = 0; x < sheet.Width(); ++x) sheet.At(x, y) = {0.16, 0.16, 0.18};
        for (size_t i = 0; i < items.size(); ++i) {
            auto t = textured.find(items[i].name);
            Texture tex;
            if (t != textured.end()) tex = Load(root / "textures" / t->second);
            bool twoSided = items[i].name == "BAND01" || items[i].name == "ROUNDQUAD" || items[i].name == "ROHR01";
            // Tiles fill row by row: item 8 goes to column 2, row 1, at pixel (480, 180).
            Draw(sheet, int(i % cols) * tw, int(i / cols) * th, tw, th, items[i].mesh, env,
                 t != textured.end() ? &tex : nullptr, twoSided);
            std::printf("%-12s %-10s %5zu vertices %5zu faces\n", items[i].name.c_str(), items[i].mesh.name.c_str(),
                        items[i].mesh.positions.size(), items[i].mesh.faces.size());
        }
        WritePng(argv[2], sheet);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "assetgen_preview: %s\n", e.what());
        return 1;
    }
    return 0;
}
