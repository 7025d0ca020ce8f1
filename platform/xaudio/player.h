// The kit's player: a player thread that carries out the commands and plays the input, and a
// feedback thread that posts the notifications to the target window.
//
// The input is read only as the decoder asks for it (a frame header, then the frame's body), and
// a frame is decoded only when its sound fits in the output's short queue, so the input position
// stays within that queue of what the output has taken. An SDL device tops its queue up itself on
// its own audio thread before it takes each block: it never waits for the player thread, which a
// loaded machine may hold up for far longer than the queue lasts. The player thread fills the
// queue before the device starts, carries out the commands, and plays the silent sink.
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
  double queueSeconds = 0.05;  // most sound decoded ahead of the output, with the frame being read
};

// For tests: the state of the output at one posted input position.
struct PositionRecord {
  std::uint32_t position;
  std::uint64_t playedFrames;  // frames the output had taken when the position was posted
};

class Player {
 public:
  Player(const XaudioNotificationTarget& target, const PlayerSettings& settings);
  ~Player();  // ends both threads without running the commands still queued
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Queues a command; false once the player thread has exited.
  bool Post(int command, const char* text);

  // For tests: the commands carried out so far, the live threads, the sink in use, the posted
  // positions with the output's progress at each, the frames decoded and the dry blocks.
  std::vector<int> ExecutedCommands();
  int ThreadsRunning() const { return threadsRunning_.load(); }
  const char* SinkKind();
  std::vector<PositionRecord> PositionLog();
  std::uint64_t DecodedFrames();
  std::uint64_t DryBlocks();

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
  void Halt();         // stops playing; no output thread decodes afterwards
  void Fill();         // decodes until the format is known and the queue is full, or the end
  void Pump();         // while playing: plays the silent sink, or watches the device
  bool StartOutput();  // starts the filled output; false when there is nothing to play
  // Decodes one MPEG frame into the output; false at the input's end, or on the output's thread
  // when the stream's format changes (the player thread then opens the new output).
  bool DecodeFrame(bool onOutputThread);
  bool RoomForFrame(AudioSink& sink);
  void DecodeForOutput(AudioSink* output);
  bool StartDecoder();
  void SetFormat(long rate, int channels);
  void UseSink(std::unique_ptr<AudioSink> sink, const char* kind);
  void UpdatePosition();
  static mpg123_ssize_t ReadInput(void* self, void* buffer, std::size_t bytes);

  const XaudioNotificationTarget target_;
  const PlayerSettings settings_;

  // Commands, guarded by mutex_.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool outputWants_ = false;  // the output took a block since the player thread last looked
  std::deque<Command> commands_;
  bool quit_ = false;
  bool exited_ = false;
  std::vector<int> executed_;
  const char* sinkKind_ = "none";
  std::vector<PositionRecord> positionLog_;
  std::uint64_t decodedFrames_ = 0, playedBefore_ = 0, dryBefore_ = 0;  // over every sink

  // Notifications, guarded by feedbackMutex_.
  std::mutex feedbackMutex_;
  std::condition_variable feedbackWake_;
  std::deque<Notification> notifications_;
  bool feedbackDone_ = false;
  bool feedbackDiscard_ = false;

  // Decoding state, shared with a device's audio thread while it plays: guarded by decodeMutex_,
  // which is taken before mutex_ when both are held. The player thread pauses or closes a device
  // only without decodeMutex_ (pausing waits for the device's callback, which may be waiting for
  // the lock), and changes sink_ only while no device plays.
  std::mutex decodeMutex_;
  std::atomic<bool> formatPending_{false};  // the decoder has a format no output plays yet
  std::atomic<bool> inputEnded_{false};     // end of file, read error or undecodable data
  int fd_ = -1;
  std::uint64_t size_ = 0, read_ = 0;
  mpg123_handle* decoder_ = nullptr;
  bool playing_ = false;
  long rate_ = 0;
  int channels_ = 0;
  std::size_t queueFrames_ = 0;     // the output's queue is refilled up to this
  std::size_t frameFrames_ = 1152;  // frames of the last MPEG frame decoded
  std::unique_ptr<AudioSink> sink_;
  std::uint32_t lastPosition_ = 0;

  std::atomic<int> threadsRunning_{0};
  std::thread player_, feedback_;
};

}  // namespace xaudio
