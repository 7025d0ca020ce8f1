/*
 * Synthesises the instruments and the two effects. An instrument computes its event frame by frame
 * from local oscillators, filters and envelopes and adds it to the bus from `at`, so events can
 * overlap and be written in any order; the noise generator passed in is the state that lasts
 * between calls. The reverb and delay instead read a whole bus and overwrite it with the wet
 * signal, so they run after the notes and sends are in place. Tuned notes last for `length` plus a
 * release, while struck sounds have lengths of their own.
 */
#include "synth.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace soundtrack {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDt = 1.0 / kSampleRate;

std::size_t Seconds(double s) { return static_cast<std::size_t>(s * kSampleRate); }

// Equal-power pan gains.
void PanGains(float pan, float& l, float& r) {
  // Maps pan -1..1 to an angle of 0 to 90 degrees, so the squared gains add up to 1: centre gives
  // about 0.707 on both sides, -1 gives 1 and 0.
  const double a = (std::clamp(pan, -1.0f, 1.0f) + 1.0) * kPi / 4;
  l = static_cast<float>(std::cos(a));
  r = static_cast<float>(std::sin(a));
}

// Fades the last 10 ms of a fixed-length hit, so cutting it off makes no click.
float Tail(std::size_t i, std::size_t n) {
  // The ramp is 441 frames at 44.1 kHz and ends at 1 / 441. `i` must stay below `n`, as the
  // subtraction is unsigned.
  const std::size_t fade = static_cast<std::size_t>(0.01 * kSampleRate);
  return i + fade < n ? 1.0f : static_cast<float>(n - i) / fade;
}

// Attack/release envelope over a note of `length` frames, then the release tail.
float NoteEnvelope(std::size_t i, std::size_t length, double attack, double release) {
  const double t = i * kDt;
  // Attack and release multiply, so a note shorter than its attack fades from the level it had
  // reached. `release` must be above zero; an `attack` of zero starts at full level.
  double e = attack > 0 ? std::min(1.0, t / attack) : 1.0;
  if (i >= length) e *= std::max(0.0, 1.0 - (i - length) * kDt / release);
  return static_cast<float>(e);
}

}  // namespace

void StateVariableFilter::Set(double cutoffHz, double q) {
  // The upper limit, 19845 Hz, keeps the tangent away from half the sample rate, where it runs off
  // to infinity. `q` must not be zero.
  cutoffHz = std::clamp(cutoffHz, 20.0, kSampleRate * 0.45);
  g_ = std::tan(kPi * cutoffHz / kSampleRate);
  k_ = 1.0 / q;
  // Changes the coefficients but not the stored state, so a note can sweep its cutoff without a
  // break in the signal.
  a1_ = 1.0 / (1.0 + g_ * (g_ + k_));
  a2_ = g_ * a1_;
  a3_ = g_ * a2_;
}

void StateVariableFilter::Process(float in) {
  // Solves both integrators for this sample in one step, then updates their states. The three
  // outputs come from the same input and hold until the next call.
  const double v3 = in - ic2_;
  const double v1 = a1_ * ic1_ + a2_ * v3;
  const double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
  ic1_ = 2 * v1 - ic1_;
  ic2_ = 2 * v2 - ic2_;
  low = static_cast<float>(v2);
  band = static_cast<float>(v1);
  high = static_cast<float>(in - k_ * v1 - v2);
}

float SawOscillator::Next(double hz) {
  // The phase step per sample; 441 Hz gives 0.01. `hz` may change from call to call, since the
  // phase carries over.
  const double dt = hz * kDt;
  double v = 2 * phase_ - 1;
  // Smooth the discontinuity over one sample on each side of the wrap.
  if (phase_ < dt) {
    // At phase 0 the correction lifts the raw -1 to 0, the middle of the jump, which reduces
    // aliasing.
    const double x = phase_ / dt;
    v -= x + x - x * x - 1;
  } else if (phase_ > 1 - dt) {
    const double x = (phase_ - 1) / dt;
    v -= x * x + x + x + 1;
  }
  phase_ += dt;
  if (phase_ >= 1) phase_ -= 1;
  return static_cast<float>(v);
}

