// Measures how the show's scene switches line up with the music a listener hears.
//
//   beatcheck watch WINDOW CAPTURE LOG
//     Samples the window's picture (a coarse colour grid, every 5 ms or as often as it can) and
//     the size of SDL's disk audio capture file (every millisecond) until SIGINT or SIGTERM,
//     then writes both timelines to LOG.
//   beatcheck report LOG CAPTURE TRACK
//     Lines the capture up with a decode of TRACK, finds where each section of the score begins
//     in what was heard, finds each visible scene switch in the picture, and prints the table.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <mpg123.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "score.h"

namespace {

constexpr int kGridW = 16, kGridH = 12;
constexpr int kCells = kGridW * kGridH * 3;
constexpr int kRate = 44100;
constexpr int kFrameBytes = 4;  // 16-bit stereo
// Samples of delay that encoding and decoding add in front of the score (LAME's 576 plus the
// decoder's 529); the track carries no gapless tag, so the decode keeps them.
constexpr int kCodecDelay = 1105;

// The scene schedule's marks in 1/400ths of the track (shell/schedule.cpp); the three
// morph-sphere states draw the same scene, so the marks between them show no switch.
struct Mark {
  int position;
  const char* scene;
  bool visible;
};
constexpr Mark kMarks[] = {
    {19, "tunnel", true},          {35, "logo", true},           {50, "column hall", true},
    {101, "glass box", true},      {168, "torus rings", true},   {185, "morph screens", true},
    {234, "round box", true},      {266, "bend torus", true},    {297, "morph sphere", true},
    {303, "(morph sphere 2)", false}, {311, "(morph sphere 3)", false},
    {330, "double torus", true},   {363, "bend box", true},      {395, "star finale", true},
};

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }

struct PictureSample {
  double t;
  std::vector<std::uint8_t> grid;  // kCells
};
struct SizeSample {
  double t;
  long long size;
};

int Watch(Window window, const char* capture, const char* logPath) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "beatcheck: no display\n");
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  std::vector<SizeSample> sizes;
  std::thread sizer([&] {
    long long last = -1;
    while (!g_stop) {
      struct stat st{};
      const long long size = stat(capture, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
      if (size != last) {
        sizes.push_back({Now(), size});
        last = size;
      }
      timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
    }
  });

  std::vector<PictureSample> pictures;
  pictures.reserve(60000);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  const int w = attributes.width, h = attributes.height;
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  // Every tenth row of pixels: a small read per sample, so the watcher and the X server take
  // little from the program they watch.
  while (!g_stop) {
    const double t0 = Now();
    PictureSample s{t0, std::vector<std::uint8_t>(kCells)};
    std::vector<std::uint32_t> sums(kCells, 0), counts(kGridW * kGridH, 0);
    bool whole = true;
    for (int y = 5; y < h && whole; y += 10) {
      XImage* row = XGetImage(display, window, 0, y, w, 1, AllPlanes, ZPixmap);
      if (!row) {
        whole = false;
        break;
      }
      const int gy = y * kGridH / h;
      for (int x = 0; x < w; x += 2) {
        const int cell = gy * kGridW + x * kGridW / w;
        const unsigned long p = XGetPixel(row, x, 0);
        sums[cell * 3] += (p >> 16) & 0xff;
        sums[cell * 3 + 1] += (p >> 8) & 0xff;
        sums[cell * 3 + 2] += p & 0xff;
        ++counts[cell];
      }
      XDestroyImage(row);
    }
    for (int i = 0; i < kCells; ++i)
      s.grid[i] = static_cast<std::uint8_t>(counts[i / 3] ? sums[i] / counts[i / 3] : 0);
    if (whole) pictures.push_back(std::move(s));
    const double next = t0 + 0.005;
    const double wait = next - Now();
    if (wait > 0) {
      timespec pause{0, static_cast<long>(wait * 1e9)};
      nanosleep(&pause, nullptr);
    }
  }
  sizer.join();
  XCloseDisplay(display);

  std::FILE* log = std::fopen(logPath, "w");
  if (!log) return 1;
  for (const SizeSample& s : sizes) std::fprintf(log, "A %.6f %lld\n", s.t, s.size);
  for (const PictureSample& s : pictures) {
    std::fprintf(log, "P %.6f", s.t);
    for (std::uint8_t v : s.grid) std::fprintf(log, " %u", v);
    std::fputc('\n', log);
  }
  std::fclose(log);
  return 0;
}

// The decode, with the byte offset of the input at the end of each MPEG frame.
struct Decode {
  std::vector<std::int16_t> samples;  // interleaved stereo
  std::vector<long long> frameEnd;    // input bytes read when frame k had been decoded
  std::vector<long long> frameStart;  // first sample frame of MPEG frame k
  long long fileBytes = 0;
};

struct Reader {
  std::FILE* file;
  long long read = 0;
};

