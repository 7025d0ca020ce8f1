/*
 * Turns a plan of fifteen sections, timed in beats, into a finished stereo mix. RenderSoundtrack
 * walks the plan and hands each section's start and length to WriteSection, which picks a recipe
 * by style and places notes through a SectionWriter. The notes land as audio on the seven buses of
 * one Mix, which also collects kick positions and holds the noise generator the percussion shares.
 * Afterwards the kicks become a ducking curve, the delay and reverb are fed, and everything is
 * summed and levelled. The effects work in place, so the order of the sends matters.
 */
#include "score.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace soundtrack {
namespace {

constexpr double kBpm = 137.8;
constexpr double kFirstBeatSeconds = 0.4;
// About 0.4354 s, or 19201.74 frames at 44.1 kHz. Since that isn't whole, positions stay in beats
// and are rounded once; adding up rounded beats would drift.
constexpr double kBeatSeconds = 60.0 / kBpm;

// The character of a section.
enum class Style {
  Intro, Tunnel, Logo, Groove, GrooveLead, Breakdown, Rolling, Heavy, HalfTime, Stutter,
  StutterRoll, GrooveArp, Climax, BuildUp, Finale
};

struct SectionPlan {
  Section section;
  Style style;
};

// One tempo throughout. Each section starts on the beat nearest the moment its scene comes up
// in the show; a section's bars count from its start, and a last partial bar holds a fill.
constexpr std::array<SectionPlan, 15> kPlan = {{
    {{"star intro", -kFirstBeatSeconds / kBeatSeconds}, Style::Intro},
    {{"tunnel", 17}, Style::Tunnel},
    {{"logo", 32}, Style::Logo},
    {{"column hall", 46}, Style::Groove},
    {{"glass box", 94}, Style::GrooveLead},
    {{"torus rings", 157}, Style::Breakdown},
    {{"morph screens", 173}, Style::Rolling},
    {{"round box", 219}, Style::Heavy},
    {{"bend torus", 249}, Style::HalfTime},
    {{"morph sphere", 278}, Style::Stutter},
    {{"morph sphere roll", 284}, Style::StutterRoll},
    {{"morph sphere groove", 291}, Style::GrooveArp},
    {{"double torus", 309}, Style::Climax},
    {{"bend box", 340}, Style::BuildUp},
    {{"star finale", 370}, Style::Finale},
}};

// Copies the public half of the plan at compile time, so Sections() and WriteSection share one
// index. Start beats must rise through the plan, because a section's length is the next start
// minus its own: the tunnel gets 32 - 17 = 15 beats.
constexpr std::array<Section, kPlan.size()> SectionList() {
  std::array<Section, kPlan.size()> out{};
  for (std::size_t i = 0; i < kPlan.size(); ++i) out[i] = kPlan[i].section;
  return out;
}
constexpr std::array<Section, kPlan.size()> kSections = SectionList();

// Beat 0 falls 0.4 s into the piece; the intro's start of about -0.92 beats cancels that and lands
// at zero.
double BeatSeconds(double beat) { return kFirstBeatSeconds + beat * kBeatSeconds; }
// The clamp keeps a time before the piece from becoming a huge unsigned frame. Beat 17 comes to
// 344069.6 and rounds to 344070.
std::size_t BeatFrame(double beat) {
  return static_cast<std::size_t>(std::llround(std::max(0.0, BeatSeconds(beat)) * kSampleRate));
}
// A duration, so the 0.4 s lead-in is left out; BeatFrame gives a length just for a note that
// starts at frame 0.
std::size_t BeatsLength(double beats) {
  return static_cast<std::size_t>(std::llround(beats * kBeatSeconds * kSampleRate));
}

// Notes are MIDI numbers, so bass 33 is 55 Hz. The arpeggio and stabs index `arp` modulo 4, and
// `pad` must not be empty because Pad divides by its size.
struct Chord {
  double bass;
  std::vector<double> pad;
  std::array<double, 4> arp;
  double top;  // a long melody note that fits the chord
};

const Chord kAm{33, {57, 60, 64, 69}, {69, 72, 76, 81}, 76};
const Chord kF{29, {53, 60, 65, 69}, {65, 69, 72, 77}, 72};
const Chord kC{36, {55, 60, 64, 67}, {67, 72, 76, 79}, 79};
const Chord kG{31, {55, 59, 62, 67}, {67, 71, 74, 79}, 74};
const Chord kEm{28, {52, 59, 64, 67}, {64, 67, 71, 76}, 71};

// The writers pick a chord by bar % 4 counted from the section's start, so a section opens on the
// first chord whatever came before.
const std::array<const Chord*, 4> kMainProgression = {&kAm, &kF, &kC, &kG};
const std::array<const Chord*, 4> kSecondProgression = {&kF, &kG, &kEm, &kAm};

// The theme: eight bars over the main progression, (bar, sixteenth, note, sixteenths).
struct MelodyNote {
  // Steps and lengths count sixteenths: {0, 8, 84, 6} starts on the bar's third beat and lasts a
  // beat and a half.
  int bar, step;
  double note;
  int length;
};
constexpr std::array<MelodyNote, 28> kTheme = {{
    {0, 0, 76, 4}, {0, 4, 81, 4}, {0, 8, 84, 6}, {0, 14, 83, 2},
    {1, 0, 81, 6}, {1, 6, 79, 2}, {1, 8, 77, 4}, {1, 12, 76, 4},
    {2, 0, 79, 4}, {2, 4, 84, 4}, {2, 8, 88, 6}, {2, 14, 86, 2},
    {3, 0, 86, 6}, {3, 6, 84, 2}, {3, 8, 83, 8},
    {4, 0, 88, 6}, {4, 6, 86, 2}, {4, 8, 84, 4}, {4, 12, 81, 4},
    {5, 0, 84, 4}, {5, 4, 81, 4}, {5, 8, 77, 4}, {5, 12, 81, 4},
    {6, 0, 79, 6}, {6, 6, 76, 2}, {6, 8, 79, 4}, {6, 12, 84, 4},
    {7, 0, 83, 8},
}};

constexpr std::array<int, 16> kArpOrder = {0, 1, 2, 3, 2, 1, 2, 3, 0, 2, 1, 3, 2, 3, 1, 2};

// The instruments' buses; sends and ducking are applied when mixing.
struct Mix {
  // Each bus spans the whole piece, about 58 MB of floats. The noise is drawn in call order, so
  // adding or moving a percussion hit changes the sound of those written after it.
  explicit Mix(std::size_t frames)
      : drums(frames), bass(frames), pad(frames), pluck(frames), lead(frames), bells(frames),
        fx(frames), noise(0x5eed1234u) {}
  Bus drums, bass, pad, pluck, lead, bells, fx;
  Random noise;
  std::vector<std::size_t> kicks;  // frames of the kicks, for the side-chain
};

// Writes one section's events; `beats` is its length.
class SectionWriter {
 public:
  // `start` is a beat of the piece. Nothing is clipped at the section's end: callers choose the
  // bar counts, and notes that run on overlap the next section.
  SectionWriter(Mix& mix, double start, double beats) : m_(mix), start_(start), beats_(beats) {}

