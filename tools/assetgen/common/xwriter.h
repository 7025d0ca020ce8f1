// Writes meshes as text X files ("xof 0302txt 0064").
#pragma once

#include <string>
#include <vector>

#include "mesh.h"

namespace assetgen {

struct XFrame {
    std::string frameName;  // empty: the mesh stands at the top level, outside any frame
    std::string meshName;
    const MeshData* mesh = nullptr;
};

// One Header, then per entry a Frame with an identity FrameTransformMatrix holding one Mesh
// (vertices, faces, MeshNormals, MeshTextureCoords when the mesh has them, and a
// MeshMaterialList with one white Material that names no texture file).
std::string WriteXText(const std::vector<XFrame>& frames);

}  // namespace assetgen
