// Sound building blocks of the soundtrack generator: noise, oscillators, filters, envelopes, the
// drum and tonal voices, and the send effects. Everything is deterministic: the same calls give
// the same samples on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace soundtrack {

inline constexpr int kSampleRate = 44100;

// A stereo bus of float samples, nominally in -1..1.
struct Bus {
  std::vector<float> left, right;
  explicit Bus(std::size_t frames) : left(frames), right(frames) {}
  std::size_t Frames() const { return left.size(); }
  void Add(std::size_t i, float l, float r) {
    if (i < left.size()) {
      left[i] += l;
      right[i] += r;
    }
  }
};

// Small fixed-seed generator for noise, so renders repeat exactly.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed ? seed : 0x9e3779b9u) {}
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  float Bipolar() { return static_cast<float>(Next() >> 8) * (2.0f / 16777216.0f) - 1.0f; }

 private:
  std::uint32_t state_;
};

// Topology-preserving state-variable filter (low, band and high outputs from one state).
class StateVariableFilter {
 public:
  void Set(double cutoffHz, double q);
  void Process(float in);
  float low = 0, band = 0, high = 0;

 private:
  double g_ = 0, k_ = 1, a1_ = 0, a2_ = 0, a3_ = 0, ic1_ = 0, ic2_ = 0;
};

// Band-limited sawtooth (polyBLEP), phase in [0, 1).
class SawOscillator {
 public:
  explicit SawOscillator(double phase = 0) : phase_(phase) {}
  float Next(double hz);

 private:
  double phase_;
};

double MidiToHz(double note);

// Voices: each renders one note or hit into a bus, starting at frame `at`, with a pan in -1..1.
void Kick(Bus& bus, std::size_t at, float velocity);
void Snare(Bus& bus, std::size_t at, float velocity, Random& noise);
void Clap(Bus& bus, std::size_t at, float velocity, Random& noise);
void HiHat(Bus& bus, std::size_t at, float velocity, bool open, float pan, Random& noise);
void Crash(Bus& bus, std::size_t at, float velocity, Random& noise);
void Tom(Bus& bus, std::size_t at, double hz, float velocity, float pan);
// Bass: saw plus sub sine through a low-pass whose envelope opens to `cutoffHz`.
void Bass(Bus& bus, std::size_t at, std::size_t length, double note, float velocity,
          double cutoffHz);
// Pad: seven detuned saws per note, spread across the field, slow attack and release.
void Pad(Bus& bus, std::size_t at, std::size_t length, const std::vector<double>& notes,
         float velocity, double cutoffHz);
// Plucked arpeggio note: saw through a fast-decaying low-pass.
void Pluck(Bus& bus, std::size_t at, std::size_t length, double note, float velocity,
           double cutoffHz, float pan);
// Lead: two detuned saws and a square-ish octave, vibrato after the attack.
void Lead(Bus& bus, std::size_t at, std::size_t length, double note, float velocity,
          double cutoffHz);
// Bell: two-operator FM tone with a long decay.
void Bell(Bus& bus, std::size_t at, double note, float velocity, float pan);
// Riser: band-passed noise sweeping up over `length`, growing louder.
void Riser(Bus& bus, std::size_t at, std::size_t length, float velocity, Random& noise);
// Impact: low boom with a noise burst, for the big arrivals.
void Impact(Bus& bus, std::size_t at, float velocity, Random& noise);

// Send effects, applied to a whole bus in place (wet only).
void Reverb(Bus& bus, float roomSize, float damping);
void PingPongDelay(Bus& bus, std::size_t delayFrames, float feedback, double toneHz);

}  // namespace soundtrack
