// The soundtrack's composition: the sections and their timing, and the render of the whole mix.
#pragma once

#include <cstddef>
#include <span>

#include "synth.h"

namespace soundtrack {

// Length of the rendered piece in sample frames (about 163.6 s; with the encoder's delay and
// padding this gives 6264 MPEG frames).
inline constexpr std::size_t kTotalFrames = 7214200;

struct Section {
  const char* name;
  double startBeat;  // on the piece's beat grid; the first section starts at the very beginning
};

// The sections in playing order.
std::span<const Section> Sections();
// Start of a section in seconds (0 for the first).
double SectionStartSeconds(std::size_t index);

// Renders the whole mix: stereo, kSampleRate, kTotalFrames long, peaks below full scale.
Bus RenderSoundtrack();

}  // namespace soundtrack
