/*
 * Tests CMusicPlayer from its hidden window to the temporary file of its track. Position notices
 * arrive as window messages: NotifyWndProc has them decoded, Dispatch receives the record and
 * OnInputPosition stores the value in position. RecordingPlayer listens at the last two steps,
 * while tests either call the window procedure directly or post messages and pump the queue.
 * TempFileTest covers the extraction of the resource, with a folder of its own as TMPDIR and child
 * processes for the paths that end the program.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "music_player.h"
#include "sdl_bridge.h"
#include "threads.h"
#include "win_testing.h"
#include "xaudio_testing.h"

namespace {

namespace fs = std::filesystem;

// Window message of one notification: the kit's message base plus the notification's code.
constexpr UINT kPosition = XAUDIO_NOTIFY_MESSAGE_BASE + XAUDIO_NOTIFY_INPUT_POSITION;

// Records what reaches Dispatch, then lets the real player handle it.
class RecordingPlayer : public CMusicPlayer {
 public:
  RecordingPlayer() : CMusicPlayer(nullptr) {}
  void Dispatch(const XaudioNotification* record) override {
    dispatched.push_back({record->code, record->payload.dwords.first});
    CMusicPlayer::Dispatch(record);
  }
  void OnInputPosition(std::uint32_t position, std::uint32_t range) override {
    positionsSeen.push_back(position);
    CMusicPlayer::OnInputPosition(position, range);
  }
  std::vector<std::pair<int, std::uint32_t>> dispatched;
  std::vector<std::uint32_t> positionsSeen;
};

// Handles what is queued and returns as soon as the queue is empty, so a test that waits for later
// messages has to call it again. The null window takes messages for all windows of this thread.
void PumpAll() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

class MusicPlayerTest : public ::testing::Test {
 protected:
  // Messages left by an earlier test would otherwise reach the next PumpAll.
  void SetUp() override { WinClearMessageQueue(); }
};

TEST_F(MusicPlayerTest, HiddenWindowCarriesTheObjectAndTheThreadsClassName) {
  CMusicPlayer player(nullptr);
  // Five letters, eight hex digits and the terminator take 14 of the 16 bytes.
  char expected[16];
  std::snprintf(expected, sizeof expected, "XaWrW%08x", static_cast<unsigned>(GetCurrentThreadId()));
  ASSERT_NE(player.className, nullptr);
  EXPECT_STREQ(player.className, expected);
  EXPECT_EQ(std::string(player.className).size(), 13u);
  ASSERT_TRUE(IsWindow(player.notifyWindow));
  // The window holds a pointer to its object, which lets the static NotifyWndProc find it. The
  // object must therefore stay at its address while the window exists.
  EXPECT_EQ(GetWindowLongPtrA(player.notifyWindow, GWL_USERDATA), reinterpret_cast<LONG_PTR>(&player));
  EXPECT_EQ(WinGetSdlWindow(player.notifyWindow), nullptr);  // never a visible window
  EXPECT_NE(player.player, nullptr);
  EXPECT_EQ(player.position, 0);
  EXPECT_EQ(player.instance, nullptr);
}

TEST_F(MusicPlayerTest, DestructionRemovesTheWindowAndItsClass) {
  HWND window;
  std::string className;
  {
    CMusicPlayer player(nullptr);
    window = player.notifyWindow;
    // Copied into a string because className belongs to a player that is gone after the block.
    className = player.className;
  }
  EXPECT_FALSE(IsWindow(window));
  // The class is free again: it can be registered anew.
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = className.c_str();
  EXPECT_NE(RegisterClassA(&wc), 0);
  UnregisterClassA(className.c_str(), nullptr);
}

TEST_F(MusicPlayerTest, PositionNotificationStoresThePositionAndIgnoresTheRange) {
  RecordingPlayer player;
  // The positions go down as well as up, so the player has to store the latest and not the
  // highest. A range of 0 or one far above the position makes no difference.
  for (auto [position, range] : {std::pair{123, 400}, {7, 0}, {400, 12345}}) {
    EXPECT_EQ(CMusicPlayer::NotifyWndProc(player.notifyWindow, kPosition, position, range), 0);
    EXPECT_EQ(player.position, position);
  }
}

TEST_F(MusicPlayerTest, MessagesTheKitDoesNotDecodeGetDefaultProcessing) {
  RecordingPlayer player;
  // Codes the kit does not send, one without a handler, and the first number after the range.
  for (UINT message : {XAUDIO_NOTIFY_MESSAGE_BASE + 0u, XAUDIO_NOTIFY_MESSAGE_BASE + 97u,
                       XAUDIO_NOTIFY_MESSAGE_BASE + 160u, 0xFFFFFFFFu})
    CMusicPlayer::NotifyWndProc(player.notifyWindow, message, 55, 400);
  EXPECT_TRUE(player.dispatched.empty());
  EXPECT_EQ(player.position, 0);
  // A message below 0x9000 goes to the default processing: WM_CLOSE destroys the window.
  CMusicPlayer::NotifyWndProc(player.notifyWindow, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(player.notifyWindow));
}

TEST_F(MusicPlayerTest, WithoutAKitPlayerNothingDecodes) {
  RecordingPlayer player;
  XaudioDestroyPlayer(player.player);
  // Cleared so that neither the window procedure nor the destructor sees the destroyed player.
  player.player = nullptr;
  CMusicPlayer::NotifyWndProc(player.notifyWindow, kPosition, 50, 400);
  EXPECT_TRUE(player.dispatched.empty());
  EXPECT_EQ(player.position, 0);
}

TEST_F(MusicPlayerTest, NotificationsQueuedWhileNobodyPumpsAreHandledInOrder) {
  RecordingPlayer player;
  for (WPARAM p : {10, 20, 30, 31, 45}) PostMessageA(player.notifyWindow, kPosition, p, 400);
  PostMessageA(player.notifyWindow, XAUDIO_NOTIFY_MESSAGE_BASE + 97, 99, 0);
  // Posting just queues; nothing is stored before PumpAll delivers the messages.
  EXPECT_EQ(player.position, 0);
  PumpAll();
  EXPECT_EQ(player.positionsSeen, (std::vector<std::uint32_t>{10, 20, 30, 31, 45}));
  EXPECT_EQ(player.position, 45);
}

TEST_F(MusicPlayerTest, KitNotificationsReachThePositionThroughTheQueue) {
  // A few seconds of the real track through the kit: the position climbs as the loop pumps.
  const fs::path dir = fs::temp_directory_path() / ("music_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "track.mp3";
  {
    std::ifstream in(LR_TRACK, std::ios::binary);
    std::vector<char> bytes(64 * 1024);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(file, std::ios::binary).write(bytes.data(), in.gcount());
  }
  RecordingPlayer player;
  ASSERT_NE(player.player, nullptr);
  XaudioPostCommand(player.player, XAUDIO_COMMAND_INPUT_OPEN, file.c_str());
  XaudioPostCommand(player.player, XAUDIO_COMMAND_PLAY);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // Ends at position 400 or after 15 seconds, so a stalled player fails the check below instead of
  // hanging the run.
  while (player.position < 400 && std::chrono::steady_clock::now() < end) {
    PumpAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(player.position, 400);
  EXPECT_TRUE(std::is_sorted(player.positionsSeen.begin(), player.positionsSeen.end()));
  // Stops the player and takes the file name from it before the folder is removed. The commands
  // are posted, so the sleep leaves them time to take effect.
  XaudioPostCommand(player.player, XAUDIO_COMMAND_STOP);
  XaudioPostCommand(player.player, XAUDIO_COMMAND_INPUT_SET_NAME, nullptr);
  XaudioPostCommand(player.player, XAUDIO_COMMAND_EXIT);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  fs::remove_all(dir);
}

// Only the major and minor version count; anything but 3.8 stops the start-up before the kit's
// player exists.
TEST_F(MusicPlayerTest, KitVersionOtherThanThreeEightThrowsBeforeAnyPlayerExists) {
  struct Case {
    std::uint32_t version;
    bool accepted;
  };
  // The second byte from the top is the major version and the next one the minor. 0x00030801 and
  // 0x01030800 both read 03 and 08 there and pass; 0x00030700 reads 03 and 07 and throws.
  for (const Case c : {Case{0x00030700, false}, Case{0x00040800, false}, Case{0x00020800, false},
                       Case{0x00030801, true}, Case{0x01030800, true}}) {
    XaudioTestingSetApiVersion(c.version);
    // A rejected version must leave the number of threads as it was, a sign that no kit player was
    // started.
    const int threads = CountThreads();
    int code = 0;
    try {
      CMusicPlayer player(nullptr);
      EXPECT_NE(player.player, nullptr);
    } catch (const XaudioException& e) {
      code = e.code;
    }
    XaudioTestingSetApiVersion(0);
    EXPECT_EQ(code, c.accepted ? 0 : -106) << std::hex << c.version;
    if (!c.accepted) {
      EXPECT_EQ(CountThreads(), threads);
    }
  }
}

// The temporary file of the embedded track.
class TempFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Death tests rerun the test in a child process: it shares the parent's folder, which only
    // the parent removes.
    if (const char* shared = std::getenv("LR_MUSIC_TEST_DIR")) {
      dir_ = shared;
    } else {
      dir_ = fs::temp_directory_path() / ("music_tmp_" + std::to_string(getpid()));
      fs::create_directories(dir_);
      // Set before a death test starts its child, which inherits the variable and takes the branch
      // above.
      setenv("LR_MUSIC_TEST_DIR", dir_.c_str(), 1);
      owner_ = true;
    }
    const char* old = std::getenv("TMPDIR");
    hadTmpdir_ = old != nullptr;
    // A copy, because the pointer from getenv may not survive the setenv that follows.
    if (old) oldTmpdir_ = old;
    setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (hadTmpdir_)
      setenv("TMPDIR", oldTmpdir_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    if (owner_) {
      fs::remove_all(dir_);
      // Lets the next test make a folder of its own and own it.
      unsetenv("LR_MUSIC_TEST_DIR");
    }
  }
  fs::path dir_;
  bool owner_ = false;
  bool hadTmpdir_ = false;
  std::string oldTmpdir_;
};

// Gives an empty vector for a file that cannot be opened, just as for an empty one.
std::vector<char> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(TempFileTest, HoldsExactlyTheResourceInAnOwnerOnlyFileNamedSou) {
  CMusicPlayer player(nullptr);
  const fs::path path = player.ExtractResourceToTempFile("SOUND");
  EXPECT_EQ(path.parent_path(), dir_);
  EXPECT_EQ(path.filename().string().rfind("sou", 0), 0u) << path;
  EXPECT_LT(path.string().size(), MAX_PATH);
  struct stat st{};
  // lstat looks at the entry itself, so a symbolic link would fail the regular-file check even if
  // it led to a regular file.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, getuid());
  const std::vector<char> expected = ReadAll(LR_TRACK);
  EXPECT_EQ(ReadAll(path), expected);

  // The resource is found without regard to case; each call makes a new file.
  const fs::path second = player.ExtractResourceToTempFile("sound");
  EXPECT_NE(second, path);
  EXPECT_EQ(fs::file_size(second), expected.size());
}

TEST_F(TempFileTest, WithoutTmpdirTheFileGoesToTmp) {
  unsetenv("TMPDIR");
  CMusicPlayer player(nullptr);
  const fs::path path = player.ExtractResourceToTempFile("SOUND");
  EXPECT_EQ(path.parent_path(), fs::path("/tmp"));
  // Removed here since TearDown clears away just dir_.
  fs::remove(path);
}

TEST_F(TempFileTest, AMissingResourceExitsNonZeroWithAMessage) {
  CMusicPlayer player(nullptr);
  EXPECT_EXIT(player.ExtractResourceToTempFile("NO_SUCH_RESOURCE"),
              ::testing::ExitedWithCode(MUSIC_TEMP_FILE_EXIT_CODE), "temporary file.*NO_SUCH_RESOURCE");
}

TEST_F(TempFileTest, AnUnwritableFolderExitsNonZeroWithAMessage) {
  CMusicPlayer player(nullptr);
  const std::string missing = (dir_ / "missing" / "folder").string();
  EXPECT_EXIT(
      {
        setenv("TMPDIR", missing.c_str(), 1);
        player.ExtractResourceToTempFile("SOUND");
      },
      ::testing::ExitedWithCode(MUSIC_TEMP_FILE_EXIT_CODE), "temporary file.*missing/folder");
}

TEST_F(TempFileTest, NeverWritesThroughAPlantedLink) {
  // Every name the file could get is a link to a victim: the write must fail, not follow one.
  const fs::path victim = dir_ / "victim";
  const fs::path links = dir_ / "links";
  // The child process runs this body again in the same folder, where the links already exist and
  // symlink would fail, so the parent alone makes them.
  if (owner_) {
    std::ofstream(victim) << "keep";
    fs::create_directories(links);
    // 65535 names, from sou1.tmp to souFFFF.tmp.
    for (unsigned n = 1; n <= 0xFFFF; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "sou%X.tmp", n);
      ASSERT_EQ(symlink(victim.c_str(), (links / name).c_str()), 0);
    }
  }
  setenv("TMPDIR", links.c_str(), 1);
  CMusicPlayer player(nullptr);
  EXPECT_EXIT(player.ExtractResourceToTempFile("SOUND"),
              ::testing::ExitedWithCode(MUSIC_TEMP_FILE_EXIT_CODE), "temporary file");
  // A write through one of the links would have changed these four letters.
  EXPECT_EQ(ReadAll(victim), (std::vector<char>{'k', 'e', 'e', 'p'}));
}

}  // namespace
