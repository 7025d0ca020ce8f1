// Writes every mesh of the show under <resources>/meshes and the list <resources>/meshes.list.
// Each file is written in the X form the table gives; the binary and compressed forms are
// converted from the text with the project's X converter.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "shapes.h"
#include "xconv.h"
#include "xwriter.h"

using namespace assetgen;

namespace {

enum class Form { Text, Binary32, Binary64, Compressed };

struct Entry {
    const char* name;
    const char* file;
    Form form;
    std::vector<XFrame> frames;
};

std::vector<uint8_t> Encode(const std::string& text, Form form, const char* name)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    if (form == Form::Text) return bytes;
    xconv::Options options;
    options.output = form == Form::Compressed ? xconv::Output::Compressed : xconv::Output::Binary;
    options.floatBits = form == Form::Binary64 ? 64 : 32;
    xconv::Result r = xconv::Convert(bytes, options);
    if (!r.ok()) throw std::runtime_error(std::string(name) + ": " + r.error);
    return r.bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    try {
        const MeshData band = MakeBand(), star = MakeStar(), torus = MakeTexturedTorus();
        const MeshData roundBox = MakeRoundBox(), roundQuad = MakeRoundQuad(), sky = MakeSkySphere();
        const MeshData doubleTorus = MakeDoubleTorus(), segment = MakeColumnSegment(), base = MakeColumnBase();
        const MeshData pipe = MakePipe(), sleeve = MakeSleeve(), rotor = MakeRotor();
        const MeshData glassBox = MakeGlassBoxFrame(), tunnel = MakeTunnelBox(), cube = MakeCube(10);
        const MorphSet sphereMorph = MakeSphereMorph(sky), life = MakeLifeMorph(), mtorus = MakeTorusMorph();
        auto keys = [](const MorphSet& s) {
            return std::vector<XFrame>{{"Object01", "Object01", &s.keys[0]},
                                       {"Object02", "Object02", &s.keys[1]},
                                       {"Object03", "Object03", &s.keys[2]}};
        };

        const std::vector<Entry> entries = {
            {"2TORUS", "2torus.x", Form::Binary32, {{"DoubleTorus", "DoubleTorusMesh", &doubleTorus}}},
            {"BAND01", "band01.x", Form::Text, {{"Band", "BandMesh", &band}}},
            {"BOX", "box.x", Form::Binary64, {{"Box", "BoxMesh", &cube}}},
            {"GLAS_BOX", "glas_box.x", Form::Text, {{"GlassBox", "GlassBoxFrame", &glassBox}}},
            {"HUELSE01", "huelse01.x", Form::Text, {{"Sleeve", "SleeveMesh", &sleeve}}},
            {"LIFE", "life.x", Form::Text, {{"Object", "Object", &life.target}}},
            {"LIFE_GRP", "life_grp.x", Form::Text, keys(life)},
            {"MTORUS01", "mtorus01.x", Form::Text, {{"Object", "Object", &mtorus.target}}},
            {"MTORUS01_GRP", "mtorus01_grp.x", Form::Compressed, keys(mtorus)},
            {"ROHR01", "rohr01.x", Form::Text, {{"", "Pipe", &pipe}}},
            {"ROTOR", "rotor.x", Form::Text, {{"Rotor", "RotorMesh", &rotor}}},
            {"ROUNDBOX", "roundbox.x", Form::Binary32, {{"RoundBox", "RoundBoxMesh", &roundBox}}},
            {"ROUNDQUAD", "roundquad.x", Form::Text, {{"RoundQuad", "RoundQuadMesh", &roundQuad}}},
            {"SAUELE01", "sauele01.x", Form::Text, {{"ColumnSegment", "ColumnSegmentMesh", &segment}}},
            {"SAUELE02", "sauele02.x", Form::Text, {{"ColumnBase", "ColumnBaseMesh", &base}}},
            {"SPHERE", "sphere.x", Form::Text, {{"Object", "Object", &sphereMorph.target}}},
            {"SPHERE_GRP", "sphere_grp.x", Form::Binary32, keys(sphereMorph)},
            {"STAR", "star.x", Form::Binary32, {{"Star", "StarMesh", &star}}},
            {"TORUS01", "torus01.x", Form::Compressed, {{"Torus", "TorusMesh", &torus}}},
            {"TUNNEL_BOX", "tunnel_box.x", Form::Compressed, {{"TunnelBox", "TunnelBoxMesh", &tunnel}}},
        };

        const std::filesystem::path root = argv[1];
        std::filesystem::create_directories(root / "meshes");
        std::string list = "# Meshes made by tools/assetgen/meshes; do not edit by hand.\n";
        for (const Entry& e : entries) {
            for (const XFrame& f : e.frames)
                if (f.mesh->VertexCount() >= 65536) throw std::runtime_error(std::string(e.name) + ": too many vertices");
            std::vector<uint8_t> bytes = Encode(WriteXText(e.frames), e.form, e.name);
            std::ofstream out(root / "meshes" / e.file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            if (!out) throw std::runtime_error(std::string("cannot write ") + e.file);
            char line[128];
            std::snprintf(line, sizeof line, "%-12s RCDATA  meshes/%s\n", e.name, e.file);
            list += line;
        }
        std::ofstream out(root / "meshes.list", std::ios::binary);
        out << list;
        if (!out) throw std::runtime_error("cannot write meshes.list");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "assetgen_meshes: %s\n", e.what());
        return 1;
    }
    return 0;
}
