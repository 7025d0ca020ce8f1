// Where the player's decoded sound goes: a short queue that the player thread fills and an output
// that takes it a block at a time on its own clock, either an SDL2 audio device (from SDL's
// callback) or a silent sink that keeps a device's pace and plays nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace xaudio {

// Frames the output takes at a time: a hundredth of a second.
inline int BlockFrames(int rate) { return rate / 100 > 0 ? rate / 100 : 1; }

class AudioSink {
 public:
  AudioSink(int rate, int channels);
  virtual ~AudioSink() = default;
  AudioSink(const AudioSink&) = delete;
  AudioSink& operator=(const AudioSink&) = delete;

  // Appends 16-bit interleaved frames.
  void Queue(const std::int16_t* samples, std::size_t frames);
  std::size_t QueuedFrames();
  // Frames the output has taken from the queue so far.
  std::uint64_t PlayedFrames();
  // Blocks the output found the queue short of while more sound was due.
  std::uint64_t DryBlocks();
  // Set once nothing more will be queued: a short last block is the end, not a dry output.
  void SetDraining(bool draining);
  virtual void Start() = 0;
  virtual void Stop() = 0;  // pauses and drops what is queued
  // Outputs paced by the caller's thread take their next block here once it is due; true when
  // a block was taken. Outputs with a thread of their own take nothing here.
  virtual bool Advance() { return false; }
  // Whether the output takes its sound on a thread of its own, through OutputHooks.
  virtual bool OwnThread() const { return false; }
  // Whether the output has stopped working (a lost device).
  virtual bool Failed() { return false; }

 protected:
  // The output's side: fills `frames` frames, with silence past what is queued.
  void Take(std::int16_t* out, std::size_t frames);
  void Clear();

  const int rate_;
  const int channels_;

 private:
  std::mutex mutex_;
  std::vector<std::int16_t> queue_;
  std::size_t readAt_ = 0;  // samples of `queue_` already taken
  std::uint64_t played_ = 0, dry_ = 0;
  bool fed_ = false;  // something was queued since the queue was last emptied by Clear
  bool draining_ = false;
};

// Plays nothing; takes a block every block's duration, on the steady clock.
class SilentSink final : public AudioSink {
 public:
  SilentSink(int rate, int channels);
  void Start() override;
  void Stop() override;
  bool Advance() override;

 private:
  using Clock = std::chrono::steady_clock;
  bool running_ = false;
  Clock::time_point due_{};
  Clock::duration period_;
  std::vector<std::int16_t> scratch_;
};

// What an output with a thread of its own asks of the player, on that thread: `fill` before it
// takes each block (the player tops the queue up), `took` after.
struct OutputHooks {
  std::function<void(AudioSink* output)> fill;
  std::function<void()> took;
};

// Opens the default SDL audio device for the stream; null when there is none. The audio
// subsystem must be initialised (XaudioCreatePlayer does that).
std::unique_ptr<AudioSink> OpenSdlSink(int rate, int channels, OutputHooks hooks);

}  // namespace xaudio
