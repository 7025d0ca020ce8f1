// The one music player of the program: checks the kit's version, owns a hidden notification
// window and the kit's player, keeps the playback position that drives the scene schedule, and
// writes the embedded track to a temporary file for the kit to play.
#pragma once

#include "audio_player_base.h"
#include "win_api.h"

// Exception of the player's start-up, carrying the kit's error code.
class XaudioException {
 public:
  explicit XaudioException(int code) : code(code) {}
  int code;
};

inline constexpr int XAUDIO_ERROR_VERSION_MISMATCH = -106;
inline constexpr int XAUDIO_ERROR_OUT_OF_MEMORY = -100;

class CMusicPlayer : public CAudioPlayerBase {
 public:
  explicit CMusicPlayer(HINSTANCE instance);
  ~CMusicPlayer() override;
  CMusicPlayer(const CMusicPlayer&) = delete;
  CMusicPlayer& operator=(const CMusicPlayer&) = delete;

  void CreateNotifyWindow();
  static LRESULT NotifyWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void OnInputPosition(std::uint32_t position, std::uint32_t range) override;

  // Writes resource `name` to a new file in the temporary folder and returns its path (valid
  // until the next call). Ends the process with a message and a non-zero code on failure.
  const char* ExtractResourceToTempFile(const char* name);

  int position = 0;  // 0 to 400: 1/400ths of the track read so far
  HWND notifyWindow = nullptr;
  HINSTANCE instance = nullptr;
  char* className = nullptr;  // "XaWrW%08x" with the creating thread's id
};

// Exit code of a failed temporary music file.
inline constexpr UINT MUSIC_TEMP_FILE_EXIT_CODE = 1;

// Built by static initialisation (InitGlobalMusicPlayer), destroyed by the exit processing.
extern CMusicPlayer& g_musicPlayer;
void InitGlobalMusicPlayer();
void DestroyGlobalMusicPlayer();
