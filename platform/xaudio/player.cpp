#include "player.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "win_api.h"

namespace xaudio {
namespace {

constexpr std::size_t kPendingSamples = 4608;  // two MPEG frames of stereo sound
constexpr auto kPollInterval = std::chrono::milliseconds(5);

}  // namespace

Player::Player(const XaudioNotificationTarget& target, const PlayerSettings& settings)
    : target_(target), settings_(settings), chunk_(settings.chunkBytes), pending_(kPendingSamples) {
  threadsRunning_ = 2;
  feedback_ = std::thread([this] { RunFeedback(); });
  try {
    player_ = std::thread([this] { RunPlayer(); });
  } catch (...) {
    {
      std::lock_guard lock(feedbackMutex_);
      feedbackDone_ = true;
    }
    feedbackWake_.notify_all();
    feedback_.join();
    throw;
  }
}

Player::~Player() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  player_.join();
  {
    std::lock_guard lock(feedbackMutex_);
    feedbackDone_ = true;
    feedbackDiscard_ = true;
  }
  feedbackWake_.notify_all();
  feedback_.join();
}

bool Player::Post(int command, const char* text) {
  {
    std::lock_guard lock(mutex_);
    if (exited_ || quit_) return false;
    commands_.push_back(Command{command, text != nullptr, text ? std::string(text) : std::string()});
  }
  wake_.notify_all();
  return true;
}

std::vector<int> Player::ExecutedCommands() {
  std::lock_guard lock(mutex_);
  return executed_;
}

const char* Player::SinkKind() {
  std::lock_guard lock(mutex_);
  return sinkKind_;
}

void Player::Notify(int code, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard lock(feedbackMutex_);
    notifications_.push_back(Notification{code, wParam, lParam});
  }
  feedbackWake_.notify_all();
}

void Player::RunFeedback() {
  std::unique_lock lock(feedbackMutex_);
  for (;;) {
    feedbackWake_.wait(lock, [this] { return feedbackDone_ || !notifications_.empty(); });
    if (feedbackDiscard_) break;
    if (notifications_.empty()) {
      if (feedbackDone_) break;
      continue;
    }
    const Notification n = notifications_.front();
    notifications_.pop_front();
    lock.unlock();
    if (target_.window)
      PostMessageA(target_.window, XAUDIO_NOTIFY_MESSAGE_BASE + static_cast<UINT>(n.code), n.wParam,
                   n.lParam);
    lock.lock();
  }
  --threadsRunning_;
}

void Player::RunPlayer() {
  for (;;) {
    Command command;
    bool have = false;
    {
      std::unique_lock lock(mutex_);
      auto ready = [this] { return quit_ || !commands_.empty(); };
      if (playing_)
        wake_.wait_for(lock, kPollInterval, ready);
      else
        wake_.wait(lock, ready);
      if (quit_) break;
      if (!commands_.empty()) {
        command = std::move(commands_.front());
        commands_.pop_front();
        have = true;
      }
    }
    if (have) {
      const bool goOn = Execute(command);
      std::lock_guard lock(mutex_);
      executed_.push_back(command.code);
      if (!goOn) {
        exited_ = true;
        commands_.clear();
        break;
      }
      continue;
    }
    if (playing_) Pump();
  }
  CloseInput();
  sink_.reset();
  {
    std::lock_guard lock(feedbackMutex_);
    feedbackDone_ = true;
  }
  feedbackWake_.notify_all();
  --threadsRunning_;
}

bool Player::Execute(const Command& command) {
  switch (command.code) {
    case XAUDIO_COMMAND_EXIT:
      return false;
    case XAUDIO_COMMAND_PLAY:
      Play();
      break;
    case XAUDIO_COMMAND_STOP:
      Stop();
      break;
    case XAUDIO_COMMAND_INPUT_OPEN:
      OpenInput(command.text);
      break;
    case XAUDIO_COMMAND_INPUT_SET_NAME:
      // A new name reopens the input under it; the empty (or null) name leaves none open.
      CloseInput();
      if (!command.text.empty()) OpenInput(command.text);
      break;
    default:
      break;  // unknown commands are ignored
  }
  return true;
}

void Player::OpenInput(const std::string& path) {
  CloseInput();
  if (path.empty()) return;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return;
  }
  int error = MPG123_OK;
  mpg123_handle* decoder = mpg123_new(nullptr, &error);
  if (!decoder || mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0) != MPG123_OK ||
      mpg123_format_none(decoder) != MPG123_OK) {
    if (decoder) mpg123_delete(decoder);
    close(fd);
    return;
  }
  const long* rates = nullptr;
  std::size_t count = 0;
  mpg123_rates(&rates, &count);
  for (std::size_t i = 0; i < count; ++i)
    mpg123_format(decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open_feed(decoder) != MPG123_OK) {
    mpg123_delete(decoder);
    close(fd);
    return;
  }
  fd_ = fd;
  decoder_ = decoder;
  size_ = static_cast<std::uint64_t>(st.st_size);
  read_ = 0;
  inputEnded_ = size_ == 0;
  decoderHungry_ = true;
  UpdatePosition();
}

