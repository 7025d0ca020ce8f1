/*
 * Runs the player from posted command to posted notification: a test writes an MP3 file, queues
 * commands, and the player's threads open, decode and play it while sending positions to a hidden
 * sink window. RecordingProc collects those messages in g_received, but only while the test thread
 * pumps, so waiting goes through PumpUntil. Posting a command does not wait for it to run, so
 * tests first wait for a position, an executed command or the end of the threads. Playback is
 * tried with SDL's dummy driver and with a driver that does not exist, where a silent sink takes
 * over.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#if LR_HAVE_ENCODER
#include "files.h"
#include "threads.h"
#include "mp3_writer.h"
#endif
#include "win_api.h"
#include "win_testing.h"
#include "xaudio_api.h"
#include "xaudio_testing.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A notification travels as the base plus its code; decoding takes the base off again and gives 85
// for this one.
constexpr UINT kPositionMessage = XAUDIO_NOTIFY_MESSAGE_BASE + XAUDIO_NOTIFY_INPUT_POSITION;

struct Received {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// Filled by RecordingProc during dispatch and emptied by SetUp, so each test sees only its own
// messages.
std::vector<Received> g_received;

// Messages from the base upward are recorded and go no further. The rest, such as those sent while
// the window is created, need default processing.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= XAUDIO_NOTIFY_MESSAGE_BASE) {
    g_received.push_back({message, wParam, lParam});
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The stream closes on return, so the complete file is on disk before a command names it.
void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The track's tag and its first `frames` MPEG frames (128 kbit/s, 44.1 kHz: 417 or 418 bytes).
std::vector<std::uint8_t> TrackStart(std::size_t frames) {
  const std::vector<std::uint8_t> track = ReadFileBytes(LR_TRACK);
  std::size_t at = 256;
  for (std::size_t i = 0; i < frames && at + 4 <= track.size(); ++i) {
    // Bit 1 of a frame header's third byte is the padding bit. 144 * 128000 / 44100 is 417.96, so
    // most frames carry one extra byte to keep the bit rate.
    const bool padded = (track[at + 2] >> 1) & 1;
    at += 417 + (padded ? 1 : 0);
  }
  // The last step can pass the end of a short track, so the end is clamped to its size.
  return {track.begin(), track.begin() + static_cast<std::ptrdiff_t>(std::min(at, track.size()))};
}

// Each entry in /proc/self/fd is a link to what the descriptor has open. The comparison is by
// exact path, so the path must be absolute and contain no links itself. The error code form keeps
// a descriptor that closes during the walk from throwing.
bool FileIsOpen(const fs::path& path) {
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(fd.path(), ec);
    if (!ec && target == path) return true;
  }
  return false;
}

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folders.
    dir_ = fs::temp_directory_path() / ("xaudio_test_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "XaudioTestSink";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "XaudioTestSink", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                              nullptr);
    ASSERT_NE(window_, nullptr);
    // Messages left over from creating the window or from an earlier test must not count for this
    // one.
    WinClearMessageQueue();
    g_received.clear();
  }
  void TearDown() override {
    // The order matters: the player goes first because it posts to the window, the window goes
    // before its class because a class still in use cannot be unregistered, and the folder goes
    // last, when its files are no longer played.
    if (player_) XaudioDestroyPlayer(player_);
    DestroyWindow(window_);
    UnregisterClassA("XaudioTestSink", nullptr);
    fs::remove_all(dir_);
  }

  void Create(const char* driver) {
    // The driver is chosen through the environment, so it has to be set before the player is
    // created.
    setenv("SDL_AUDIODRIVER", driver, 1);
    const XaudioNotificationTarget target{window_, nullptr};
    ASSERT_EQ(XaudioCreatePlayer(&player_, &target), XAUDIO_SUCCESS);
    ASSERT_NE(player_, nullptr);
  }

  // Dispatches messages until `done` holds or `seconds` pass; returns whether it held.
  bool PumpUntil(const std::function<bool()>& done, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    MSG msg;
    while (Clock::now() < end) {
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      // The condition is tested after the queue is drained, so it sees everything recorded so far.
      // A condition that is always false turns the call into pumping for a fixed time.
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last look, for a condition that came true during the final sleep.
    return done();
  }

  // A position message carries the position in wParam and the range, 400, in lParam.
  std::vector<std::uint32_t> Positions() const {
    std::vector<std::uint32_t> out;
    for (const Received& r : g_received)
      if (r.message == kPositionMessage) out.push_back(static_cast<std::uint32_t>(r.wParam));
    return out;
  }
  static bool Reached400() {
    return std::any_of(g_received.begin(), g_received.end(), [](const Received& r) {
      return r.message == kPositionMessage && r.wParam == 400;
    });
  }
  // The count runs from the player's creation, so n includes the commands a test has already
  // waited for.
  bool Executed(std::size_t n) { return XaudioTestingExecutedCommands(player_).size() >= n; }

  fs::path dir_;
  HWND window_ = nullptr;
  XaudioPlayer* player_ = nullptr;
};

TEST(KitVersion, SelectorTwoAnswersThreePointEight) {
  const std::uint32_t v = XaudioGetVersion(2);
  // The major version is in bits 16 to 23 and the minor in bits 8 to 15, so 3.8 reads as 0x0308
  // above the lowest byte. An unknown selector gives 0.
  EXPECT_EQ((v >> 16) & 0xff, 3u);
  EXPECT_EQ((v >> 8) & 0xff, 8u);
  EXPECT_EQ(XaudioGetVersion(7), 0u);
}

TEST(KitDecode, OnlyTheKitsNotificationsDecode) {
  XaudioPlayer* player = nullptr;
  ASSERT_EQ(XaudioCreatePlayer(&player, nullptr), XAUDIO_SUCCESS);
  XaudioNotification record{};
  EXPECT_EQ(XaudioDecodeNotification(player, &record, kPositionMessage, 123, 400), XAUDIO_SUCCESS);
  EXPECT_EQ(record.code, 85);
  EXPECT_EQ(record.payload.dwords.first, 123u);
  EXPECT_EQ(record.payload.dwords.second, 400u);
  // These lie on both sides of the kit's range: an ordinary window message, the number just below
  // the base, and two numbers beyond the last code.
  for (UINT message : {WM_CLOSE, XAUDIO_NOTIFY_MESSAGE_BASE - 1 + 0u, XAUDIO_NOTIFY_MESSAGE_BASE + 97u,
                       XAUDIO_NOTIFY_MESSAGE_BASE + 1000u})
    EXPECT_NE(XaudioDecodeNotification(player, &record, message, 1, 2), XAUDIO_SUCCESS) << message;
  EXPECT_NE(XaudioDecodeNotification(nullptr, &record, kPositionMessage, 1, 400), XAUDIO_SUCCESS);
  EXPECT_EQ(XaudioDestroyPlayer(player), XAUDIO_SUCCESS);
}

TEST(KitCreate, RejectsBadProperties) {
  // Starting from a non-null value proves that a failed creation writes null to the caller's
  // pointer.
  XaudioPlayer* player = reinterpret_cast<XaudioPlayer*>(1);
  // A property list ends with a pair of nulls. This one has a known name with a value out of
  // range; the next has an unknown name, and the last shows that 80 is accepted.
  const XaudioProperty bad[] = {{"output.queue_ms", "5000"}, {nullptr, nullptr}};
  EXPECT_NE(XaudioCreatePlayerWithProperties(&player, nullptr, bad), XAUDIO_SUCCESS);
  EXPECT_EQ(player, nullptr);
  const XaudioProperty unknown[] = {{"no.such", "1"}, {nullptr, nullptr}};
  EXPECT_NE(XaudioCreatePlayerWithProperties(&player, nullptr, unknown), XAUDIO_SUCCESS);
  const XaudioProperty good[] = {{"output.queue_ms", "80"}, {nullptr, nullptr}};
  EXPECT_EQ(XaudioCreatePlayerWithProperties(&player, nullptr, good), XAUDIO_SUCCESS);
  EXPECT_EQ(XaudioDestroyPlayer(player), XAUDIO_SUCCESS);
}

// The value for SDL_AUDIODRIVER and the kind of sink the player must then report.
struct Output {
  const char* driver;
  const char* sink;
};

class KitPlayback : public KitTest, public ::testing::WithParamInterface<Output> {};

// About two seconds of the track: the position climbs to 400 exactly once, paced by the output.
TEST_P(KitPlayback, PositionClimbsToFourHundredOnceAtTheEnd) {
  const fs::path file = dir_ / "excerpt.mp3";
  WriteFile(file, TrackStart(80));
  Create(GetParam().driver);
  const auto start = Clock::now();
  XaudioPostCommand(player_, XAUDIO_COMMAND_INPUT_OPEN, file.c_str());
  XaudioPostCommand(player_, XAUDIO_COMMAND_PLAY);
  ASSERT_TRUE(PumpUntil(Reached400, 15));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_STREQ(XaudioTestingSinkKind(player_), GetParam().sink);

  // Nothing more arrives after the end.
  PumpUntil([] { return false; }, 0.5);
  const std::vector<std::uint32_t> positions = Positions();
  ASSERT_GE(positions.size(), 10u);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  // Sorted order alone would allow repeats. With no equal neighbours the positions rise strictly,
  // so the closing 400 can occur only once.
  EXPECT_EQ(std::adjacent_find(positions.begin(), positions.end()), positions.end());
  EXPECT_EQ(positions.back(), 400u);
  for (const Received& r : g_received) EXPECT_EQ(r.lParam, 400);
  // 80 frames are 2.09 s of sound; the read runs only a short queue ahead of the output.
  EXPECT_GT(seconds, 1.8);

  // Stop rewinds: the position goes back to 0.
  XaudioPostCommand(player_, XAUDIO_COMMAND_STOP);
  // Calling back() is valid here because the log already holds at least ten positions and is never
  // emptied during the test.
  ASSERT_TRUE(PumpUntil([&] { return Positions().back() == 0; }, 5));
}

// Tests are named after the sink because gtest names may not contain the hyphens of the driver
// name.
INSTANTIATE_TEST_SUITE_P(Outputs, KitPlayback,
                         ::testing::Values(Output{"dummy", "sdl"}, Output{"no-such-driver", "silent"}),
                         [](const auto& info) { return std::string(info.param.sink); });

#if LR_HAVE_ENCODER
// A generated tone as MPEG-1 Layer III frames at 128 kbit/s and 44.1 kHz, without a tag, so
// every byte of the file stands for sound.
std::vector<std::uint8_t> GeneratedMp3(double seconds) {
  soundtrack::Bus tone(static_cast<std::size_t>(seconds * 44100));
  for (std::size_t i = 0; i < tone.Frames(); ++i) {
    // A 440 Hz sine at 0.3 of full scale; the right channel gets the same wave inverted.
    const float v = 0.3f * static_cast<float>(std::sin(2 * 3.14159265358979 * 440.0 * static_cast<double>(i) / 44100));
    tone.left[i] = v;
    tone.right[i] = -v;
  }
  std::vector<std::uint8_t> mp3 = soundtrack::EncodeMp3(tone);
  // The encoder's output begins with a tag of kTagBytes bytes. With it left in, a share of the
  // file would no longer equal the same share of the sound.
  mp3.erase(mp3.begin(), mp3.begin() + soundtrack::kTagBytes);
  return mp3;
}

std::size_t CountFrames(const std::vector<std::uint8_t>& mp3) {
  std::size_t frames = 0;
  // Steps from header to header, using the same frame length as TrackStart. A wrong first byte
  // ends the walk, since every later offset would be wrong as well.
  for (std::size_t at = 0; at + 4 <= mp3.size(); ++frames) {
    EXPECT_EQ(mp3[at], 0xff) << "no frame header at " << at;
    if (mp3[at] != 0xff) break;
    at += 417 + ((mp3[at + 2] >> 1) & 1);
  }
  return frames;
}

class KitLead : public KitTest, public ::testing::WithParamInterface<Output> {};

// At every posted position, the share of the file it stands for is at most a short queue ahead
// of the sound the output has taken, and the output never finds the queue empty before the end.
TEST_P(KitLead, PositionStaysWithinAShortQueueOfTheOutput) {
  const fs::path file = dir_ / "tone.mp3";
  const std::vector<std::uint8_t> mp3 = GeneratedMp3(4.0);
  WriteFile(file, mp3);
  // An MPEG-1 Layer III frame decodes to 1152 samples per channel, so this is the file's length in
  // sample frames.
  const double totalFrames = static_cast<double>(CountFrames(mp3) * 1152);
  Create(GetParam().driver);
  XaudioPostCommand(player_, XAUDIO_COMMAND_INPUT_OPEN, file.c_str());
  XaudioPostCommand(player_, XAUDIO_COMMAND_PLAY);
  ASSERT_TRUE(PumpUntil(Reached400, 20));
  EXPECT_STREQ(XaudioTestingSinkKind(player_), GetParam().sink);

  const std::vector<XaudioTestingPosition> log = XaudioTestingPositionLog(player_);
  ASSERT_GE(log.size(), 100u);
  EXPECT_EQ(log.back().position, 400u);
  double most = -1e9, least = 1e9, sum = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (i > 0) {
      ASSERT_GT(log[i].position, log[i - 1].position);
    }
    // Position / 400 is the share of the file read. With 153 MPEG frames, or 176256 sample frames,
    // position 100 stands for 44064; if the output has taken 42912, the lead is 1152, about 26 ms.
    const double lead = log[i].position * totalFrames / 400 - static_cast<double>(log[i].playedFrames);
    most = std::max(most, lead);
    least = std::min(least, lead);
    sum += lead;
    // 60 ms is 2646 sample frames, a little over two MPEG frames.
    EXPECT_LT(lead, 0.060 * 44100) << "at position " << log[i].position;
    // Nor is a position posted late: it is never a frame behind what the output has taken.
    EXPECT_GT(lead, -1152.0) << "at position " << log[i].position;
  }
  std::printf("lead of the position over the output (%s): mean %.1f ms, from %.1f to %.1f ms\n",
              GetParam().sink, 1000 * sum / static_cast<double>(log.size()) / 44100,
              1000 * least / 44100, 1000 * most / 44100);
  // The output plays the whole file without running dry.
  PumpUntil([] { return false; }, 0.3);
  // By now the output has had time to drain the short queue, so every frame of the file must have
  // been decoded and no block may have gone short.
  EXPECT_EQ(static_cast<double>(XaudioTestingDecodedFrames(player_)), totalFrames);
  EXPECT_EQ(XaudioTestingDryBlocks(player_), 0u);
}

INSTANTIATE_TEST_SUITE_P(Outputs, KitLead,
                         ::testing::Values(Output{"dummy", "sdl"}, Output{"no-such-driver", "silent"}),
                         [](const auto& info) { return std::string(info.param.sink); });
#endif

TEST_F(KitTest, CommandsRunInOrderAndExitEndsBothThreads) {
  const fs::path file = dir_ / "excerpt.mp3";
  WriteFile(file, TrackStart(40));
  Create("dummy");
  // Both threads start with the player, before any command is posted.
  EXPECT_EQ(XaudioTestingThreadsRunning(player_), 2);
  for (int command : {XAUDIO_COMMAND_INPUT_OPEN, XAUDIO_COMMAND_PLAY, XAUDIO_COMMAND_STOP,
                      XAUDIO_COMMAND_INPUT_SET_NAME, XAUDIO_COMMAND_PLAY, XAUDIO_COMMAND_EXIT}) {
    // Only the open command carries a name. The later set-name gets null and so takes the input
    // away, which leaves the second play with nothing to do.
    const char* text = command == XAUDIO_COMMAND_INPUT_OPEN ? file.c_str() : nullptr;
    EXPECT_EQ(XaudioPostCommand(player_, command, text), XAUDIO_SUCCESS);
  }
  ASSERT_TRUE(PumpUntil([&] { return XaudioTestingThreadsRunning(player_) == 0; }, 5));
  // The log shows the command codes in the order they ran: open 8, play 4, stop 6, set name 41,
  // play 4, exit 1. Commands without effect are logged too.
  EXPECT_EQ(XaudioTestingExecutedCommands(player_), (std::vector<int>{8, 4, 6, 41, 4, 1}));
  // After exit no thread is left to take a command, so posting reports an error instead of
  // queueing it.
  EXPECT_EQ(XaudioPostCommand(player_, XAUDIO_COMMAND_PLAY), XAUDIO_ERROR_NOT_RUNNING);
  EXPECT_FALSE(FileIsOpen(file));
}

TEST_F(KitTest, NullInputNameClosesTheFile) {
  const fs::path file = dir_ / "excerpt.mp3";
  WriteFile(file, TrackStart(40));
  Create("dummy");
  XaudioPostCommand(player_, XAUDIO_COMMAND_INPUT_OPEN, file.c_str());
  // The file is opened on the player's side, so the descriptor can be checked only after the
  // command has run.
  ASSERT_TRUE(PumpUntil([&] { return Executed(1); }, 5));
  EXPECT_TRUE(FileIsOpen(file));
  XaudioPostCommand(player_, XAUDIO_COMMAND_INPUT_SET_NAME, nullptr);
  XaudioPostCommand(player_, XAUDIO_COMMAND_PLAY);
  ASSERT_TRUE(PumpUntil([&] { return Executed(3); }, 5));
  EXPECT_FALSE(FileIsOpen(file));
  // With no input, play does nothing.
  PumpUntil([] { return false; }, 0.3);
  EXPECT_TRUE(Positions().empty());
}

TEST_F(KitTest, SetNameReopensUnderTheNewName) {
  const fs::path first = dir_ / "first.mp3", second = dir_ / "second.mp3";
  WriteFile(first, TrackStart(40));
  WriteFile(second, TrackStart(40));
  Create("dummy");
  XaudioPostCommand(player_, XAUDIO_COMMAND_INPUT_OPEN, first.c_str());
  XaudioPostCommand(player_, XAUDIO_COMMAND_INPUT_SET_NAME, second.c_str());
  ASSERT_TRUE(PumpUntil([&] { return Executed(2); }, 5));
  // The old file must be closed as well as the new one opened, or each change of name would leave
  // a descriptor behind.
  EXPECT_FALSE(FileIsOpen(first));
  EXPECT_TRUE(FileIsOpen(second));
}

TEST_F(KitTest, DestroyWhilePlayingEndsBothThreads) {
  const fs::path file = dir_ / "excerpt.mp3";
  // 200 frames last about 5.2 s, so the player is still in the middle of the file when it is
  // destroyed after the first position.
  WriteFile(file, TrackStart(200));
  const int before = CountThreads();
  Create("dummy");
  // At least two, since the audio device may add threads of its own.
  EXPECT_GE(CountThreads(), before + 2);
  XaudioPostCommand(player_, XAUDIO_COMMAND_INPUT_OPEN, file.c_str());
  XaudioPostCommand(player_, XAUDIO_COMMAND_PLAY);
  ASSERT_TRUE(PumpUntil([&] { return !Positions().empty(); }, 5));
  EXPECT_EQ(XaudioDestroyPlayer(player_), XAUDIO_SUCCESS);
  // Cleared so that TearDown does not destroy the player a second time.
  player_ = nullptr;
  // Our threads, and the audio device's, are gone.
  EXPECT_TRUE(PumpUntil([&] { return CountThreads() == before; }, 2)) << CountThreads() << " vs " << before;
  EXPECT_FALSE(FileIsOpen(file));
}

// Files that do not play: each must leave the player working and end cleanly.
struct BadInput {
  const char* name;
  std::function<std::vector<std::uint8_t>()> bytes;  // empty function: the file is missing
  // Both bounds are inclusive; equal bounds demand an exact final position.
  std::uint32_t lastAtLeast, lastAtMost;               // the last position posted (0: none)
};

class KitBadInput : public KitTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(KitBadInput, EndsCleanly) {
  const fs::path file = dir_ / "input.mp3";
  if (GetParam().bytes) WriteFile(file, GetParam().bytes());
  Create("dummy");
  XaudioPostCommand(player_, XAUDIO_COMMAND_INPUT_OPEN, file.c_str());
  XaudioPostCommand(player_, XAUDIO_COMMAND_PLAY);
  // Playing ends by itself: the commands after it find the player idle, and no position moves.
  PumpUntil(Reached400, 2);
  PumpUntil([] { return false; }, 0.5);
  const std::vector<std::uint32_t> positions = Positions();
  // No position at all counts as 0, which is what missing and empty files are expected to give.
  const std::uint32_t last = positions.empty() ? 0 : positions.back();
  EXPECT_GE(last, GetParam().lastAtLeast);
  EXPECT_LE(last, GetParam().lastAtMost);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  // The player must still obey after the bad file: the threads end only if it works through these
  // commands up to exit.
  XaudioPostCommand(player_, XAUDIO_COMMAND_STOP);
  XaudioPostCommand(player_, XAUDIO_COMMAND_INPUT_SET_NAME, nullptr);
  XaudioPostCommand(player_, XAUDIO_COMMAND_EXIT);
  EXPECT_TRUE(PumpUntil([&] { return XaudioTestingThreadsRunning(player_) == 0; }, 5));
  EXPECT_FALSE(FileIsOpen(file));
}

// A fixed seed gives the same bytes on every run. The top byte is used because the low bits of
// such a generator repeat after short periods.
std::vector<std::uint8_t> Noise(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  std::uint32_t x = 12345;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, KitBadInput,
    ::testing::Values(
        BadInput{"missing", nullptr, 0, 0},
        BadInput{"empty", [] { return std::vector<std::uint8_t>{}; }, 0, 0},
        // The decoder gives up on noise once its search for a frame header fails.
        BadInput{"noise", [] { return Noise(40000); }, 1, 400},
        BadInput{"truncated", [] {
                   auto b = TrackStart(30);
                   // 200 bytes is less than one frame, so 29 frames stay whole and the thirtieth
                   // is cut. The position must reach 400 all the same.
                   b.resize(b.size() - 200);  // cut inside the last frame
                   return b;
                 }, 400, 400},
        BadInput{"garbage_after_frames", [] {
                   auto b = TrackStart(30);
                   auto n = Noise(20000);
                   // The frames take up about 12800 of 32800 bytes, which puts their end near
                   // position 156. The bounds therefore ask that the real frames are played for
                   // the most part and that 400 is not reported once the decoder stops in the
                   // noise.
                   b.insert(b.end(), n.begin(), n.end());
                   return b;
                 }, 100, 399}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
