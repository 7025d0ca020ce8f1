/*
 * Wraps the C++ Player in the kit's plain functions, so callers hold an opaque handle and get
 * result codes rather than exceptions from player creation. Creation checks the properties, takes
 * a reference on SDL's audio subsystem and then builds the Player; destruction undoes this in
 * reverse. Commands go from here into the Player's queue, and its window messages come back
 * through the decode function. The testing functions forward to the same Player, apart from the
 * version override, which is one atomic shared by the whole process.
 */
#include "xaudio_api.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "player.h"
#include "xaudio_testing.h"

struct XaudioPlayer {
  std::unique_ptr<xaudio::Player> player;
  bool sdlAudio = false;  // this player holds a reference on SDL's audio subsystem
};

namespace {

std::atomic<std::uint32_t> g_versionOverride{0};

// The whole value must be a decimal number: "50" is accepted, while "50ms" fails because parsing
// stops at the m. A number too large for long is clamped by strtol and then fails the range check.
// An unknown name is an error too.
bool ParseProperty(const XaudioProperty& p, xaudio::PlayerSettings& settings) {
  if (!p.value) return false;
  char* end = nullptr;
  const long v = std::strtol(p.value, &end, 10);
  if (end == p.value || *end != '\0') return false;
  if (std::strcmp(p.name, "output.queue_ms") == 0 && v >= 20 && v <= 1000) {
    settings.queueSeconds = static_cast<double>(v) / 1000;
    return true;
  }
  return false;
}

}  // namespace

std::uint32_t XaudioGetVersion(int selector) {
  if (selector != XAUDIO_VERSION_SELECTOR_API) return 0;
  if (const std::uint32_t v = g_versionOverride.load()) return v;
  // Version 3.8 becomes 0x00030800.
  return (static_cast<std::uint32_t>(XAUDIO_API_VERSION_MAJOR) << 16) |
         (static_cast<std::uint32_t>(XAUDIO_API_VERSION_MINOR) << 8);
}

int XaudioCreatePlayer(XaudioPlayer** player, const XaudioNotificationTarget* target) {
  return XaudioCreatePlayerWithProperties(player, target, nullptr);
}

int XaudioCreatePlayerWithProperties(XaudioPlayer** player, const XaudioNotificationTarget* target,
                                     const XaudioProperty* properties) {
  // The output pointer is cleared before anything else can fail, so a failed call leaves the
  // caller with null.
  if (!player) return XAUDIO_ERROR_INVALID_PARAMETER;
  *player = nullptr;
  xaudio::PlayerSettings settings;
  // A null list ends the loop at once. Properties are checked before anything is allocated, so a
  // bad one needs no cleanup; if a name is repeated, the last value wins.
  for (const XaudioProperty* p = properties; p && p->name; ++p)
    if (!ParseProperty(*p, settings)) return XAUDIO_ERROR_INVALID_PARAMETER;

  auto* created = new (std::nothrow) XaudioPlayer;
  if (!created) return XAUDIO_FAILURE;
  // Audio only: the player may be made before main, long before any video is set up. Without a
  // working audio driver the player plays to its silent sink. The kit leaves the process's
  // signals alone: Ctrl+C keeps ending the program.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // SDL counts references to a subsystem, so each player releases just the one it took. The flag
  // records whether there is one to release.
  created->sdlAudio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  try {
    created->player = std::make_unique<xaudio::Player>(
        target ? *target : XaudioNotificationTarget{nullptr, nullptr}, settings);
  } catch (...) {
    if (created->sdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    delete created;
    return XAUDIO_FAILURE;
  }
  *player = created;
  return XAUDIO_SUCCESS;
}

int XaudioDestroyPlayer(XaudioPlayer* player) {
  if (!player) return XAUDIO_ERROR_INVALID_PARAMETER;
  // The Player goes first: its threads and any open device must be finished before SDL's audio
  // subsystem may shut down.
  player->player.reset();
  if (player->sdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  delete player;
  return XAUDIO_SUCCESS;
}

int XaudioPostCommand(XaudioPlayer* player, int command, const char* text) {
  if (!player) return XAUDIO_ERROR_INVALID_PARAMETER;
  return player->player->Post(command, text) ? XAUDIO_SUCCESS : XAUDIO_ERROR_NOT_RUNNING;
}

int XaudioDecodeNotification(XaudioPlayer* player, XaudioNotification* record, UINT message,
                             WPARAM wParam, LPARAM lParam) {
  // Checking against the base first keeps the unsigned subtraction below from wrapping. Message
  // 0x9055, for example, gives code 85, the input position.
  if (!player || !record || message < XAUDIO_NOTIFY_MESSAGE_BASE)
    return XAUDIO_ERROR_NOT_A_NOTIFICATION;
  const int code = static_cast<int>(message - XAUDIO_NOTIFY_MESSAGE_BASE);
  // Only the notifications this kit sends are decoded.
  if (code != XAUDIO_NOTIFY_INPUT_POSITION) return XAUDIO_ERROR_NOT_A_NOTIFICATION;
  record->code = code;
  record->payload.dwords.first = static_cast<std::uint32_t>(wParam);
  record->payload.dwords.second = static_cast<std::uint32_t>(lParam);
  return XAUDIO_SUCCESS;
}

std::vector<int> XaudioTestingExecutedCommands(XaudioPlayer* player) {
  return player->player->ExecutedCommands();
}

int XaudioTestingThreadsRunning(XaudioPlayer* player) { return player->player->ThreadsRunning(); }

const char* XaudioTestingSinkKind(XaudioPlayer* player) { return player->player->SinkKind(); }

std::vector<XaudioTestingPosition> XaudioTestingPositionLog(XaudioPlayer* player) {
  std::vector<XaudioTestingPosition> out;
  for (const xaudio::PositionRecord& r : player->player->PositionLog())
    out.push_back({r.position, r.playedFrames});
  return out;
}

std::uint64_t XaudioTestingDecodedFrames(XaudioPlayer* player) {
  return player->player->DecodedFrames();
}

std::uint64_t XaudioTestingDryBlocks(XaudioPlayer* player) { return player->player->DryBlocks(); }

void XaudioTestingSetApiVersion(std::uint32_t version) { g_versionOverride = version; }
