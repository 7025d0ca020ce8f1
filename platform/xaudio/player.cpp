/*
 * Plays MPEG audio files on command, using a player thread for commands and a feedback thread that
 * posts notifications to the target window. Post queues a command; the player thread opens,
 * rewinds or starts the input and keeps the sink's queue filled. With a real device, decoding
 * during playback moves to the audio thread through the sink's hook, and the player thread watches
 * for a lost device, a new format or the end. decodeMutex_ guards decoding and is taken before
 * mutex_, which guards commands, statistics and the sink pointer; feedbackMutex_ guards the
 * notifications.
 */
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

// Half of the 10 ms block a sink takes, so the silent sink, which has no thread to wake the
// player, is served in time.
constexpr auto kPollInterval = std::chrono::milliseconds(5);

// Reports the input as not seekable to the decoder; Rewind moves the file itself and reopens the
// stream.
off_t NoSeek(void*, off_t, int) { return -1; }

}  // namespace

Player::Player(const XaudioNotificationTarget& target, const PlayerSettings& settings)
    : target_(target), settings_(settings) {
  // Set before either thread starts, since each one decrements it on its way out.
  threadsRunning_ = 2;
  feedback_ = std::thread([this] { RunFeedback(); });
  try {
    player_ = std::thread([this] { RunPlayer(); });
  } catch (...) {
    {
      // If the second thread cannot start, the first must be ended and joined here: destroying a
      // joinable std::thread terminates the program.
      std::lock_guard lock(feedbackMutex_);
      feedbackDone_ = true;
    }
    feedbackWake_.notify_all();
    feedback_.join();
    throw;
  }
}

// The player thread is joined first because it can still add notifications while closing. The
// feedback thread then drops whatever is left instead of posting it.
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

// True means the command was queued, not that it ran or succeeded. After an exit command has run
// or destruction has begun, it returns false.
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

std::vector<PositionRecord> Player::PositionLog() {
  std::lock_guard lock(mutex_);
  return positionLog_;
}

std::uint64_t Player::DecodedFrames() {
  std::lock_guard lock(mutex_);
  return decodedFrames_;
}

std::uint64_t Player::DryBlocks() {
  std::lock_guard lock(mutex_);
  // Sinks are replaced when the format changes or a device is lost; dryBefore_ carries the counts
  // of the earlier ones.
  return dryBefore_ + (sink_ ? sink_->DryBlocks() : 0);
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
    // Discarding ends the thread at once, while feedbackDone_ alone lets it deliver the remaining
    // notifications first, as after an exit command.
    if (feedbackDiscard_) break;
    if (notifications_.empty()) {
      if (feedbackDone_) break;
      continue;
    }
    const Notification n = notifications_.front();
    notifications_.pop_front();
    // Posting happens unlocked so that Notify, which may run on the audio thread with decodeMutex_
    // held, does not wait for it.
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
      if (playing_)
        wake_.wait_for(lock, kPollInterval,
                       [this] { return quit_ || !commands_.empty() || outputWants_; });
      else
        wake_.wait(lock, [this] { return quit_ || !commands_.empty(); });
      outputWants_ = false;
      // Quitting wins over queued commands, which are then left unexecuted.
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
      // Recorded after Execute returns, so a code in the list means the command has finished. For
      // an exit, the same lock also sets exited_, which makes later Post calls fail.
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
  {
    std::lock_guard decoding(decodeMutex_);
    UseSink(nullptr, "none");
  }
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
  // A regular file is required: its size scales the reported position, and Rewind needs to seek in
  // it.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return;
  }
  int error = MPG123_OK;
  mpg123_handle* decoder = mpg123_new(nullptr, &error);
  if (!decoder || mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0) != MPG123_OK ||
      mpg123_format_none(decoder) != MPG123_OK ||
      mpg123_replace_reader_handle(decoder, &Player::ReadInput, NoSeek, nullptr) != MPG123_OK) {
    if (decoder) mpg123_delete(decoder);
    close(fd);
    return;
  }
  const long* rates = nullptr;
  std::size_t count = 0;
  // After all formats are cleared, each supported rate is enabled with signed 16-bit samples, the
  // one sample type the sinks take.
  mpg123_rates(&rates, &count);
  for (std::size_t i = 0; i < count; ++i)
    mpg123_format(decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  bool started;
  {
    std::lock_guard decoding(decodeMutex_);
    fd_ = fd;
    decoder_ = decoder;
    size_ = static_cast<std::uint64_t>(st.st_size);
    started = StartDecoder();
  }
  // Called after the lock is released, because CloseInput takes decodeMutex_ itself.
  if (!started) CloseInput();
}

