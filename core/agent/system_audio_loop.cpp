#include "core/agent/system_audio_loop.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/pcm.h"
#include "core/log/log.h"

namespace zanvel::agent {

namespace {

using SteadyClock = std::chrono::steady_clock;
using audio::device::AudioDevices;

class AudioThread {
 public:
  AudioThread(AudioThreadShared shared, DeviceOpener open)
      : shared_(std::move(shared)), open_(std::move(open)), playback_until_(SteadyClock::now()) {}

  // False once the queue is closed.
  bool pass(AudioCommandReceiver& commands);

 private:
  bool handle_queued(AudioCommandReceiver& commands);
  void handle(SystemAudioCommand command);
  std::expected<void, std::string> ensure_open(DeviceNeed need);
  void stop_playback();
  void close_devices();
  void close_if_idle();
  bool idle() const { return !capturing_ && !monitoring_ && !speaking_ && !dictation_; }
  void dictate(std::optional<DictationFeed> feed);
  void end_dictation(const std::string& reason);
  std::expected<void, audio::AudioError> hand_over();
  std::expected<void, audio::AudioError> take_frame();
  void add_frame(const audio::ProcessedFrame& frame);
  void finish_chunk();
  void check_playback_end();
  void fail(const audio::AudioError& error);
  void send_agent(AgentCommand command) const;

