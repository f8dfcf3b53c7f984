#include "core/agent/system_audio.h"

#include <pthread.h>

#include <fmt/format.h>

#include <system_error>
#include <thread>

#include "audio/pcm.h"
#include "audio/portaudio/portaudio_host.h"
#include "core/agent/system_audio_loop.h"
#include "core/runtime/timer.h"

namespace zanvel::agent {

bool AgentSlot::set(AgentHandle handle) {
  std::lock_guard lock(mutex_);
  if (handle_) return false;
  handle_.emplace(std::move(handle));
  return true;
}

std::optional<AgentHandle> AgentSlot::get() const {
  std::lock_guard lock(mutex_);
  return handle_;
}

DeviceOpener system_device_opener() {
  std::shared_ptr<audio::PlatformHost> host;
  return [host](DeviceNeed need) mutable -> std::expected<std::unique_ptr<audio::device::AudioDevices>, audio::AudioError> {
    if (!host) {
      auto made = audio::system_host();
      if (!made) return std::unexpected(audio::AudioError::stream(made.error()));
      host = *made;
    }
    auto selection = need == DeviceNeed::SpeakerOnly ? audio::device::output_selection(*host)
                                                     : audio::device::default_selection(*host);
    if (!selection) return std::unexpected(selection.error());
    return audio::device::open_devices(host, *selection);
  };
}

SystemAudio::SystemAudio(AudioCommandSender commands, std::shared_ptr<std::atomic<bool>> playing,
                         std::shared_ptr<AgentSlot> agent, runtime::WatchReceiver<float> mic_level,
                         std::chrono::milliseconds start_limit)
    : commands_(std::move(commands)),
      playing_(std::move(playing)),
      agent_(std::move(agent)),
      mic_level_(std::move(mic_level)),
      start_limit_(start_limit) {}

boost::asio::awaitable<std::optional<std::string>> SystemAudio::start() {
  auto [reply, answer] = runtime::oneshot<std::expected<void, std::string>>();
  if (!commands_.send(audio_command::Start{std::move(reply)})) co_return std::string(kAudioThreadStopped);
  auto result = co_await runtime::timeout(start_limit_, answer.receive());
  if (!result) {
    // A late open must not leave the microphone running for nobody.
    commands_.send(audio_command::Stop{});
    co_return open_failure_text(fmt::format("the devices did not open within {} ms", start_limit_.count()));
  }
  if (!*result) co_return std::string(kAudioThreadStopped);
  if (!**result) co_return (**result).error();
  co_return std::nullopt;
}

void SystemAudio::stop() {
  playing_->store(false);
  commands_.send(audio_command::Stop{});
}

namespace {

std::vector<float> samples_of(const std::string& pcm) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(pcm.data());
  return audio::pcm16_to_f32(std::span(bytes, pcm.size()));
}

}  // namespace

void SystemAudio::play(std::string pcm) {
  playing_->store(true);
  if (!commands_.send(audio_command::Play{samples_of(pcm), std::nullopt})) playing_->store(false);
}

boost::asio::awaitable<std::optional<std::string>> SystemAudio::play_checked(std::string pcm) {
  playing_->store(true);
  auto [reply, answer] = runtime::oneshot<std::expected<void, std::string>>();
  if (!commands_.send(audio_command::Play{samples_of(pcm), std::move(reply)})) {
    playing_->store(false);
    co_return std::string(kAudioThreadStopped);
  }
  auto result = co_await runtime::timeout(start_limit_, answer.receive());
  if (!result) co_return open_failure_text(fmt::format("the speaker did not open within {} ms", start_limit_.count()));
  if (!*result) co_return std::string(kAudioThreadStopped);
  if (!**result) co_return (**result).error();
  co_return std::nullopt;
}

void SystemAudio::stop_playback() {
  playing_->store(false);
  commands_.send(audio_command::StopPlayback{});
}

void SystemAudio::monitor(bool on) const { commands_.send(audio_command::Monitor{on}); }

void SystemAudio::dictate(std::optional<DictationFeed> feed) const {
  std::optional<DictationFeed> refused = feed;
  if (!commands_.send(audio_command::Dictate{std::move(feed)}) && refused && refused->stopped) {
    refused->stopped(std::string(kAudioThreadStopped));
  }
}

std::expected<SystemAudio, std::string> start_system_audio(DeviceOpener open,
                                                          std::chrono::milliseconds start_limit) {
  auto [sender, receiver] = audio_command_queue();
  auto playing = std::make_shared<std::atomic<bool>>(false);
  auto agent = std::make_shared<AgentSlot>();
  auto [level_sender, level_receiver] = runtime::watch<float>(0.0f);
  AudioThreadShared shared{playing, agent, std::move(level_sender)};
  try {
    std::thread thread([receiver = std::move(receiver), shared = std::move(shared), open = std::move(open)]() mutable {
      pthread_setname_np(pthread_self(), "zanvel-audio");
      run_system_audio(std::move(receiver), std::move(shared), std::move(open));
    });
    thread.detach();
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
  return SystemAudio(std::move(sender), std::move(playing), std::move(agent), std::move(level_receiver),
                     start_limit);
}

}  // namespace zanvel::agent