// Reads from the start; the decoder asks for its input a frame header and a frame body at a time.
bool Player::StartDecoder() {
  read_ = 0;
  // An empty file counts as ended from the start.
  inputEnded_ = size_ == 0;
  formatPending_ = false;
  UpdatePosition();
  return mpg123_open_handle(decoder_, this) == MPG123_OK;
}

mpg123_ssize_t Player::ReadInput(void* self, void* buffer, std::size_t bytes) {
  auto* player = static_cast<Player*>(self);
  ssize_t got;
  // A signal that interrupts the read is not an error, so the read is repeated. Zero and other
  // failures go back to the decoder as they are.
  do got = ::read(player->fd_, buffer, bytes);
  while (got < 0 && errno == EINTR);
  if (got > 0) {
    player->read_ += static_cast<std::uint64_t>(got);
    player->UpdatePosition();
  }
  return got;
}

void Player::Halt() {
  {
    std::lock_guard decoding(decodeMutex_);
    playing_ = false;
    if (sink_) sink_->SetDraining(true);  // what it finds short of from now on is no dry output
  }
  // Stop must run without decodeMutex_: pausing a device waits for its callback, and that callback
  // may be waiting for the same mutex in DecodeForOutput.
  if (sink_) sink_->Stop();
}

void Player::CloseInput() {
  Halt();
  std::lock_guard decoding(decodeMutex_);
  // The decoder goes before the descriptor because its reads go through fd_.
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
  Halt();
  bool ok;
  {
    std::lock_guard decoding(decodeMutex_);
    // Closes the stream but keeps the handle with its reader and format settings, so StartDecoder
    // can open it again.
    mpg123_close(decoder_);
    ok = lseek(fd_, 0, SEEK_SET) == 0 && StartDecoder();
  }
  if (!ok) CloseInput();
}

void Player::Play() {
  if (fd_ < 0 || playing_) return;
  if (inputEnded_) Rewind();  // played through
  // Rewind closes the input when it fails, so the descriptor is checked again.
  if (fd_ < 0) return;
  // Filling before the start gives the output's first block sound to take.
  Fill();
  StartOutput();
}

// The input stays open at its beginning, so a following Play starts over.
void Player::Stop() { Rewind(); }

void Player::Fill() {
  std::lock_guard decoding(decodeMutex_);
  // Without a sink there is no room to test, so decoding goes on until a format appears: one call
  // notes it, the next creates the sink, and later ones fill the queue.
  while (!inputEnded_ && (!sink_ || formatPending_ || RoomForFrame(*sink_)))
    if (!DecodeFrame(false)) break;
}

bool Player::StartOutput() {
  if (!sink_) return false;  // nothing decodable: no format, no output
  {
    std::lock_guard decoding(decodeMutex_);
    playing_ = true;
    // A short input may have been decoded completely by Fill; its last partial block must not
    // count as dry.
    sink_->SetDraining(inputEnded_);
  }
  sink_->Start();
  return true;
}

void Player::Pump() {
  if (sink_->OwnThread()) {
    // The device decodes what it plays; here it is only watched.
    if (sink_->Failed()) {
      // The device is lost: carry on silently at the same pace.
      Halt();
      {
        std::lock_guard decoding(decodeMutex_);
        // Keeps the rate and channels, so the decoder's output format still fits the new sink.
        UseSink(std::make_unique<SilentSink>(static_cast<int>(rate_), channels_), "silent");
      }
      Fill();
      StartOutput();
      return;
    }
    if (formatPending_) {
      // The stream changed its format under the device: reopen the output for it.
      Halt();
      // Fill runs on the player thread, where DecodeFrame may apply the format that it refuses to
      // apply on the audio thread.
      Fill();
      StartOutput();
      return;
    }
  } else {
    std::lock_guard decoding(decodeMutex_);
    // The silent sink takes each block that is due, with the queue topped up before each.
    do {
      // A pending format is handled even when the queue is full, since applying it adds no frames.
      while (!inputEnded_ && (formatPending_ || RoomForFrame(*sink_)))
        if (!DecodeFrame(false)) break;
    } while (sink_->Advance());
  }
  // This halts without rewinding; inputEnded_ stays set, which tells the next Play to rewind.
  if (inputEnded_ && sink_->QueuedFrames() == 0) Halt();  // everything decoded has been played
}

// The next frame is decoded only once it fits in the queue: what has been read then never runs
// more than the queue's length ahead of what the output has taken.
bool Player::RoomForFrame(AudioSink& sink) {
  // With a limit of 4410 and frames of 1152, decoding goes on at 3258 queued frames but not at
  // 3259. The maximum lets a frame longer than the limit in once the queue is empty.
  return sink.QueuedFrames() + frameFrames_ <= std::max(queueFrames_, frameFrames_);
}

