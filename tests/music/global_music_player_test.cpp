#include <gtest/gtest.h>

#include <cstdio>

#include "music_player.h"

namespace {

// Static initialisation has built the player before main: window, class and kit player exist.
TEST(GlobalMusicPlayer, IsBuiltBeforeMain) {
  char expected[16];
  std::snprintf(expected, sizeof expected, "XaWrW%08x", static_cast<unsigned>(GetCurrentThreadId()));
  ASSERT_NE(g_musicPlayer.className, nullptr);
  EXPECT_STREQ(g_musicPlayer.className, expected);
  EXPECT_TRUE(IsWindow(g_musicPlayer.notifyWindow));
  EXPECT_EQ(GetWindowLongPtrA(g_musicPlayer.notifyWindow, GWL_USERDATA),
            reinterpret_cast<LONG_PTR>(&g_musicPlayer));
  EXPECT_NE(g_musicPlayer.player, nullptr);
  EXPECT_EQ(g_musicPlayer.position, 0);
  EXPECT_EQ(g_musicPlayer.instance, nullptr);
}

// The exit processing destroys it, with its threads: a process that plays and then exits ends.
TEST(GlobalMusicPlayer, ExitProcessingEndsThePlayer) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        XaudioPostCommand(g_musicPlayer.player, XAUDIO_COMMAND_INPUT_OPEN, LR_TRACK);
        XaudioPostCommand(g_musicPlayer.player, XAUDIO_COMMAND_PLAY);
        Sleep(300);
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