void Player::CloseInput() {
  playing_ = false;
  if (sink_) sink_->Stop();
  pendingAt_ = pendingEnd_ = 0;
  if (decoder_) {
    mpg123_delete(decoder_);
    decoder_ = nullptr;
  }
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  size_ = read_ = 0;
}

void Player::Rewind() {
  if (fd_ < 0) return;
  pendingAt_ = pendingEnd_ = 0;
  mpg123_close(decoder_);
  if (lseek(fd_, 0, SEEK_SET) != 0 || mpg123_open_feed(decoder_) != MPG123_OK) {
    CloseInput();
    return;
  }
  read_ = 0;
  inputEnded_ = size_ == 0;
  decoderHungry_ = true;
  UpdatePosition();
}

void Player::Play() {
  if (fd_ < 0 || playing_) return;
  if (inputEnded_ && decoderHungry_ && pendingAt_ == pendingEnd_) Rewind();  // played through
  if (fd_ < 0) return;
  playing_ = true;
  if (sink_) sink_->Start();
}

void Player::Stop() {
  playing_ = false;
  if (sink_) sink_->Stop();
  Rewind();
}

void Player::SetFormat(long rate, int channels) {
  if (sink_ && rate == rate_ && channels == channels_) return;
  rate_ = rate;
  channels_ = channels;
  sink_ = OpenSdlSink(static_cast<int>(rate), channels);
  const char* kind = "sdl";
  if (!sink_) {
    sink_ = std::make_unique<SilentSink>(static_cast<int>(rate));
    kind = "silent";
  }
  {
    std::lock_guard lock(mutex_);
    sinkKind_ = kind;
  }
  if (playing_) sink_->Start();
}

bool Player::DecodeMore() {
  if (decoderHungry_) {
    if (inputEnded_) return false;
    // Read the next piece of the input ourselves, so the position counts what was read.
    ssize_t got;
    do got = ::read(fd_, chunk_.data(), chunk_.size());
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
      inputEnded_ = true;
      return false;
    }
    read_ += static_cast<std::uint64_t>(got);
    UpdatePosition();
    if (mpg123_feed(decoder_, chunk_.data(), static_cast<std::size_t>(got)) != MPG123_OK) {
      inputEnded_ = true;
      return false;
    }
    decoderHungry_ = false;
  }
  std::size_t bytes = 0;
  const int rc = mpg123_read(decoder_, reinterpret_cast<unsigned char*>(pending_.data()),
                             pending_.size() * sizeof(std::int16_t), &bytes);
  pendingAt_ = 0;
  pendingEnd_ = bytes / sizeof(std::int16_t);
  if (rc == MPG123_NEW_FORMAT) {
    long rate = 0;
    int channels = 0, encoding = 0;
    mpg123_getformat(decoder_, &rate, &channels, &encoding);
    SetFormat(rate, channels);
  } else if (rc == MPG123_NEED_MORE) {
    decoderHungry_ = true;
  } else if (rc != MPG123_OK) {
    // Undecodable data: playing ends here.
    inputEnded_ = true;
    decoderHungry_ = true;
    pendingEnd_ = 0;
    return false;
  }
  return true;
}

void Player::Pump() {
  for (;;) {
    if (pendingAt_ < pendingEnd_) {
      if (!sink_) {
        pendingAt_ = pendingEnd_;  // no format yet: nothing can play this
        continue;
      }
      const double room = settings_.queueSeconds - sink_->QueuedSeconds();
      const std::size_t frames = std::min<std::size_t>(
          (pendingEnd_ - pendingAt_) / static_cast<std::size_t>(channels_),
          room > 0 ? static_cast<std::size_t>(room * static_cast<double>(rate_)) : 0);
      if (frames == 0) return;  // the output is full enough
      if (!sink_->Queue(pending_.data() + pendingAt_, frames)) {
        // The device failed: carry on silently at the same pace.
        sink_ = std::make_unique<SilentSink>(static_cast<int>(rate_));
        {
          std::lock_guard lock(mutex_);
          sinkKind_ = "silent";
        }
        sink_->Start();
        continue;
      }
      pendingAt_ += frames * static_cast<std::size_t>(channels_);
      continue;
    }
    if (DecodeMore()) continue;
    if (!inputEnded_) return;
    // Everything decoded: stop once the output has played it.
    if (!sink_ || sink_->QueuedSeconds() <= 0) {
      playing_ = false;
      if (sink_) sink_->Stop();
    }
    return;
  }
}

void Player::UpdatePosition() {
  std::uint32_t position = 0;
  if (size_ > 0)
    position = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(XAUDIO_POSITION_RANGE, read_ * XAUDIO_POSITION_RANGE / size_));
  if (position == lastPosition_) return;
  lastPosition_ = position;
  Notify(XAUDIO_NOTIFY_INPUT_POSITION, position, static_cast<LPARAM>(XAUDIO_POSITION_RANGE));
}

}  // namespace xaudio