  AudioThreadShared shared_;
  DeviceOpener open_;
  std::unique_ptr<AudioDevices> devices_;
  bool capturing_ = false;
  bool monitoring_ = false;
  bool speaking_ = false;
  std::vector<float> pending_;
  SteadyClock::time_point playback_until_;
  std::vector<std::uint8_t> batch_;
  std::optional<DictationFeed> dictation_;
  std::vector<float> dictation_batch_;
  int frame_count_ = 0;
  float peak_ = 0.0f;
};

bool AudioThread::pass(AudioCommandReceiver& commands) {
  if (!devices_) {
    auto command = commands.wait();
    if (!command) return false;
    handle(std::move(*command));
    return true;
  }
  if (!handle_queued(commands)) return false;
  if (!devices_) return true;
  auto done = hand_over();
  if (done) done = take_frame();
  if (!done) {
    fail(done.error());
    return true;
  }
  check_playback_end();
  return true;
}

bool AudioThread::handle_queued(AudioCommandReceiver& commands) {
  for (;;) {
    AudioCommandTake take = commands.try_take();
    if (std::holds_alternative<AudioCommandClosed>(take)) return false;
    if (std::holds_alternative<std::monostate>(take)) return true;
    handle(std::move(std::get<SystemAudioCommand>(take)));
  }
}

void AudioThread::handle(SystemAudioCommand command) {
  std::visit(
      [this](auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, audio_command::Start>) {
          auto opened = ensure_open(DeviceNeed::MicrophoneAndSpeaker);
          capturing_ = opened.has_value();
          c.reply.send(std::move(opened));
        } else if constexpr (std::is_same_v<C, audio_command::Monitor>) {
          monitoring_ = c.on && ensure_open(DeviceNeed::MicrophoneAndSpeaker).has_value();
          close_if_idle();
        } else if constexpr (std::is_same_v<C, audio_command::Play>) {
          auto opened = ensure_open(DeviceNeed::SpeakerOnly);
          if (opened) {
            speaking_ = true;
            shared_.playing->store(true);
            pending_.insert(pending_.end(), c.samples.begin(), c.samples.end());
          } else {
            shared_.playing->store(false);
          }
          if (c.opened) (void)c.opened->send(std::move(opened));
        } else if constexpr (std::is_same_v<C, audio_command::StopPlayback>) {
          stop_playback();
          close_if_idle();
        } else if constexpr (std::is_same_v<C, audio_command::Stop>) {
          capturing_ = false;
          stop_playback();
          close_if_idle();
        } else {
          dictate(std::move(c.feed));
        }
      },
      command);
}

// A playback opens the speaker alone; the microphone, when needed later, reopens both.
std::expected<void, std::string> AudioThread::ensure_open(DeviceNeed need) {
  if (devices_ && (need == DeviceNeed::SpeakerOnly || devices_->captures())) return {};
  if (devices_) close_devices();
  auto opened = open_(need);
  if (!opened) {
    const std::string message = opened.error().to_string();
    log::write_line(fmt::format("audio: could not open the devices: {}", message));
    return std::unexpected(open_failure_text(message));
  }
  devices_ = std::move(*opened);
  playback_until_ = SteadyClock::now();
  return {};
}

void AudioThread::dictate(std::optional<DictationFeed> feed) {
  dictation_.reset();
  dictation_batch_.clear();
  if (feed) {
    auto opened = ensure_open(DeviceNeed::MicrophoneAndSpeaker);
    if (!opened) {
      feed->stopped(opened.error());
      return;
    }
    dictation_ = std::move(feed);
  }
  close_if_idle();
}

void AudioThread::end_dictation(const std::string& reason) {
  if (!dictation_) return;
  DictationFeed feed = std::move(*dictation_);
  dictation_.reset();
  dictation_batch_.clear();
  feed.stopped(reason);
}

void AudioThread::stop_playback() {
  pending_.clear();
  if (devices_) devices_->flush().store(true);
  playback_until_ = SteadyClock::now();
  speaking_ = false;
  shared_.playing->store(false);
  send_agent(command::OutputLevel{0.0f});
}

void AudioThread::close_devices() {
  devices_.reset();
  batch_.clear();
  dictation_batch_.clear();
  frame_count_ = 0;
  peak_ = 0.0f;
  shared_.mic_level.send(0.0f);
}

void AudioThread::close_if_idle() {
  if (devices_ && idle()) close_devices();
}

std::expected<void, audio::AudioError> AudioThread::hand_over() {
  if (pending_.empty()) return {};
  auto taken = devices_->push_playback(pending_);
  if (!taken) return std::unexpected(taken.error());
  const std::size_t n = *taken;
  if (n == 0) return {};
  const float level = audio::f32_level(std::span(pending_).first(n));
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
  playback_until_ = std::max(playback_until_, SteadyClock::now()) +
                    std::chrono::microseconds(static_cast<std::int64_t>(n) * 1'000'000 / kPlaybackRate);
  send_agent(command::OutputLevel{level});
  return {};
}

std::expected<void, audio::AudioError> AudioThread::take_frame() {
  auto frame = devices_->recv_frame_timeout(kAudioPassWait);
  if (!frame) return std::unexpected(frame.error());
  if (*frame) add_frame(**frame);
  return {};
}

void AudioThread::add_frame(const audio::ProcessedFrame& frame) {
  const float level = audio::f32_level(frame.raw);
  if (!std::isnan(level)) peak_ = std::max(peak_, level);
  if (capturing_) {
    std::vector<std::uint8_t> cleaned = audio::f32_to_pcm16(frame.cleaned);
    batch_.insert(batch_.end(), cleaned.begin(), cleaned.end());
  }
  if (dictation_) dictation_batch_.insert(dictation_batch_.end(), frame.cleaned.begin(), frame.cleaned.end());
  if (++frame_count_ == kFramesPerChunk) finish_chunk();
}

void AudioThread::finish_chunk() {
  shared_.mic_level.send(peak_);
  std::vector<std::uint8_t> chunk = std::exchange(batch_, {});
  if (capturing_) {
    send_agent(command::MicPeak{peak_});
    const float level = audio::pcm16_level(chunk);
    send_agent(command::MicAudio{std::move(chunk), level});
  }
  if (dictation_) {
    std::vector<float> heard = std::exchange(dictation_batch_, {});
    const float level = audio::f32_level(heard);
    dictation_->audio(std::move(heard), level);
  }
  frame_count_ = 0;
  peak_ = 0.0f;
}

void AudioThread::check_playback_end() {
  if (!speaking_ || !pending_.empty() || SteadyClock::now() < playback_until_) return;
  speaking_ = false;
  shared_.playing->store(false);
  send_agent(command::OutputLevel{0.0f});
  send_agent(command::PlaybackFinished{});
  close_if_idle();
}

void AudioThread::fail(const audio::AudioError& error) {
  const std::string message = error.to_string();
  log::write_line(fmt::format("audio: the devices stopped: {}", message));
  capturing_ = false;
  monitoring_ = false;
  end_dictation(open_failure_text(message));
  stop_playback();
  close_devices();
  send_agent(command::EndConversation{fmt::format("the microphone or speaker stopped: {}", message)});
}

void AudioThread::send_agent(AgentCommand command) const {
  if (auto agent = shared_.agent->get()) (void)agent->try_send(std::move(command));
}

}  // namespace

std::string open_failure_text(std::string_view message) {
  return fmt::format("Zanvel can't use the microphone or speaker: {}", message);
}

void run_system_audio(AudioCommandReceiver commands, AudioThreadShared shared, DeviceOpener open) {
  AudioThread thread(std::move(shared), std::move(open));
  while (thread.pass(commands)) {
  }
}

}  // namespace zanvel::agent
