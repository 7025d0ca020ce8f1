/*
 * Passes 16-bit sound from a producer to an output through a mutex-guarded sample queue, counting
 * what was played and how often the queue ran short. The SDL output is driven by the device's
 * callback, which calls a hook to refill the queue, takes a block, then calls a second hook. The
 * silent output has no thread: its owner calls Advance repeatedly, and blocks are discarded at the
 * pace of the clock. Stopping either one empties the queue but keeps the counts.
 */
#include "audio_sink.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace xaudio {

AudioSink::AudioSink(int rate, int channels) : rate_(rate), channels_(channels) {}

void AudioSink::Queue(const std::int16_t* samples, std::size_t frames) {
  std::lock_guard lock(mutex_);
  // Samples already taken are dropped here, not in Take, so the output's side only moves an index.
  if (readAt_ > 0) {
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(readAt_));
    readAt_ = 0;
  }
  queue_.insert(queue_.end(), samples, samples + frames * static_cast<std::size_t>(channels_));
  fed_ = fed_ || frames > 0;
}

std::size_t AudioSink::QueuedFrames() {
  std::lock_guard lock(mutex_);
  return (queue_.size() - readAt_) / static_cast<std::size_t>(channels_);
}

std::uint64_t AudioSink::PlayedFrames() {
  std::lock_guard lock(mutex_);
  return played_;
}

std::uint64_t AudioSink::DryBlocks() {
  std::lock_guard lock(mutex_);
  return dry_;
}

void AudioSink::SetDraining(bool draining) {
  std::lock_guard lock(mutex_);
  draining_ = draining;
}

// With 441 stereo frames wanted and 600 samples queued, 600 are copied, 282 are zeroed, 300 frames
// count as played and, unless draining, one dry block is added.
void AudioSink::Take(std::int16_t* out, std::size_t frames) {
  const std::size_t want = frames * static_cast<std::size_t>(channels_);
  std::lock_guard lock(mutex_);
  const std::size_t have = std::min(want, queue_.size() - readAt_);
  std::memcpy(out, queue_.data() + readAt_, have * sizeof(std::int16_t));
  std::fill(out + have, out + want, std::int16_t{0});
  readAt_ += have;
  played_ += have / static_cast<std::size_t>(channels_);
  // Silence before the first sound or after the last one is expected and does not count.
  if (have < want && fed_ && !draining_) ++dry_;
}

void AudioSink::Clear() {
  std::lock_guard lock(mutex_);
  queue_.clear();
  readAt_ = 0;
  fed_ = false;
}

SilentSink::SilentSink(int rate, int channels)
    : AudioSink(rate, channels),
      period_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(static_cast<double>(BlockFrames(rate)) / rate))),
      scratch_(static_cast<std::size_t>(BlockFrames(rate) * channels)) {}

void SilentSink::Start() {
  if (!running_) {
    running_ = true;
    due_ = Clock::now();
  }
}

void SilentSink::Stop() {
  running_ = false;
  Clear();
}

bool SilentSink::Advance() {
  if (!running_ || Clock::now() < due_) return false;
  Take(scratch_.data(), static_cast<std::size_t>(BlockFrames(rate_)));
  // Stepping from the due time, not from now, keeps the average pace: a late caller gets true
  // repeatedly until it has caught up.
  due_ += period_;
  return true;
}

namespace {

class SdlSink final : public AudioSink {
 public:
  SdlSink(int rate, int channels, OutputHooks hooks)
      : AudioSink(rate, channels), hooks_(std::move(hooks)) {}
  ~SdlSink() override {
    if (device_) SDL_CloseAudioDevice(device_);
  }

  bool Open() {
    SDL_AudioSpec want{};
    want.freq = rate_;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels_);
    want.samples = static_cast<Uint16>(BlockFrames(rate_));
    want.callback = &SdlSink::Fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The final 0 allows no change of format, so SDL converts if the device differs and Fill can
    // rely on the requested layout.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    return device_ != 0;
  }

  bool OwnThread() const override { return true; }
  bool Failed() override { return SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED; }
  void Start() override { SDL_PauseAudioDevice(device_, 0); }
  void Stop() override {
    SDL_PauseAudioDevice(device_, 1);  // returns once the callback is not running
    Clear();
  }

 private:
  static void SDLCALL Fill(void* self, Uint8* stream, int bytes) {
    auto* sink = static_cast<SdlSink*>(self);
    const std::size_t frameBytes = static_cast<std::size_t>(sink->channels_) * sizeof(std::int16_t);
    const std::size_t frames = static_cast<std::size_t>(bytes) / frameBytes;
    // The refill comes before Take, which holds the queue's mutex that Queue also needs.
    if (sink->hooks_.fill) sink->hooks_.fill(sink);
    sink->Take(reinterpret_cast<std::int16_t*>(stream), frames);
    if (sink->hooks_.took) sink->hooks_.took();
  }

  OutputHooks hooks_;
  SDL_AudioDeviceID device_ = 0;
};

}  // namespace

std::unique_ptr<AudioSink> OpenSdlSink(int rate, int channels, OutputHooks hooks) {
  if (!SDL_WasInit(SDL_INIT_AUDIO)) return nullptr;
  auto sink = std::make_unique<SdlSink>(rate, channels, std::move(hooks));
  if (!sink->Open()) return nullptr;
  return sink;
}

}  // namespace xaudio
