#include "audio_sink.h"

#include <SDL.h>

#include <algorithm>

namespace xaudio {

bool SilentSink::Queue(const std::int16_t*, std::size_t frames) {
  QueuedSeconds();  // bring `queued_` up to now
  queued_ += static_cast<double>(frames) / rate_;
  return true;
}

double SilentSink::QueuedSeconds() {
  if (running_) {
    const Clock::time_point now = Clock::now();
    queued_ = std::max(0.0, queued_ - std::chrono::duration<double>(now - since_).count());
    since_ = now;
  }
  return queued_;
}

void SilentSink::Start() {
  if (!running_) {
    running_ = true;
    since_ = Clock::now();
  }
}

void SilentSink::Stop() {
  running_ = false;
  queued_ = 0;
}

namespace {

class SdlSink final : public AudioSink {
 public:
  SdlSink(SDL_AudioDeviceID device, int rate, int channels)
      : device_(device), frameBytes_(static_cast<std::size_t>(channels) * 2),
        bytesPerSecond_(static_cast<double>(rate) * frameBytes_) {}
  ~SdlSink() override { SDL_CloseAudioDevice(device_); }

  bool Queue(const std::int16_t* samples, std::size_t frames) override {
    if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) return false;
    return SDL_QueueAudio(device_, samples, static_cast<Uint32>(frames * frameBytes_)) == 0;
  }
  double QueuedSeconds() override {
    return SDL_GetQueuedAudioSize(device_) / bytesPerSecond_;
  }
  void Start() override { SDL_PauseAudioDevice(device_, 0); }
  void Stop() override {
    SDL_PauseAudioDevice(device_, 1);
    SDL_ClearQueuedAudio(device_);
  }

 private:
  SDL_AudioDeviceID device_;
  std::size_t frameBytes_;
  double bytesPerSecond_;
};

}  // namespace

std::unique_ptr<AudioSink> OpenSdlSink(int rate, int channels) {
  if (!SDL_WasInit(SDL_INIT_AUDIO)) return nullptr;
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(channels);
  want.samples = 1024;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) return nullptr;
  return std::make_unique<SdlSink>(device, rate, channels);
}

}  // namespace xaudio