// Note 69 is 440 Hz and twelve more doubles it. Fractions are allowed; the pads' detuning and the
// lead's vibrato use them.
double MidiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12); }

void Kick(Bus& bus, std::size_t at, float velocity) {
  const std::size_t n = Seconds(0.42);
  double phase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = i * kDt;
    // Falls from 156 Hz towards 46 Hz. The phase is summed step by step because multiplying a
    // changing frequency by time would bend the pitch wrongly.
    const double hz = 46 + 110 * std::exp(-t / 0.035);
    phase += hz * kDt;
    const double body = std::sin(2 * kPi * phase) * std::exp(-t / 0.16);
    const double click = std::exp(-t / 0.003) * 0.4;
    // tanh rounds off body plus click, so the level stays below 0.6 * velocity.
    const float s = static_cast<float>(std::tanh(1.6 * (body + click)) * velocity * 0.6) * Tail(i, n);
    bus.Add(at + i, s, s);
  }
}

void Snare(Bus& bus, std::size_t at, float velocity, Random& noise) {
  const std::size_t n = Seconds(0.3);
  StateVariableFilter f;
  f.Set(5200, 0.7);
  double phase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = i * kDt;
    phase += (185 + 60 * std::exp(-t / 0.02)) * kDt;
    f.Process(noise.Bipolar());
    const double tone = std::sin(2 * kPi * phase) * std::exp(-t / 0.05) * 0.55;
    const double hiss = (f.band * 1.4 + f.high * 0.4) * std::exp(-t / 0.085);
    const float s = static_cast<float>((tone + hiss) * velocity) * Tail(i, n);
    bus.Add(at + i, s, s);
  }
}

void Clap(Bus& bus, std::size_t at, float velocity, Random& noise) {
  const std::size_t n = Seconds(0.35);
  StateVariableFilter f;
  f.Set(1500, 1.4);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = i * kDt;
    // Three quick bursts, then the tail.
    double e = std::exp(-t / 0.11);
    // Bursts start at 0, 11 and 22 ms at 1.3 and drop below the tail within about 2 ms; the
    // maximum keeps the tail as the floor.
    for (double b : {0.0, 0.011, 0.022})
      if (t >= b && t < b + 0.01) e = std::max(e, std::exp(-(t - b) / 0.004) * 1.3);
    f.Process(noise.Bipolar());
    const float s = static_cast<float>(f.band * e * velocity * 1.8) * Tail(i, n);
    bus.Add(at + i, s, s);
  }
}

void HiHat(Bus& bus, std::size_t at, float velocity, bool open, float pan, Random& noise) {
  const double decay = open ? 0.16 : 0.028;
  // Six decay times bring the level to exp(-6), about 0.25 %, so this hit can stop without a tail
  // fade.
  const std::size_t n = Seconds(decay * 6);
  StateVariableFilter f;
  f.Set(8500, 0.9);
  float gl, gr;
  PanGains(pan, gl, gr);
  for (std::size_t i = 0; i < n; ++i) {
    f.Process(noise.Bipolar());
    const float s = static_cast<float>(f.high * std::exp(-(i * kDt) / decay) * velocity * 0.7);
    bus.Add(at + i, s * gl, s * gr);
  }
}

void Crash(Bus& bus, std::size_t at, float velocity, Random& noise) {
  const std::size_t n = Seconds(2.6);
  StateVariableFilter fl, fr;
  fl.Set(6000, 0.6);
  fr.Set(6500, 0.6);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = i * kDt;
    const double e = std::exp(-t / 0.7) * std::min(1.0, t / 0.002) * Tail(i, n);
    // Separate noise draws and slightly different cutoffs make the two channels differ, which
    // gives the crash its width.
    fl.Process(noise.Bipolar());
    fr.Process(noise.Bipolar());
    bus.Add(at + i, static_cast<float>((fl.high + 0.3 * fl.band) * e * velocity),
            static_cast<float>((fr.high + 0.3 * fr.band) * e * velocity));
  }
}