  // Rounds down: 63 beats are 15 bars, and Remainder() gives the 3 beats left for a fill.
  int FullBars() const { return static_cast<int>(beats_ / 4); }
  double Remainder() const { return beats_ - FullBars() * 4; }
  // Steps are sixteenths and may pass 15: bar 0, step 20 is five beats in, which the stutter
  // sections rely on.
  double Bar(int bar, double step = 0) const { return start_ + bar * 4 + step / 4; }
  std::size_t Frame(int bar, double step = 0) const { return BeatFrame(Bar(bar, step)); }
  static std::size_t Steps(double sixteenths) { return BeatsLength(sixteenths / 4); }

  // Kicks must go through here to be heard by the side-chain; one drawn straight onto the drum bus
  // would not duck anything.
  void Kick(int bar, double step, float v) {
    m_.kicks.push_back(Frame(bar, step));
    soundtrack::Kick(m_.drums, Frame(bar, step), v);
  }
  void Clap(int bar, double step, float v) { soundtrack::Clap(m_.drums, Frame(bar, step), v, m_.noise); }
  void Snare(int bar, double step, float v) {
    soundtrack::Snare(m_.drums, Frame(bar, step), v, m_.noise);
  }
  void Hat(int bar, double step, float v, bool open) {
    // Closed hats cycle through pans -0.2, -0.15 and -0.1, three steps against the beat's four;
    // open hats sit to the right.
    const float pan = open ? 0.25f : -0.2f + 0.05f * static_cast<float>(static_cast<int>(step) % 3);
    soundtrack::HiHat(m_.drums, Frame(bar, step), v, open, pan, m_.noise);
  }
  void Crash(int bar, float v) { soundtrack::Crash(m_.fx, Frame(bar), v, m_.noise); }
  void Impact(int bar, float v) { soundtrack::Impact(m_.fx, Frame(bar), v, m_.noise); }

