// The kit's player: a player thread that carries out the commands and plays the input, and a
// feedback thread that posts the notifications to the target window.
#pragma once

#include <mpg123.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio_sink.h"
#include "xaudio_api.h"

namespace xaudio {

struct PlayerSettings {
  double queueSeconds = 0.25;     // how far the output may run ahead of what is heard
  std::size_t chunkBytes = 2048;  // size of each read from the input
};

class Player {
 public:
  Player(const XaudioNotificationTarget& target, const PlayerSettings& settings);
  ~Player();  // ends both threads without running the commands still queued
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Queues a command; false once the player thread has exited.
  bool Post(int command, const char* text);

  // For tests: the commands carried out so far, the live threads and the sink in use.
  std::vector<int> ExecutedCommands();
  int ThreadsRunning() const { return threadsRunning_.load(); }
  const char* SinkKind();

 private:
  struct Command {
    int code;
    bool hasText;
    std::string text;
  };
  struct Notification {
    int code;
    WPARAM wParam;
    LPARAM lParam;
  };

  void RunPlayer();
  void RunFeedback();
  bool Execute(const Command& command);  // false for the exit command
  void Notify(int code, WPARAM wParam, LPARAM lParam);

  void OpenInput(const std::string& path);
  void CloseInput();
  void Rewind();
  void Play();
  void Stop();
  void Pump();  // moves sound towards the output until its queue is full or the input is done
  bool DecodeMore();  // false when nothing more can be decoded now
  void SetFormat(long rate, int channels);
  void UpdatePosition();

  const XaudioNotificationTarget target_;
  const PlayerSettings settings_;

  // Commands, guarded by mutex_.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Command> commands_;
  bool quit_ = false;
  bool exited_ = false;
  std::vector<int> executed_;
  const char* sinkKind_ = "none";

  // Notifications, guarded by feedbackMutex_.
  std::mutex feedbackMutex_;
  std::condition_variable feedbackWake_;
  std::deque<Notification> notifications_;
  bool feedbackDone_ = false;
  bool feedbackDiscard_ = false;

  // Player thread state.
  int fd_ = -1;
  std::uint64_t size_ = 0, read_ = 0;
  mpg123_handle* decoder_ = nullptr;
  bool playing_ = false;
  bool inputEnded_ = false;    // end of file, read error or undecodable data
  bool decoderHungry_ = true;  // the decoder wants more input before it gives sound
  long rate_ = 0;
  int channels_ = 0;
  std::unique_ptr<AudioSink> sink_;
  std::vector<std::uint8_t> chunk_;
  std::vector<std::int16_t> pending_;  // decoded, not yet queued
  std::size_t pendingAt_ = 0, pendingEnd_ = 0;
  std::uint32_t lastPosition_ = 0;

  std::atomic<int> threadsRunning_{0};
  std::thread player_, feedback_;
};

}  // namespace xaudio