void Tom(Bus& bus, std::size_t at, double hz, float velocity, float pan) {
  const std::size_t n = Seconds(0.45);
  float gl, gr;
  PanGains(pan, gl, gr);
  double phase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = i * kDt;
    // Starts at one and a half times `hz` and settles: a 140 Hz tom drops from 210 Hz.
    phase += hz * (1 + 0.5 * std::exp(-t / 0.03)) * kDt;
    const float s = static_cast<float>(std::sin(2 * kPi * phase) * std::exp(-t / 0.14) * velocity) *
                    Tail(i, n);
    bus.Add(at + i, s * gl, s * gr);
  }
}

void Bass(Bus& bus, std::size_t at, std::size_t length, double note, float velocity,
          double cutoffHz) {
  const double release = 0.03;
  const std::size_t n = length + Seconds(release);
  const double hz = MidiToHz(note);
  SawOscillator saw;
  StateVariableFilter f;
  double sub = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = i * kDt;
    // Refreshed every 16 frames to save computing a tangent per sample. A cutoff of 1000 falls
    // from 1060 Hz towards 410 Hz, giving the note its bite.
    if (i % 16 == 0) f.Set(cutoffHz * (0.35 + 0.65 * std::exp(-t / 0.09)) + 60, 1.6);
    f.Process(saw.Next(hz));
    sub += hz * kDt;
    const double s = f.low * 0.75 + std::sin(2 * kPi * sub) * 0.55;
    const float e = NoteEnvelope(i, length, 0.004, release);
    const float v = static_cast<float>(s * e * velocity);
    bus.Add(at + i, v, v);
  }
}

void Pad(Bus& bus, std::size_t at, std::size_t length, const std::vector<double>& notes,
         float velocity, double cutoffHz) {
  constexpr int kVoices = 7;
  // Offsets are in semitones and pair with the pans below: voices detuned equally up and down sit
  // on opposite sides, so the chord is wide but balanced.
  constexpr std::array<double, kVoices> kDetune = {-0.11, -0.07, -0.03, 0.0, 0.03, 0.07, 0.11};
  constexpr std::array<float, kVoices> kPan = {-0.9f, 0.6f, -0.4f, 0.0f, 0.4f, -0.6f, 0.9f};
  const double attack = 0.6, release = 1.2;
  const std::size_t n = length + Seconds(release);
  std::vector<float> left(n), right(n);
  for (std::size_t k = 0; k < notes.size(); ++k) {
    for (int v = 0; v < kVoices; ++v) {
      const double hz = MidiToHz(notes[k] + kDetune[v]);
      // Keeps the fraction of a multiple of 0.137, so voices start at scattered phases and their
      // jumps don't line up in a spike.
      SawOscillator saw((k * 7 + v) * 0.137 - std::floor((k * 7 + v) * 0.137));
      float gl, gr;
      PanGains(kPan[v], gl, gr);
      for (std::size_t i = 0; i < n; ++i) {
        const float s = saw.Next(hz);
        left[i] += s * gl;
        right[i] += s * gr;
      }
    }
  }
  StateVariableFilter fl, fr;
  // Dividing by the voice count keeps loudness independent of chord size. Four notes make 28
  // voices, so velocity 0.6 gives about 0.047. `notes` must not be empty.
  const float scale = velocity / static_cast<float>(kVoices * notes.size()) * 2.2f;
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 32 == 0) {
      // A slow swell of the filter across the chord.
      const double t = i * kDt;
      // Opens from 75 % of the cutoff to all of it halfway through and back, then stays at 75 % in
      // the release. The added 0.01 keeps a zero length from dividing by zero.
      const double open = 0.75 + 0.25 * std::sin(std::min(1.0, t / (length * kDt + 0.01)) * kPi);
      fl.Set(cutoffHz * open, 0.8);
      fr.Set(cutoffHz * open, 0.8);
    }
    fl.Process(left[i]);
    fr.Process(right[i]);
    const float e = NoteEnvelope(i, length, attack, release) * scale;
    bus.Add(at + i, fl.low * e, fr.low * e);
  }
}