// On a device's audio thread, before it takes a block.
void Player::DecodeForOutput(AudioSink* output) {
  std::lock_guard decoding(decodeMutex_);
  // A callback may get the mutex only after the player was halted or the sink replaced; it must
  // then leave the decoder alone.
  if (output != sink_.get() || !playing_) return;
  while (!inputEnded_ && RoomForFrame(*output))
    if (!DecodeFrame(true)) break;
}

void Player::UseSink(std::unique_ptr<AudioSink> sink, const char* kind) {
  std::unique_ptr<AudioSink> old;
  {
    std::lock_guard lock(mutex_);
    if (sink_) {
      // Totals of the outgoing sink are kept, so the played frames in the position log go on
      // counting across sinks.
      playedBefore_ += sink_->PlayedFrames();
      dryBefore_ += sink_->DryBlocks();
    }
    old = std::move(sink_);
    sink_ = std::move(sink);
    sinkKind_ = kind;
  }
  old.reset();  // a device is paused by now: closing it does not wait for its callback
}

// With decodeMutex_ held and no device playing.
void Player::SetFormat(long rate, int channels) {
  // An unchanged format keeps the present sink, for instance after a rewind.
  if (sink_ && rate == rate_ && channels == channels_) return;
  rate_ = rate;
  channels_ = channels;
  // A queue of 0.1 seconds at 44100 frames per second holds 4410 frames.
  queueFrames_ = static_cast<std::size_t>(settings_.queueSeconds * static_cast<double>(rate));
  OutputHooks hooks;
  hooks.fill = [this](AudioSink* output) { DecodeForOutput(output); };
  hooks.took = [this] {
    {
      std::lock_guard lock(mutex_);
      outputWants_ = true;
    }
    wake_.notify_all();
  };
  std::unique_ptr<AudioSink> sink = OpenSdlSink(static_cast<int>(rate), channels, std::move(hooks));
  if (sink)
    UseSink(std::move(sink), "sdl");
  else
    UseSink(std::make_unique<SilentSink>(static_cast<int>(rate), channels), "silent");
}

// With decodeMutex_ held.
bool Player::DecodeFrame(bool onOutputThread) {
  if (formatPending_) {
    // Applying a format can replace the sink whose callback is running, so this is left to the
    // player thread.
    if (onOutputThread) return false;
    formatPending_ = false;
    long rate = 0;
    int channels = 0, encoding = 0;
    mpg123_getformat(decoder_, &rate, &channels, &encoding);
    SetFormat(rate, channels);
    return true;
  }
  off_t number = 0;
  unsigned char* audio = nullptr;
  std::size_t bytes = 0;
  const int rc = mpg123_decode_frame(decoder_, &number, &audio, &bytes);
  if (rc == MPG123_NEW_FORMAT) {
    formatPending_ = true;
    // On the player thread true lets the caller loop on and apply the format; on the audio thread
    // false ends the loop.
    return !onOutputThread;
  }
  if (rc != MPG123_OK) {
    // The end of the input, a read error or undecodable data: playing ends here.
    inputEnded_ = true;
    if (sink_) sink_->SetDraining(true);
    return false;
  }
  if (!sink_ || channels_ <= 0) return true;  // no format yet: nothing can play this
  // For stereo, 4608 bytes are 2304 samples or 1152 frames.
  const std::size_t frames = bytes / sizeof(std::int16_t) / static_cast<std::size_t>(channels_);
  if (frames == 0) return true;
  // The size of this frame serves RoomForFrame as the estimate for the next one.
  frameFrames_ = frames;
  sink_->Queue(reinterpret_cast<const std::int16_t*>(audio), frames);
  std::lock_guard lock(mutex_);
  decodedFrames_ += frames;
  return true;
}

void Player::UpdatePosition() {
  std::uint32_t position = 0;
  if (size_ > 0)
    position = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(XAUDIO_POSITION_RANGE, read_ * XAUDIO_POSITION_RANGE / size_));
  // Many reads leave the scaled position unchanged; those are neither logged nor notified. The
  // position follows what was read, which runs ahead of what is heard.
  if (position == lastPosition_) return;
  lastPosition_ = position;
  {
    std::lock_guard lock(mutex_);
    positionLog_.push_back({position, playedBefore_ + (sink_ ? sink_->PlayedFrames() : 0)});
  }
  Notify(XAUDIO_NOTIFY_INPUT_POSITION, position, static_cast<LPARAM>(XAUDIO_POSITION_RANGE));
}

}  // namespace xaudio
