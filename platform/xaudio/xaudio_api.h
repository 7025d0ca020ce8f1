// The MP3 playback kit: a player with its own threads that reads an MP3 file, decodes it with
// libmpg123 and plays it through SDL2 audio (or a silent sink paced by the clock when no audio
// device works), and reports back to a window with posted messages.
//
// Commands are posted and carried out later, in order, on the player's thread. Notifications
// arrive at the target window as message XAUDIO_NOTIFY_MESSAGE_BASE + code and are read back
// with XaudioDecodeNotification.
#pragma once

#include <cstdint>

#include "win_types.h"

// XaudioGetVersion selector for the API version: major in bits 16-23, minor in bits 8-15.
inline constexpr int XAUDIO_VERSION_SELECTOR_API = 2;
inline constexpr int XAUDIO_API_VERSION_MAJOR = 3;
inline constexpr int XAUDIO_API_VERSION_MINOR = 8;
std::uint32_t XaudioGetVersion(int selector);  // 0 for an unknown selector

// Results.
inline constexpr int XAUDIO_SUCCESS = 0;
inline constexpr int XAUDIO_FAILURE = -1;
inline constexpr int XAUDIO_ERROR_INVALID_PARAMETER = -2;
inline constexpr int XAUDIO_ERROR_NOT_RUNNING = -3;  // the player thread has exited
inline constexpr int XAUDIO_ERROR_NOT_A_NOTIFICATION = -4;

// Commands.
inline constexpr int XAUDIO_COMMAND_EXIT = 1;            // ends the player thread
inline constexpr int XAUDIO_COMMAND_PLAY = 4;
inline constexpr int XAUDIO_COMMAND_STOP = 6;            // stops and rewinds to the start
inline constexpr int XAUDIO_COMMAND_INPUT_OPEN = 8;      // argument: path of the file
inline constexpr int XAUDIO_COMMAND_INPUT_SET_NAME = 41; // argument: name; null is empty

// Notifications: message number = base + code.
inline constexpr UINT XAUDIO_NOTIFY_MESSAGE_BASE = 0x9000;
inline constexpr int XAUDIO_NOTIFY_INPUT_POSITION = 85;  // (position, range)
inline constexpr std::uint32_t XAUDIO_POSITION_RANGE = 400;

// A decoded notification. The payload's shape depends on the code: nothing, a byte, a 16-bit or
// a 32-bit value, two 32-bit values (input position: position and range) or a pointer.
struct XaudioNotification {
  int code;
  union {
    std::uint8_t byteValue;
    std::uint16_t wordValue;
    std::uint32_t dwordValue;
    struct {
      std::uint32_t first, second;
    } dwords;
    const void* pointer;
  } payload;
};

// Where notifications go: a window (null: nowhere) and its instance.
struct XaudioNotificationTarget {
  HWND window;
  HINSTANCE instance;
};

struct XaudioProperty {
  const char* name;  // null ends a property list
  const char* value;
};

struct XaudioPlayer;

// Creates a player and starts its threads; fills *player. XAUDIO_SUCCESS or a negative error.
int XaudioCreatePlayer(XaudioPlayer** player, const XaudioNotificationTarget* target);
// Properties (null-terminated list): "output.queue_ms", the most sound decoded ahead of the output,
// 20 to 1000 (default 50). The input is read only as the decoder needs it, a frame at a time, so
// the input position runs at most that far ahead of what the output has taken.
int XaudioCreatePlayerWithProperties(XaudioPlayer** player, const XaudioNotificationTarget* target,
                                     const XaudioProperty* properties);
// Ends the player's threads (without waiting for queued commands) and frees it.
int XaudioDestroyPlayer(XaudioPlayer* player);
// Queues a command and returns at once. The text argument is copied.
int XaudioPostCommand(XaudioPlayer* player, int command, const char* text = nullptr);
// XAUDIO_SUCCESS with *record filled when (message, wParam, lParam) is one of the player's
// notifications; XAUDIO_ERROR_NOT_A_NOTIFICATION otherwise.
int XaudioDecodeNotification(XaudioPlayer* player, XaudioNotification* record, UINT message,
                             WPARAM wParam, LPARAM lParam);