void Pluck(Bus& bus, std::size_t at, std::size_t length, double note, float velocity,
           double cutoffHz, float pan) {
  const double release = 0.05;
  const std::size_t n = length + Seconds(release);
  const double hz = MidiToHz(note);
  SawOscillator a, b(0.3);
  StateVariableFilter f;
  float gl, gr;
  PanGains(pan, gl, gr);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = i * kDt;
    if (i % 16 == 0) f.Set(200 + cutoffHz * std::exp(-t / 0.07), 2.2);
    // Two saws half a percent apart beat slowly against each other, which thickens the note.
    f.Process((a.Next(hz) + b.Next(hz * 1.005)) * 0.5f);
    const float e = NoteEnvelope(i, length, 0.002, release) *
                    static_cast<float>(std::exp(-t / 0.25)) * velocity;
    bus.Add(at + i, f.low * e * gl, f.low * e * gr);
  }
}

void Lead(Bus& bus, std::size_t at, std::size_t length, double note, float velocity,
          double cutoffHz) {
  const double release = 0.12;
  const std::size_t n = length + Seconds(release);
  SawOscillator a, b(0.5), c(0.25);
  StateVariableFilter f;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = i * kDt;
    // No vibrato for the first 0.25 s, then it grows to 0.18 semitone by 0.55 s, so short notes
    // stay straight and held ones sing.
    const double vibrato = 0.18 * std::min(1.0, std::max(0.0, t - 0.25) / 0.3) *
                           std::sin(2 * kPi * 5.2 * t);
    const double hz = MidiToHz(note + vibrato);
    if (i % 16 == 0) f.Set(cutoffHz * (0.6 + 0.4 * std::exp(-t / 0.2)), 1.1);
    const float s = a.Next(hz * 0.997) + b.Next(hz * 1.003) + 0.5f * c.Next(hz * 0.5);
    f.Process(s * 0.4f);
    const float e = NoteEnvelope(i, length, 0.01, release) * velocity;
    bus.Add(at + i, f.low * e, f.low * e);
  }
}

void Bell(Bus& bus, std::size_t at, double note, float velocity, float pan) {
  const std::size_t n = Seconds(2.5);
  const double hz = MidiToHz(note);
  float gl, gr;
  PanGains(pan, gl, gr);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = i * kDt;
    // Modulation depth fades faster than the level, so a bright, metallic strike settles into a
    // nearly pure tone.
    const double index = 2.2 * std::exp(-t / 0.4);
    const double s = std::sin(2 * kPi * hz * t + index * std::sin(2 * kPi * hz * 3.5 * t));
    const float v = static_cast<float>(s * std::exp(-t / 0.7) * std::min(1.0, t / 0.003) *
                                       velocity) *
                    Tail(i, n);
    bus.Add(at + i, v * gl, v * gr);
  }
}

void Riser(Bus& bus, std::size_t at, std::size_t length, float velocity, Random& noise) {
  StateVariableFilter fl, fr;
  for (std::size_t i = 0; i < length; ++i) {
    const double x = static_cast<double>(i) / length;
    if (i % 32 == 0) {
      // Climbs by ratio from 300 to 9000 Hz, passing about 1643 Hz halfway. The level peaks on the
      // last frame with no release, so `length` has to end where the next section's hit falls.
      fl.Set(300 * std::pow(30.0, x), 3.0);
      fr.Set(320 * std::pow(30.0, x), 3.0);
    }
    fl.Process(noise.Bipolar());
    fr.Process(noise.Bipolar());
    const float e = static_cast<float>(x * x * velocity);
    bus.Add(at + i, fl.band * e, fr.band * e);
  }
}

void Impact(Bus& bus, std::size_t at, float velocity, Random& noise) {
  const std::size_t n = Seconds(3.0);
  double phase = 0;
  StateVariableFilter f;
  f.Set(900, 0.7);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = i * kDt;
    phase += (38 + 60 * std::exp(-t / 0.08)) * kDt;
    f.Process(noise.Bipolar());
    const double boom = std::sin(2 * kPi * phase) * std::exp(-t / 0.9);
    const double burst = f.low * std::exp(-t / 0.25) * 0.8;
    // Boom and burst share one tanh, so the loud start saturates and the level stays under 0.55 *
    // velocity.
    const float s = static_cast<float>(std::tanh(1.3 * boom + burst) * velocity * 0.55) * Tail(i, n);
    bus.Add(at + i, s, s);
  }
}

