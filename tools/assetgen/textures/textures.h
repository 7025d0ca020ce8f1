// The texture pictures of the show, one function per resource.
#pragma once

#include "image.h"

namespace assetgen {

// Tiling surfaces (JPEG).
Image MakeConcrete();
Image MakeTechPanels();
Image MakeBrushedMetal();
Image MakeMetalPlates();
Image MakeTreadPlate();
Image MakeColumnMetal();
Image MakeWarningPlate();
Image MakeParticle();

// Chrome sphere maps (JPEG): the inscribed disc holds the reflection of a ball.
enum class Environment { Sunset, Forest, Studio, Night, TechHall, Foundry };
Image MakeSphereMap(Environment env, int size);

// Lettering on pure black (PNG).
Image MakeLogo();
Image MakeRestrictedBanner();
// A 256 x 64 text picture; `tiling` keeps equal margins on both sides so copies repeat evenly.
Image MakeTextPicture(const char* text, bool tiling);

}  // namespace assetgen
