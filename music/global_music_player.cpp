// g_musicPlayer: constructed by static initialisation before WinMain, destroyed at exit. Its
// storage is static and never freed.
#include <cstdlib>
#include <new>

#include "music_player.h"

namespace {

struct MusicPlayerStorage {
  constexpr MusicPlayerStorage() {}
  ~MusicPlayerStorage() {}  // the object is destroyed by DestroyGlobalMusicPlayer
  union {
    CMusicPlayer player;
  };
};

MusicPlayerStorage s_storage;

const bool s_initialised = (InitGlobalMusicPlayer(), true);

}  // namespace

CMusicPlayer& g_musicPlayer = s_storage.player;

void InitGlobalMusicPlayer() {
  new (&s_storage.player) CMusicPlayer(nullptr);
  std::atexit(DestroyGlobalMusicPlayer);
}

void DestroyGlobalMusicPlayer() { s_storage.player.~CMusicPlayer(); }