namespace {

// Freeverb-style network: parallel feedback combs with damping, then series all-passes.
class Comb {
 public:
  explicit Comb(std::size_t size) : buffer_(size) {}
  float Process(float in, float feedback, float damp) {
    // Reads before writing, so the delay is exactly the buffer's length. `store_` averages what is
    // fed back, so highs die sooner than lows on each trip round.
    const float out = buffer_[pos_];
    store_ = out * (1 - damp) + store_ * damp;
    buffer_[pos_] = in + store_ * feedback;
    if (++pos_ == buffer_.size()) pos_ = 0;
    return out;
  }

 private:
  std::vector<float> buffer_;
  std::size_t pos_ = 0;
  float store_ = 0;
};

class AllPass {
 public:
  explicit AllPass(std::size_t size) : buffer_(size) {}
  float Process(float in) {
    const float delayed = buffer_[pos_];
    // Feeds half the delayed signal back, smearing the combs' separate repeats into a denser tail.
    buffer_[pos_] = in + delayed * 0.5f;
    if (++pos_ == buffer_.size()) pos_ = 0;
    return delayed - in;
  }

 private:
  std::vector<float> buffer_;
  std::size_t pos_ = 0;
};

void ReverbChannel(std::vector<float>& x, std::size_t spread, float feedback, float damp) {
  constexpr std::array<std::size_t, 8> kCombs = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  constexpr std::array<std::size_t, 4> kAllPasses = {556, 441, 341, 225};
  std::vector<Comb> combs;
  // Loop lengths that differ keep the echoes from coinciding. The right channel's spread of 23
  // frames gives it a different pattern, so the reverb sounds wide.
  for (std::size_t c : kCombs) combs.emplace_back(c + spread);
  std::vector<AllPass> passes;
  for (std::size_t a : kAllPasses) passes.emplace_back(a + spread);
  for (float& s : x) {
    // Eight combs with strong feedback add up to a large gain, so the input is scaled down first.
    const float in = s * 0.015f;
    float out = 0;
    for (Comb& c : combs) out += c.Process(in, feedback, damp);
    for (AllPass& a : passes) out = a.Process(out);
    s = out;
  }
}

}  // namespace

void Reverb(Bus& bus, float roomSize, float damping) {
  // Must stay below 1 or the combs would grow without end. Room size 0.85 gives 0.938, so the
  // shortest comb's lows need about 2.7 s to fall by 60 dB.
  const float feedback = 0.7f + 0.28f * roomSize;
  ReverbChannel(bus.left, 0, feedback, damping);
  ReverbChannel(bus.right, 23, feedback, damping);
}

void PingPongDelay(Bus& bus, std::size_t delayFrames, float feedback, double toneHz) {
  std::vector<float> dl(delayFrames), dr(delayFrames);
  StateVariableFilter fl, fr;
  fl.Set(toneHz, 0.7);
  fr.Set(toneHz, 0.7);
  std::size_t pos = 0;
  for (std::size_t i = 0; i < bus.Frames(); ++i) {
    // Both outputs are read before either line is written, so the lines swap old values. An
    // impulse returns on the left after one delay, on the right after two at 0.45, and on the left
    // after three at about 0.2, duller each time. `delayFrames` must be above zero.
    const float outL = dl[pos], outR = dr[pos];
    const float mono = (bus.left[i] + bus.right[i]) * 0.5f;
    // The left line is fed by the input, each line feeds the other.
    fl.Process(mono + outR * feedback);
    fr.Process(outL * feedback);
    dl[pos] = fl.low;
    dr[pos] = fr.low;
    if (++pos == delayFrames) pos = 0;
    bus.left[i] = outL;
    bus.right[i] = outR;
  }
}

}  // namespace soundtrack
