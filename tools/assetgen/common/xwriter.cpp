/*
 * Builds the X text by appending to one string, from the file header down through frames, meshes
 * and their child objects. Small helpers write numbers, indented lines and counted lists, and the
 * mesh writer calls them in the order the X templates expect. That order and the separators carry
 * the meaning, since members are written without names. Normals must be computed before a mesh
 * comes here, because they are written as they stand.
 */
#include "xwriter.h"

#include <cmath>
#include <cstdio>

namespace assetgen {

namespace {

// Fixed six decimals; integers are written without a point so every float keeps one.
void Num(std::string& out, double v)
{
    // The limit is half of the last printed digit: -0.0000004 would round to zero but keep its
    // minus sign.
    if (std::fabs(v) < 5e-7) v = 0;  // no "-0.000000"
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    out += buf;
}

void Line(std::string& out, int indent, const std::string& text)
{
    out.append(size_t(indent), ' ');
    out += text;
    out += '\n';
}

// Writes the count, then one line per triangle. The first ';' closes the index list, the second
// mark separates or ends the faces: two faces give "2;", "3;0,1,2;,", "3;0,2,3;;".
void Faces(std::string& out, int indent, const MeshData& m)
{
    Line(out, indent, std::to_string(m.faces.size()) + ";");
    for (size_t i = 0; i < m.faces.size(); ++i) {
        const auto& f = m.faces[i];
        Line(out, indent,
             "3;" + std::to_string(f[0]) + "," + std::to_string(f[1]) + "," + std::to_string(f[2]) +
                 (i + 1 == m.faces.size() ? ";;" : ";,"));
    }
}

// Same scheme for vectors: each component ends in ';', then ',' leads to the next vector and a
// further ';' ends the list, as in "1.000000;0.000000;-2.500000;;".
void Vectors(std::string& out, int indent, const std::vector<Vec3>& v)
{
    Line(out, indent, std::to_string(v.size()) + ";");
    for (size_t i = 0; i < v.size(); ++i) {
        std::string s(size_t(indent), ' ');
        Num(s, v[i].x);
        s += ';';
        Num(s, v[i].y);
        s += ';';
        Num(s, v[i].z);
        s += i + 1 == v.size() ? ";;\n" : ";,\n";
        out += s;
    }
}

void WriteMesh(std::string& out, int in, const std::string& name, const MeshData& m)
{
    Line(out, in, "Mesh " + name + " {");
    Vectors(out, in + 1, m.positions);
    Faces(out, in + 1, m);
    out += '\n';

    Line(out, in + 1, "MeshNormals {");
    Vectors(out, in + 2, m.normals);
    // There is one normal per vertex, so the position indices serve for the normals too; m.normals
    // must be as long as m.positions.
    Faces(out, in + 2, m);
    Line(out, in + 1, "}");

    if (m.HasUvs()) {
        out += '\n';
        Line(out, in + 1, "MeshTextureCoords {");
        Line(out, in + 2, std::to_string(m.uvs.size()) + ";");
        for (size_t i = 0; i < m.uvs.size(); ++i) {
            std::string s(size_t(in + 2), ' ');
            Num(s, m.uvs[i].x);
            s += ';';
            Num(s, m.uvs[i].y);
            s += i + 1 == m.uvs.size() ? ";;\n" : ";,\n";
            out += s;
        }
        Line(out, in + 1, "}");
    }

    out += '\n';
    Line(out, in + 1, "MeshMaterialList {");
    Line(out, in + 2, "1;");
    Line(out, in + 2, std::to_string(m.faces.size()) + ";");
    // Every face uses material 0. These are plain integers, not structures, so a single mark
    // follows each: two faces give "0," and "0;".
    for (size_t i = 0; i < m.faces.size(); ++i) Line(out, in + 2, i + 1 == m.faces.size() ? "0;" : "0,");
    out += '\n';
    Line(out, in + 2, "Material {");
    // Members go in template order: face colour with alpha, power, specular colour, emissive
    // colour. A colour ends in ";;", one for its last component and one for the colour itself.
    Line(out, in + 3, "1.000000;1.000000;1.000000;1.000000;;");
    Line(out, in + 3, "8.000000;");
    Line(out, in + 3, "0.000000;0.000000;0.000000;;");
    Line(out, in + 3, "0.000000;0.000000;0.000000;;");
    Line(out, in + 2, "}");
    Line(out, in + 1, "}");
    Line(out, in, "}");
}

}  // namespace

// Each mesh pointer must be set. Names go out unquoted, so they have to be valid X identifiers.
std::string WriteXText(const std::vector<XFrame>& frames)
{
    // The first 16 characters are the fixed-size file header, so their spacing matters.
    std::string out = "xof 0302txt 0064\n\nHeader {\n 1;\n 0;\n 1;\n}\n";
    for (const XFrame& f : frames) {
        out += '\n';
        if (f.frameName.empty()) {
            WriteMesh(out, 0, f.meshName, *f.mesh);
            continue;
        }
        Line(out, 0, "Frame " + f.frameName + " {");
        Line(out, 1, "FrameTransformMatrix {");
        Line(out, 2, "1.000000,0.000000,0.000000,0.000000,");
        Line(out, 2, "0.000000,1.000000,0.000000,0.000000,");
        Line(out, 2, "0.000000,0.000000,1.000000,0.000000,");
        // The last row closes both the array of 16 numbers and the matrix that holds it, hence
        // ";;".
        Line(out, 2, "0.000000,0.000000,0.000000,1.000000;;");
        Line(out, 1, "}");
        out += '\n';
        WriteMesh(out, 1, f.meshName, *f.mesh);
        Line(out, 0, "}");
    }
    return out;
}

}  // namespace assetgen