  // Four-on-the-floor groove for the full bars: kick, clap, hats.
  void FourOnTheFloor(int fromBar, int toBar, float intensity, bool clap = true) {
    for (int bar = fromBar; bar < toBar; ++bar) {
      for (int s = 0; s < 16; ++s) {
        if (s % 4 == 0) Kick(bar, s, 0.95f);
        if (clap && (s == 4 || s == 12)) Clap(bar, s, 0.5f * intensity);
        // The offbeat gets the loudest closed hat plus an open one. `intensity` scales claps and
        // hats but leaves the kick alone.
        const bool offbeat = s % 4 == 2;
        Hat(bar, s, (offbeat ? 0.3f : (s % 2 ? 0.13f : 0.19f)) * intensity, false);
        if (offbeat) Hat(bar, s, 0.2f * intensity, true);
      }
    }
  }

  // Half-time beat: kick on one and the "and" of three, snare on three.
  void HalfTime(int fromBar, int toBar, float intensity) {
    for (int bar = fromBar; bar < toBar; ++bar) {
      Kick(bar, 0, 0.95f);
      Kick(bar, 10, 0.75f);
      Snare(bar, 8, 0.5f * intensity);
      Clap(bar, 8, 0.25f * intensity);
      for (int s = 0; s < 16; s += 2) Hat(bar, s, (s % 4 ? 0.25f : 0.15f) * intensity, false);
    }
  }

  // Snare roll over `beats` beats ending at the section's end, growing louder; toms at the end.
  void Fill(double beats, int perBeat = 4) {
    // Counts back from the section's end. Two beats at 4 per beat give 8 hits rising from 0.2 to
    // about 0.42; zero beats draw no snares but still place the toms.
    const double from = beats_ - beats;
    const int hits = static_cast<int>(beats * perBeat);
    for (int i = 0; i < hits; ++i) {
      const double beat = start_ + from + static_cast<double>(i) / perBeat;
      const float v = 0.2f + 0.25f * static_cast<float>(i) / hits;
      soundtrack::Snare(m_.drums, BeatFrame(beat), v, m_.noise);
    }
    // The toms take the last two sixteenths, left then right and falling in pitch, to lead into
    // the next section.
    const double last = start_ + beats_ - 1;
    soundtrack::Tom(m_.drums, BeatFrame(last + 0.5), 140, 0.45f, -0.4f);
    soundtrack::Tom(m_.drums, BeatFrame(last + 0.75), 100, 0.5f, 0.4f);
  }

  void Riser(double fromBeat, double beats, float v) {
    soundtrack::Riser(m_.fx, BeatFrame(start_ + fromBeat), BeatsLength(beats), v, m_.noise);
  }

  // Bass lines over a progression, one chord per bar.
  enum class BassLine { Offbeat, Rolling, Octave, Long, Pulse };
  void Bass(int fromBar, int toBar, const std::array<const Chord*, 4>& prog, BassLine line,
            double cutoff) {
    for (int bar = fromBar; bar < toBar; ++bar) {
      // The offbeat, rolling and octave lines below rest on steps 0, 4, 8 and 12, leaving the low
      // end to a kick on the beat.
      const double root = prog[bar % 4]->bass;
      switch (line) {
        case BassLine::Offbeat:
          for (int s = 2; s < 16; s += 4) soundtrack::Bass(m_.bass, Frame(bar, s), Steps(1.6), root, 0.5f, cutoff);
          break;
        case BassLine::Rolling:
          for (int s = 0; s < 16; ++s)
            if (s % 4) soundtrack::Bass(m_.bass, Frame(bar, s), Steps(0.8), root, s % 4 == 2 ? 0.5f : 0.38f, cutoff);
          break;
        case BassLine::Octave:
          // Odd steps jump 12 semitones, so after its rest a beat goes high, root, high.
          for (int s = 0; s < 16; ++s)
            if (s % 4) soundtrack::Bass(m_.bass, Frame(bar, s), Steps(0.8), root + (s % 2 ? 12 : 0), 0.45f, cutoff);
          break;
        case BassLine::Long:
          // The free sixteenth lets the release finish before the next chord.
          soundtrack::Bass(m_.bass, Frame(bar), Steps(15), root, 0.42f, cutoff);
          break;
        case BassLine::Pulse:
          for (int s = 2; s < 16; s += 2) soundtrack::Bass(m_.bass, Frame(bar, s), Steps(1), root, 0.3f, cutoff);
          break;
      }
    }
  }