mpg123_ssize_t ReadInput(void* handle, void* buffer, size_t bytes) {
  auto* r = static_cast<Reader*>(handle);
  const size_t got = std::fread(buffer, 1, bytes, r->file);
  r->read += static_cast<long long>(got);
  return static_cast<mpg123_ssize_t>(got);
}
off_t NoSeek(void*, off_t, int) { return -1; }

bool DecodeTrack(const char* path, Decode& out) {
  Reader reader{std::fopen(path, "rb")};
  if (!reader.file) return false;
  std::fseek(reader.file, 0, SEEK_END);
  out.fileBytes = std::ftell(reader.file);
  std::fseek(reader.file, 0, SEEK_SET);
  int error = 0;
  mpg123_handle* m = mpg123_new(nullptr, &error);
  mpg123_param(m, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_format_none(m);
  mpg123_format(m, kRate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
  mpg123_replace_reader_handle(m, ReadInput, NoSeek, nullptr);
  if (mpg123_open_handle(m, &reader) != MPG123_OK) return false;
  for (;;) {
    off_t number = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    const int rc = mpg123_decode_frame(m, &number, &audio, &bytes);
    if (rc == MPG123_NEW_FORMAT) continue;
    if (rc != MPG123_OK) break;
    out.frameStart.push_back(static_cast<long long>(out.samples.size() / 2));
    out.frameEnd.push_back(reader.read);
    const auto* pcm = reinterpret_cast<const std::int16_t*>(audio);
    out.samples.insert(out.samples.end(), pcm, pcm + bytes / 2);
  }
  mpg123_delete(m);
  std::fclose(reader.file);
  return !out.samples.empty();
}

std::vector<std::int16_t> ReadCapture(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

long long FirstSound(const std::vector<std::int16_t>& s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] != 0) return static_cast<long long>(i / 2);
  return -1;
}

int Report(const char* logPath, const char* capturePath, const char* trackPath) {
  std::vector<SizeSample> sizes;
  std::vector<PictureSample> pictures;
  {
    std::ifstream log(logPath);
    std::string kind;
    while (log >> kind) {
      if (kind == "A") {
        SizeSample s{};
        log >> s.t >> s.size;
        sizes.push_back(s);
      } else {
        PictureSample s{0, std::vector<std::uint8_t>(kCells)};
        log >> s.t;
        for (auto& v : s.grid) {
          unsigned x;
          log >> x;
          v = static_cast<std::uint8_t>(x);
        }
        pictures.push_back(std::move(s));
      }
    }
  }
  Decode decode;
  if (!DecodeTrack(trackPath, decode)) {
    std::fprintf(stderr, "beatcheck: cannot decode %s\n", trackPath);
    return 1;
  }
  const std::vector<std::int16_t> capture = ReadCapture(capturePath);
  const long long decodeFrames = static_cast<long long>(decode.samples.size() / 2);
  const long long captureFrames = static_cast<long long>(capture.size() / 2);
  if (pictures.size() < 2 || sizes.empty() || captureFrames == 0) {
    std::fprintf(stderr, "beatcheck: nothing recorded\n");
    return 1;
  }
  const double span = pictures.back().t - pictures.front().t;
  std::printf("picture samples: %zu over %.1f s (every %.1f ms on average)\n", pictures.size(), span,
              1000 * span / static_cast<double>(pictures.size() - 1));

  // Line the capture up with the decode by their first sound, then compare them whole: any
  // silence the output inserted (a dry queue) or anything lost shows as a difference.
  const long long offset = FirstSound(capture) - FirstSound(decode.samples);
  long long differing = 0, firstDifference = -1;
  const long long compared = std::min(decodeFrames, captureFrames - offset);
  for (long long i = 0; i < compared; ++i) {
    const std::size_t d = static_cast<std::size_t>(2 * i), c = static_cast<std::size_t>(2 * (i + offset));
    if (decode.samples[d] != capture[c] || decode.samples[d + 1] != capture[c + 1]) {
      if (firstDifference < 0) firstDifference = i;
      ++differing;
    }
  }
  std::printf("capture: %.3f s; the track starts %.3f s into it; %lld of %lld track frames "
              "captured; %s\n",
              static_cast<double>(captureFrames) / kRate, static_cast<double>(offset) / kRate,
              compared, decodeFrames,
              differing == 0 && compared == decodeFrames
                  ? "identical to the decode (no gap)"
                  : "DIFFERS from the decode");
  if (differing)
    std::printf("  %lld frames differ, the first at %.3f s of the track\n", differing,
                static_cast<double>(firstDifference) / kRate);

  // When a captured frame was heard. The disk driver writes each device buffer as it plays it and
  // never runs ahead of real time, so a file size seen at time t puts the frame `need` bytes back
  // at t less the playing time of what follows it, at the latest. The earliest such bound over
  // the next two seconds of the log discounts moments when this watcher itself was held up.
  auto heard = [&](long long captureFrame) {
    const long long need = (captureFrame + 1) * kFrameBytes;
    double best = -1, first = -1;
    for (const SizeSample& s : sizes) {
      if (s.size < need) continue;
      if (first < 0) first = s.t;
      if (s.t > first + 2) break;
      const double bound = s.t - static_cast<double>(s.size - need) / (kFrameBytes * kRate);
      if (best < 0 || bound < best) best = bound;
    }
    return best;
  };
  auto dist = [&](std::size_t i) {
    int sum = 0;
    for (int k = 0; k < kCells; ++k) sum += std::abs(pictures[i].grid[k] - pictures[i - 1].grid[k]);
    return static_cast<double>(sum) / kCells;
  };
  // The switch near `t`: the biggest picture change within `window` seconds of it.
  // The switch near `t`: the biggest picture change within `window` seconds of it. It happened
  // between the sample before (`since`) and the first sample that shows it (`t`).
  struct Switch {
    double t, since, size, runnerUp;
  };
  auto findSwitch = [&](double t, double window) {
    Switch best{-1, -1, 0, 0};
    for (std::size_t i = 1; i < pictures.size(); ++i) {
      if (std::fabs(pictures[i].t - t) > window) continue;
      const double d = dist(i);
      if (d > best.size) {
        best.runnerUp = best.size;
        best = Switch{pictures[i].t, pictures[i - 1].t, d, best.runnerUp};
      } else if (d > best.runnerUp) {
        best.runnerUp = d;
      }
    }
    return best;
  };

  const auto sections = soundtrack::Sections();
  std::printf("\n%-17s %4s %9s %9s %9s %10s %7s  %s\n", "switch to", "mark", "music s", "heard s",
              "picture s", "pic-mus ms", "+-ms", "change size (next biggest)");
  const double trackStart = heard(offset);
  {
    const Switch s = findSwitch(trackStart, 1.0);
    std::printf("%-17s %4s %9.3f %9.3f %9.3f %10.0f %7.0f  %.1f (%.1f)\n", "show start", "-", 0.0,
                0.0, s.t - trackStart, 1000 * (s.t - trackStart), 1000 * (s.t - s.since), s.size,
                s.runnerUp);
  }
  std::vector<double> leads;
  for (const Mark& mark : kMarks) {
    // The section of the score that begins nearest the mark's share of the track.
    const long long threshold = (static_cast<long long>(mark.position) * decode.fileBytes + 399) / 400;
    std::size_t frame = 0;
    while (frame + 1 < decode.frameEnd.size() && decode.frameEnd[frame] < threshold) ++frame;
    const double nominal = static_cast<double>(decode.frameStart[frame]) / kRate;
    std::size_t section = 1;
    for (std::size_t i = 1; i < sections.size(); ++i)
      if (std::fabs(soundtrack::SectionStartSeconds(i) - nominal) <
          std::fabs(soundtrack::SectionStartSeconds(section) - nominal))
        section = i;
    const long long musicFrame =
        std::llround(soundtrack::SectionStartSeconds(section) * kRate) + kCodecDelay;
    const double heardAt = heard(offset + musicFrame);
    const double music = static_cast<double>(musicFrame) / kRate;
    if (!mark.visible) {
      std::printf("%-17s %4d %9.3f %9.3f %9s %10s %7s  (%s: no visible switch)\n", mark.scene,
                  mark.position, music, heardAt - trackStart, "-", "-", "-", sections[section].name);
      continue;
    }
    const Switch s = findSwitch(heardAt, 0.8);
    const double lead = s.t - heardAt;
    leads.push_back(lead);
    std::printf("%-17s %4d %9.3f %9.3f %9.3f %10.0f %7.0f  %.1f (%.1f)\n", mark.scene,
                mark.position, music, heardAt - trackStart, s.t - trackStart, 1000 * lead,
                1000 * (s.t - s.since), s.size, s.runnerUp);
  }
  if (!leads.empty()) {
    double sum = 0, worst = 0;
    for (double l : leads) {
      sum += l;
      if (std::fabs(l) > std::fabs(worst)) worst = l;
    }
    std::printf("\n(+-ms: the switch came at most that much before the picture sample that shows it)\n");
    std::printf("picture minus music over %zu visible switches: mean %.0f ms, from %.0f to %.0f "
                "ms, worst %.0f ms\n",
                leads.size(), 1000 * sum / static_cast<double>(leads.size()),
                1000 * *std::min_element(leads.begin(), leads.end()),
                1000 * *std::max_element(leads.begin(), leads.end()), 1000 * worst);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "watch") == 0)
    return Watch(static_cast<Window>(std::strtoul(argv[2], nullptr, 0)), argv[3], argv[4]);
  if (argc == 5 && std::strcmp(argv[1], "report") == 0) return Report(argv[2], argv[3], argv[4]);
  std::fprintf(stderr,
               "usage: beatcheck watch WINDOW CAPTURE LOG\n"
               "       beatcheck report LOG CAPTURE TRACK\n");
  return 2;
}
