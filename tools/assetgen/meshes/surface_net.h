// Meshes of implicit surfaces: a naive surface net over a regular grid, its vertices then
// projected onto the surface.
#pragma once

#include <functional>

#include "mesh.h"

namespace assetgen {

// The surface field(p) = 0 inside the box lo..hi (negative inside the solid), sampled every
// `cell` units; faces look out of the solid.
MeshData SurfaceNet(const std::function<double(const Vec3&)>& field, const Vec3& lo, const Vec3& hi, double cell);

}  // namespace assetgen