  void Pads(int fromBar, int toBar, const std::array<const Chord*, 4>& prog, float v,
            double cutoff, int barsPerChord = 1) {
    for (int bar = fromBar; bar < toBar; bar += barsPerChord) {
      // Shortens the last chord when the range doesn't divide evenly: 5 bars at 2 per chord give
      // 2, 2 and 1. `barsPerChord` must be at least 1 or the loop would not advance.
      const int bars = std::min(barsPerChord, toBar - bar);
      soundtrack::Pad(m_.pad, Frame(bar), BeatsLength(bars * 4.0), prog[(bar / barsPerChord) % 4]->pad, v,
                      cutoff);
    }
  }

  // Sixteenth arpeggio; the cutoff goes from `cutoffFrom` to `cutoffTo` across the bars.
  void Arpeggio(int fromBar, int toBar, const std::array<const Chord*, 4>& prog, float v,
                double cutoffFrom, double cutoffTo, double octave = 0) {
    const int steps = (toBar - fromBar) * 16;
    for (int bar = fromBar; bar < toBar; ++bar) {
      for (int s = 0; s < 16; ++s) {
        // Dividing by steps - 1 makes the last step land exactly on `cutoffTo`.
        const double x = steps > 1 ? static_cast<double>((bar - fromBar) * 16 + s) / (steps - 1) : 0;
        // Moves by ratio, so equal times cover equal octaves: 350 to 4500 Hz passes about 1255 Hz
        // halfway, not 2425. Both ends must be above zero.
        const double cutoff = cutoffFrom * std::pow(cutoffTo / cutoffFrom, x);
        const double note = prog[bar % 4]->arp[kArpOrder[s] % 4] + octave;
        const float accent = s % 4 == 0 ? 1.0f : 0.75f;
        soundtrack::Pluck(m_.pluck, Frame(bar, s), Steps(0.9), note, v * accent, cutoff,
                          (s % 2 ? 0.35f : -0.35f));
      }
    }
  }

  // Syncopated plucks on chord tones.
  void Stabs(int fromBar, int toBar, const std::array<const Chord*, 4>& prog, float v, double cutoff) {
    // Gaps of 3, 3, 2, 3, 3 and 2 sixteenths cut across the beat. Chord tones rotate with the bar:
    // 0, 1, 2, 3, 0, 1 in bar 0, then starting from 1 in bar 1.
    constexpr std::array<int, 6> kSteps = {0, 3, 6, 8, 11, 14};
    for (int bar = fromBar; bar < toBar; ++bar)
      for (std::size_t i = 0; i < kSteps.size(); ++i)
        soundtrack::Pluck(m_.pluck, Frame(bar, kSteps[i]), Steps(1.5), prog[bar % 4]->arp[(i + bar) % 4],
                          v, cutoff, i % 2 ? 0.45f : -0.45f);
  }

  // The theme from `fromThemeBar`, over the bars given; `octave` shifts it.
  void Theme(int fromBar, int toBar, int fromThemeBar, float v, double cutoff, double octave = 0) {
    for (int bar = fromBar; bar < toBar; ++bar) {
      // Wraps after eight bars: from theme bar 4, section bars 0 to 7 play 4, 5, 6, 7, 0, 1, 2, 3.
      // Starting at 0 or 4 keeps the tune on the main progression's chords.
      const int themeBar = (fromThemeBar + bar - fromBar) % 8;
      for (const MelodyNote& n : kTheme)
        if (n.bar == themeBar)
          soundtrack::Lead(m_.lead, Frame(bar, n.step), Steps(n.length - 0.3), n.note + octave, v,
                           cutoff);
    }
  }

  void Bells(const std::vector<std::pair<double, double>>& beatNotes, float v) {
    int i = 0;
    for (auto [beat, note] : beatNotes)
      soundtrack::Bell(m_.bells, BeatFrame(start_ + beat), note, v, (i++ % 2) ? 0.5f : -0.5f);
  }

