// The meshes of the show. Sizes are in world units as the scenes place them; every mesh's front
// faces wind clockwise as seen from outside (left-handed, as the renderer culls).
#pragma once

#include <array>

#include "mesh.h"

namespace assetgen {

// Flat, textured and box-like shapes.
MeshData MakeBand();
MeshData MakeCube(double half);
MeshData MakeTunnelBox();
MeshData MakeRoundBox();
MeshData MakeRoundQuad();
MeshData MakeGlassBoxFrame();

// Turned and swept shapes.
MeshData MakeTexturedTorus();
MeshData MakeDoubleTorus();
MeshData MakeStar();
MeshData MakeColumnSegment();
MeshData MakeColumnBase();
MeshData MakePipe();
MeshData MakeSleeve();
MeshData MakeRotor();
MeshData MakeSkySphere();

// Morph pairs: the target ("Object") and the keys "Object01", "Object02" (rest), "Object03",
// all with the target's vertices and faces.
struct MorphSet {
    MeshData target;
    std::array<MeshData, 3> keys;
};
MorphSet MakeSphereMorph(const MeshData& sky);
MorphSet MakeLifeMorph();
MorphSet MakeTorusMorph();

}  // namespace assetgen
