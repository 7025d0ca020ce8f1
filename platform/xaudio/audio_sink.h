// Where the player's decoded sound goes: an SDL2 audio device, or a silent sink that consumes
// samples at the rate a device would.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace xaudio {

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Takes 16-bit interleaved frames; false when the output has failed.
  virtual bool Queue(const std::int16_t* samples, std::size_t frames) = 0;
  // Seconds of sound queued and not yet played.
  virtual double QueuedSeconds() = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;  // pauses and drops what is queued
};

// Clock-paced sink that plays nothing.
class SilentSink final : public AudioSink {
 public:
  explicit SilentSink(int rate) : rate_(rate) {}
  bool Queue(const std::int16_t* samples, std::size_t frames) override;
  double QueuedSeconds() override;
  void Start() override;
  void Stop() override;

 private:
  using Clock = std::chrono::steady_clock;
  int rate_;
  bool running_ = false;
  double queued_ = 0;          // seconds queued when paused, or at `since` when running
  Clock::time_point since_{};
};

// Opens the default SDL audio device for the stream; null when there is none. The audio
// subsystem must be initialised (XaudioCreatePlayer does that).
std::unique_ptr<AudioSink> OpenSdlSink(int rate, int channels);

}  // namespace xaudio