  Mix& m_;
  const double start_, beats_;
};

// Writes one section by its plan entry's style. Drum grooves cover full bars, while many bass, pad
// and melody calls take bars + 1 to fill a partial last bar under the drum fill.
void WriteSection(Mix& mix, std::size_t index, double start, double beats) {
  SectionWriter w(mix, start, beats);
  const int bars = w.FullBars();
  const double rest = w.Remainder();
  using BL = SectionWriter::BassLine;
  const auto& P1 = kMainProgression;
  const auto& P2 = kSecondProgression;
  switch (kPlan[index].style) {
    case Style::Intro: {
      // Pads swell out of silence; bells answer.
      soundtrack::Pad(mix.pad, 0, BeatFrame(9), kAm.pad, 0.6f, 1300);
      // Enters at beat 8 while the first pad holds until beat 9, so the chords overlap, and lasts
      // to beat 17, where the tunnel begins.
      soundtrack::Pad(mix.pad, BeatFrame(8), BeatsLength(9), kF.pad, 0.6f, 1700);
      w.Bells({{1, 76}, {2.5, 81}, {4, 84}, {6, 88}, {8.5, 84}, {10, 81}, {11.5, 77}, {13, 84}, {14.5, 88}},
              0.32f);
      // The writer counts from the section's start, so subtracting it turns beat 11 of the piece
      // into a section beat; the riser then lasts 17 - 11 = 6 beats.
      w.Riser(11 - start, start + beats - 11, 0.2f);  // from beat 11 to the section's end
      break;
    }
    case Style::Tunnel: {
      w.Pads(0, bars + 1, {&kC, &kG, &kAm, &kF}, 0.5f, 2000);
      w.Arpeggio(0, bars + 1, {&kC, &kG, &kAm, &kF}, 0.45f, 350, 4500);
      w.Bass(0, bars + 1, {&kC, &kG, &kAm, &kF}, BL::Pulse, 300);
      // Hats swell bar by bar from 0.05 to 0.05 + 0.2 * 3 / 4 = 0.2 and stop two beats early,
      // where the fill takes over.
      for (int bar = 0; bar <= bars; ++bar)
        for (int s = 0; s < 16; ++s)
          if (w.Bar(bar, s) < start + beats - 2) w.Hat(bar, s, 0.05f + 0.2f * bar / (bars + 1), false);
      w.Riser(beats - 8, 8, 0.18f);
      w.Fill(2);
      break;
    }
    case Style::Logo: {
      w.Impact(0, 0.8f);
      w.Crash(0, 0.35f);
      w.HalfTime(0, bars, 0.9f);
      w.Bass(0, bars, P1, BL::Long, 900);
      w.Pads(0, bars + 1, P1, 0.45f, 2200);
      w.Arpeggio(0, bars + 1, P1, 0.3f, 2500, 3500);
      w.Fill(rest);
      break;
    }
    case Style::Groove:
    case Style::GrooveLead:
    case Style::GrooveArp:
    case Style::Climax: {
      // Four styles share this groove and differ in melody, filter brightness, arpeggio level and
      // octave, and the opening impact.
      const Style style = kPlan[index].style;
      const bool lead = style == Style::GrooveLead || style == Style::Climax;
      w.Crash(0, 0.3f);
      if (style != Style::Groove) w.Impact(0, 0.5f);
      w.FourOnTheFloor(0, bars, 1.0f);
      w.Bass(0, bars + 1, P1, BL::Offbeat, style == Style::Climax ? 1400 : 1000);
      w.Pads(0, bars + 1, P1, style == Style::Climax ? 0.42f : 0.36f, style == Style::Climax ? 4200 : 3400);
      w.Arpeggio(0, bars + 1, P1, style == Style::GrooveArp ? 0.32f : 0.2f, 1800, 3000,
                 style == Style::Groove ? 0 : 12);
      // Adds a bar just when there is a remainder: 63 beats give 15 + 1 = 16 bars, twice through
      // the theme.
      if (lead) w.Theme(0, bars + (rest > 0 ? 1 : 0), 0, 0.34f, style == Style::Climax ? 4200 : 3000);
      if (style == Style::Climax) w.Theme(0, bars + 1, 0, 0.14f, 2500, -12);
      // With whole bars there is no remainder, so the roll overlays the groove's last beat
      // instead.
      w.Fill(rest > 0 ? rest : 1);
      if (rest >= 2) w.Riser(beats - rest, rest, 0.25f);
      break;
    }
    case Style::Breakdown: {
      w.Crash(0, 0.25f);
      // Sixteen beats are exactly four bars, so no extra bar is needed. Without kicks, pads and
      // bass play unducked here.
      w.Pads(0, bars, P1, 0.6f, 2400);
      w.Arpeggio(0, bars, P1, 0.45f, 500, 3500);
      w.Bells({{0, 81}, {3, 84}, {6, 88}, {8, 86}, {11, 84}, {14, 83}}, 0.28f);
      w.Bass(0, bars, P1, BL::Long, 250);
      w.Riser(beats - 4, 4, 0.3f);
      w.Fill(1);
      break;
    }
    case Style::Rolling: {
      w.Crash(0, 0.3f);
      w.Impact(0, 0.45f);
      w.FourOnTheFloor(0, bars, 1.0f);
      w.Bass(0, bars + 1, P2, BL::Rolling, 1300);
      w.Pads(0, bars + 1, P2, 0.34f, 2600);
      w.Stabs(0, bars + 1, P2, 0.3f, 3200);
      w.Fill(rest);
      break;
    }
    case Style::Heavy: {
      w.Crash(0, 0.3f);
      w.FourOnTheFloor(0, bars, 1.0f);
      for (int bar = 0; bar < bars; ++bar) {
        if (bar % 2) w.Kick(bar, 14, 0.7f);
        soundtrack::Tom(mix.drums, w.Frame(bar, 7), 120, 0.3f, -0.5f);
        soundtrack::Tom(mix.drums, w.Frame(bar, 15), 90, 0.3f, 0.5f);
        w.Snare(bar, 4, 0.25f);
        w.Snare(bar, 12, 0.25f);
      }
      w.Bass(0, bars + 1, P1, BL::Octave, 1600);
      w.Pads(0, bars + 1, P1, 0.3f, 2000);
      w.Theme(0, bars + 1, 4, 0.32f, 3600);
      w.Fill(rest);
      break;
    }
    case Style::HalfTime: {
      w.Crash(0, 0.3f);
      w.HalfTime(0, bars, 1.0f);
      w.Bass(0, bars + 1, P1, BL::Long, 700);
      w.Pads(0, bars + 1, P1, 0.5f, 2800);
      // The 29 beats leave a single beat after seven bars, so the last held note is cut from
      // twelve sixteenths to three.
      for (int bar = 0; bar <= bars; ++bar)
        soundtrack::Lead(mix.lead, w.Frame(bar), SectionWriter::Steps(bar < bars ? 12 : 3),
                         P1[bar % 4]->top + 12, 0.26f, 2400);
      w.Fill(rest);
      break;
    }
    case Style::Stutter: {
      for (int b = 0; b < beats; ++b) w.Kick(0, b * 4, 0.95f);
      for (int s = 0; s < beats * 4; ++s)
        if (s % 4) soundtrack::Bass(mix.bass, w.Frame(0, s), SectionWriter::Steps(0.7), kAm.bass, 0.45f, 600);
      w.Bells({{0, 81}, {1.5, 88}, {3, 84}}, 0.12f);
      break;
    }
    case Style::StutterRoll: {
      for (int b = 0; b < beats; ++b) w.Kick(0, b * 4, 0.95f);
      // The bass filter opens by 120 Hz a step, from 720 Hz on the first note to 3840 Hz on step
      // 27.
      for (int s = 0; s < beats * 4; ++s)
        if (s % 4) soundtrack::Bass(mix.bass, w.Frame(0, s), SectionWriter::Steps(0.7), kAm.bass, 0.45f, 600 + 120 * s);
      w.Fill(beats, 2);
      w.Riser(0, beats, 0.3f);
      break;
    }
    case Style::BuildUp: {
      w.Crash(0, 0.25f);
      // The last full bar has no kicks, so the ducking lets go as well while the snare roll peaks.
      const int kickBars = bars - 1;
      for (int bar = 0; bar < kickBars; ++bar)
        for (int s = 0; s < 16; s += 4) w.Kick(bar, s, 0.9f);
      for (int bar = 0; bar < bars; ++bar)
        for (int s = 0; s < 16; s += 2) w.Hat(bar, s, 0.06f + 0.015f * bar, s % 4 == 2);
      // The roll speeds up: quarters, eighths, sixteenths, then thirty-seconds.
      for (int bar = 0; bar < bars; ++bar) {
        // Over seven full bars this gives 4, 4, 8, 8, 16, 16 and 32 hits; the fill then takes the
        // two remaining beats in sixteenths.
        const int per = bar < 2 ? 1 : bar < 4 ? 2 : bar < 6 ? 4 : 8;
        for (int i = 0; i < 4 * per; ++i)
          soundtrack::Snare(mix.drums, BeatFrame(w.Bar(bar) + static_cast<double>(i) / per),
                            0.12f + 0.035f * bar + 0.02f * i / per, mix.noise);
      }
      w.Fill(rest, 4);
      w.Bass(0, 4, {&kF, &kF, &kG, &kG}, BL::Offbeat, 900);
      // Bass and pad hold one chord from bar 4 to the end, 30 - 16 = 14 beats. The section must be
      // longer than 16 beats, since a negative length would wrap to a huge unsigned count.
      soundtrack::Bass(mix.bass, w.Frame(4), BeatsLength(beats - 16), kG.bass, 0.4f, 500);
      soundtrack::Pad(mix.pad, w.Frame(0), BeatsLength(16), kF.pad, 0.35f, 1500);
      soundtrack::Pad(mix.pad, w.Frame(4), BeatsLength(beats - 16), kG.pad, 0.42f, 3000);
      w.Arpeggio(0, bars + 1, {&kF, &kF, &kG, &kG}, 0.22f, 400, 6000, 12);
      w.Riser(0, beats, 0.22f);
      break;
    }
    case Style::Finale: {
      w.Impact(0, 0.9f);
      w.Crash(0, 0.4f);
      w.Kick(0, 0, 1.0f);
      // Holds the chord to the final frame, about 2.1 s, where the master fade closes it. The
      // section has to start before kTotalFrames or this subtraction wraps.
      const std::size_t restFrames = kTotalFrames - w.Frame(0);
      soundtrack::Pad(mix.pad, w.Frame(0), restFrames, {45, 57, 64, 69, 72, 76}, 0.6f, 3000);
      soundtrack::Bass(mix.bass, w.Frame(0), restFrames, kAm.bass, 0.45f, 400);
      w.Bells({{0, 81}, {1, 88}, {2, 93}}, 0.18f);
      break;
    }
  }
}

// Gain curve that dips after each kick, so pads and bass breathe with the beat.
std::vector<float> SideChain(const std::vector<std::size_t>& kicks, std::size_t frames, float depth) {
  std::vector<float> gain(frames, 1.0f);
  // After 0.3 s about 4 % of the dip is left, so stopping there makes hardly a step.
  const std::size_t span = static_cast<std::size_t>(0.3 * kSampleRate);
  for (std::size_t k : kicks)
    for (std::size_t i = 0; i < span && k + i < frames; ++i) {
      const double t = static_cast<double>(i) / kSampleRate;
      // Starts at half depth and is full after 2 ms, which softens the edge. At depth 0.55 the
      // gain is 0.725 on the kick, about 0.46 at 2 ms, then recovers. Kick velocity plays no part.
      const float g = 1.0f - depth * static_cast<float>(std::exp(-t / 0.09) * std::min(1.0, t / 0.004 + 0.5));
      // Overlapping dips take the lower gain and don't multiply, so close kicks can't push it
      // below 1 - depth.
      gain[k + i] = std::min(gain[k + i], g);
    }
  return gain;
}

// Adds to what `into` holds, so a bus can gather several sources. `from` and `duck` must be at
// least as long as `into`; a null `duck` means constant gain.
void Accumulate(Bus& into, const Bus& from, float gain, const std::vector<float>* duck = nullptr) {
  for (std::size_t i = 0; i < into.Frames(); ++i) {
    const float g = duck ? gain * (*duck)[i] : gain;
    into.left[i] += from.left[i] * g;
    into.right[i] += from.right[i] * g;
  }
}

}  // namespace

