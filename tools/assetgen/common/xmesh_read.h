// Reads the meshes back out of X data (any form) through the project's X-file reader, for the
// asset tests and the preview tool.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vec.h"

namespace assetgen {

struct XMesh {
    std::string name;   // the Mesh object's name
    std::string frame;  // the enclosing Frame's name, empty at the top level
    std::array<double, 16> frameMatrix{};  // identity when the frame has no FrameTransformMatrix
    std::vector<Vec3> positions, normals;
    std::vector<Vec2> uvs;
    std::vector<std::vector<uint32_t>> faces, normalFaces;
    uint32_t materialCount = 0;
    std::vector<uint32_t> faceMaterials;
    bool namesTextureFile = false;
};

struct XFileContents {
    std::string header;  // the 16-byte file header, e.g. "xof 0303bzip0032"
    std::vector<XMesh> meshes;
    int framesWithSeveralMeshes = 0;
};

// Throws std::runtime_error with the reader's error for data it does not accept.
XFileContents ReadXMeshes(std::span<const uint8_t> file);

}  // namespace assetgen