std::span<const Section> Sections() { return kSections; }

double SectionStartSeconds(std::size_t index) {
  // Pins the first section to exactly 0, free of rounding. `index` must be below
  // Sections().size().
  return index == 0 ? 0.0 : BeatSeconds(kSections[index].startBeat);
}

Bus RenderSoundtrack() {
  const std::size_t frames = kTotalFrames;
  Mix mix(frames);
  // The piece's end, about beat 374.8, closes the last section, which has no successor: 4.8 beats
  // from 370.
  const double endBeat = (static_cast<double>(frames) / kSampleRate - kFirstBeatSeconds) / kBeatSeconds;
  for (std::size_t i = 0; i < kSections.size(); ++i) {
    const double start = kSections[i].startBeat;
    const double end = i + 1 < kSections.size() ? kSections[i + 1].startBeat : endBeat;
    WriteSection(mix, i, start, end - start);
  }

  const std::vector<float> duck = SideChain(mix.kicks, frames, 0.55f);
  Bus reverb(frames), echo(frames), master(frames);
  // The sends read the buses before ducking, so echo and reverb don't dip with the kick.
  Accumulate(echo, mix.lead, 0.35f);
  Accumulate(echo, mix.pluck, 0.25f);
  Accumulate(echo, mix.bells, 0.45f);
  // Leaves the delayed signal alone on the bus, so it must run before the echo is passed on. The
  // delay is three sixteenths, 14401 frames or about 0.33 s.
  PingPongDelay(echo, BeatsLength(0.75), 0.45f, 3500);
  Accumulate(reverb, mix.pad, 0.5f);
  Accumulate(reverb, mix.lead, 0.3f);
  Accumulate(reverb, mix.bells, 0.6f);
  Accumulate(reverb, mix.pluck, 0.2f);
  Accumulate(reverb, mix.drums, 0.08f);
  Accumulate(reverb, mix.fx, 0.25f);
  Accumulate(reverb, echo, 0.3f);
  // All sends must be in by now; anything added to this bus later would stay dry.
  Reverb(reverb, 0.85f, 0.4f);

  Accumulate(master, mix.drums, 1.0f);
  Accumulate(master, mix.bass, 0.4f, &duck);
  Accumulate(master, mix.pad, 1.5f, &duck);
  Accumulate(master, mix.pluck, 1.0f, &duck);
  Accumulate(master, mix.lead, 1.0f);
  Accumulate(master, mix.bells, 0.5f);
  Accumulate(master, mix.fx, 0.7f);
  Accumulate(master, echo, 0.35f);
  Accumulate(master, reverb, 0.6f);

  // Presence lift above 3 kHz and a DC blocker; then soft saturation of the peaks, a fade at
  // the very end, and the peak set to -3.1 dBFS (decoding adds a little through the encoder's
  // ringing).
  StateVariableFilter presenceLeft, presenceRight;
  presenceLeft.Set(3000, 0.7);
  presenceRight.Set(3000, 0.7);
  float peak = 0, lastLeft = 0, lastRight = 0, dcLeft = 0, dcRight = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    presenceLeft.Process(master.left[i]);
    presenceRight.Process(master.right[i]);
    const float l = master.left[i] + 0.4f * presenceLeft.high;
    const float r = master.right[i] + 0.4f * presenceRight.high;
    // A constant input gives a zero difference, and the old output dies away by 0.9995 a sample,
    // which puts the corner near 3.5 Hz, far below the bass.
    dcLeft = l - lastLeft + 0.9995f * dcLeft;
    dcRight = r - lastRight + 0.9995f * dcRight;
    lastLeft = l;
    lastRight = r;
    master.left[i] = dcLeft;
    master.right[i] = dcRight;
    // One peak for both channels keeps the stereo balance, and it is taken after the filters
    // because they change it.
    peak = std::max({peak, std::fabs(dcLeft), std::fabs(dcRight)});
  }
  constexpr float kDrive = 1.8f;
  // The loudest sample enters tanh at 1.8, leaves near 0.947 and is scaled to 0.7; one at half the
  // peak ends near 0.53, not 0.35. Silence keeps a gain of 1, avoiding a division by zero.
  const float in = peak > 0 ? kDrive / peak : 1.0f;
  const float out = 0.7f / std::tanh(kDrive);
  const std::size_t fade = static_cast<std::size_t>(0.6 * kSampleRate);
  for (std::size_t i = 0; i < frames; ++i) {
    // Comparing i + fade avoids an unsigned underflow. The gain falls in a straight line to 1 /
    // 26460 on the last frame.
    const float g = i + fade > frames ? static_cast<float>(frames - i) / fade : 1.0f;
    master.left[i] = std::tanh(master.left[i] * in) * out * g;
    master.right[i] = std::tanh(master.right[i] * in) * out * g;
  }
  return master;
}

}  // namespace soundtrack
