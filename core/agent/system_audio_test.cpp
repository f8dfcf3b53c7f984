#include "core/agent/system_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "audio/pcm.h"
#include "audio/simulated/simulated_host.h"
#include "core/agent/system_audio_loop.h"
#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::agent {
namespace {

using namespace std::chrono_literals;
using audio::DataFlow;
using audio::SampleFormat;

// A tone of `length` as 24 kHz PCM16.
std::string tone(std::chrono::milliseconds length, float amplitude = 0.5f) {
  std::vector<float> samples(static_cast<std::size_t>(length.count()) * 24);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = amplitude * std::sin(static_cast<float>(i) * 0.115f);
  const auto bytes = audio::f32_to_pcm16(samples);
  return std::string(bytes.begin(), bytes.end());
}

// The start's answer, waited for on a runtime of the test's own.
std::optional<std::string> start(SystemAudio& audio) {
  static auto loop = *runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
  auto answer = runtime::testing::run_bounded(*loop, audio.start());
  return answer ? *answer : std::optional<std::string>("the start did not answer");
}

std::optional<std::string> play_checked(SystemAudio& audio, std::string pcm) {
  static auto loop = *runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
  auto answer = runtime::testing::run_bounded(*loop, audio.play_checked(std::move(pcm)));
  return answer ? *answer : std::optional<std::string>("the play did not answer");
}

// Collects what the audio thread sends to the agent.
struct AgentEnd {
  AgentEnd() {
    auto [made, box] = open_agent_queues();
    handle.emplace(std::move(made));
    mailbox.emplace(std::move(box));
  }

  // The next command of type C, skipping others; none within `limit`.
  template <class C>
  std::optional<C> next(std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      while (auto command = mailbox->commands.try_recv()) {
        if (auto* wanted = std::get_if<C>(&*command)) return std::move(*wanted);
      }
      std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
  }

  std::optional<AgentHandle> handle;
  std::optional<AgentMailbox> mailbox;
};

struct SimulatedAudio {
  SimulatedAudio() {
    input = host->add_device({"mic", DataFlow::Capture, {16000, 1, SampleFormat::I16}, {}, {}, {}, {}});
    output = host->add_device({"speaker", DataFlow::Render, {48000, 2, SampleFormat::F32}, {}, {}, {}, {}});
    host->set_default_input(input);
    host->set_default_output(output);
    host->set_near_end(std::vector<float>(16000 * 30, 0.3f), 16000, 0ns);
    host->start_realtime();
  }

  DeviceOpener opener() {
    return [host = host](DeviceNeed need) -> std::expected<std::unique_ptr<audio::device::AudioDevices>, audio::AudioError> {
      auto selection = need == DeviceNeed::SpeakerOnly ? audio::device::output_selection(*host)
                                                       : audio::device::default_selection(*host);
      if (!selection) return std::unexpected(selection.error());
      return audio::device::open_devices(host, *selection);
    };
  }

  std::shared_ptr<audio::SimulatedHost> host = std::make_shared<audio::SimulatedHost>();
  std::shared_ptr<audio::PlatformDevice> input;
  std::shared_ptr<audio::PlatformDevice> output;
};

// Waits up to 5 s for the level watch to show `value`.
bool level_becomes(runtime::WatchReceiver<float> level, float value) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (level.borrow() == value) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

TEST(SystemAudio, StartSendsPeaksAndFortyMillisecondChunksOnceTheAgentIsSet) {
  SimulatedAudio sim;
  auto audio = start_system_audio(sim.opener());
  ASSERT_TRUE(audio) << audio.error();
  EXPECT_EQ(start(*audio), std::nullopt);
  // The level moves while the slot is still empty.
  auto level = audio->mic_level();
  const auto version = level.version();
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (level.version() == version && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  EXPECT_GT(level.version(), version);

  AgentEnd agent;
  ASSERT_TRUE(audio->agent()->set(*agent.handle));
  EXPECT_FALSE(audio->agent()->set(*agent.handle));
  ASSERT_TRUE(agent.next<command::MicPeak>());
  auto chunk = agent.next<command::MicAudio>();
  ASSERT_TRUE(chunk);
  chunk = agent.next<command::MicAudio>();
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->pcm.size(), 1280u);
  EXPECT_FLOAT_EQ(chunk->level, audio::pcm16_level(chunk->pcm));

  EXPECT_EQ(start(*audio), std::nullopt);  // already open
  audio->stop();
  EXPECT_TRUE(level_becomes(level, 0.0f));
}

// The thread over the simulated devices, its agent slot filled.
class SystemAudioWithAgent : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = start_system_audio(sim.opener());
    ASSERT_TRUE(made) << made.error();
    audio.emplace(std::move(*made));
    audio->agent()->set(*agent.handle);
  }
  SimulatedAudio sim;
  AgentEnd agent;
  std::optional<SystemAudio> audio;
};

TEST_F(SystemAudioWithAgent, PlayReportsLevelsAndTheEndOfPlayback) {
  auto pcm = tone(200ms);
  pcm.push_back('\x7F');  // an odd byte is ignored
  audio->play(pcm);
  EXPECT_TRUE(audio->is_playing());
  auto level = agent.next<command::OutputLevel>();
  ASSERT_TRUE(level);
  EXPECT_GT(level->level, 0.5f);
  ASSERT_TRUE(agent.next<command::PlaybackFinished>());
  EXPECT_FALSE(audio->is_playing());
  // Nothing needs the devices any more: they close.
  EXPECT_TRUE(level_becomes(audio->mic_level(), 0.0f));
}

TEST_F(SystemAudioWithAgent, StopPlaybackSilencesWithoutAFinish) {
  EXPECT_EQ(start(*audio), std::nullopt);
  audio->play(tone(6000ms));  // more than the device queue holds
  ASSERT_TRUE(agent.next<command::OutputLevel>());
  audio->stop_playback();
  EXPECT_FALSE(audio->is_playing());
  for (;;) {
    auto next = agent.next<command::OutputLevel>();
    ASSERT_TRUE(next);
    if (next->level == 0.0f) break;
  }
  EXPECT_FALSE(agent.next<command::PlaybackFinished>(300ms));
  // Still capturing: the chunks go on.
  EXPECT_TRUE(agent.next<command::MicAudio>());
}

TEST_F(SystemAudioWithAgent, DeviceLossEndsTheConversationAndClosesTheDevices) {
  EXPECT_EQ(start(*audio), std::nullopt);
  ASSERT_TRUE(agent.next<command::MicAudio>());
  sim.host->raise_error(DataFlow::Capture, {audio::PlatformErrorKind::DeviceNotAvailable, "unplugged"});
  auto ended = agent.next<command::EndConversation>();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(ended->reason.starts_with("the microphone or speaker stopped: ")) << ended->reason;
  EXPECT_TRUE(level_becomes(audio->mic_level(), 0.0f));
  // The next start opens them afresh.
  EXPECT_EQ(start(*audio), std::nullopt);
  EXPECT_TRUE(agent.next<command::MicAudio>());
}

TEST_F(SystemAudioWithAgent, AnEmptyPlayOpensTheDevicesAndEndsLikeAnyPlayback) {
  audio->play("\x01");  // fewer than two bytes: no sample
  EXPECT_TRUE(audio->is_playing());
  ASSERT_TRUE(agent.next<command::PlaybackFinished>());
  EXPECT_FALSE(audio->is_playing());
  EXPECT_TRUE(level_becomes(audio->mic_level(), 0.0f));
}

TEST_F(SystemAudioWithAgent, StopAndStopPlaybackEndPlayingAtOnce) {
  for (const bool whole_stop : {false, true}) {
    audio->play(tone(6000ms));
    ASSERT_TRUE(agent.next<command::OutputLevel>());  // the thread took the play
    if (whole_stop) {
      audio->stop();
    } else {
      audio->stop_playback();
    }
    EXPECT_FALSE(audio->is_playing()) << whole_stop;
    EXPECT_TRUE(level_becomes(audio->mic_level(), 0.0f)) << whole_stop;
    EXPECT_FALSE(audio->is_playing()) << whole_stop;
  }
}

// What a dictation feed received.
class DictationEnd {
 public:
  DictationFeed feed() {
    return {.audio = [this](std::vector<float> samples, float level) {
              std::lock_guard lock(mutex_);
              chunks_.push_back({std::move(samples), level});
            },
            .stopped = [this](std::string error) {
              std::lock_guard lock(mutex_);
              stopped_ = std::move(error);
            }};
  }
  struct Chunk {
    std::vector<float> samples;
    float level;
  };
  // The chunks once there are `count`; what there is after 5 s otherwise.
  std::vector<Chunk> chunks(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (chunks_.size() >= count || std::chrono::steady_clock::now() > deadline) return chunks_;
      }
      std::this_thread::sleep_for(2ms);
    }
  }
  // Why the feed was stopped, once it was; none after `limit`.
  std::optional<std::string> stopped(std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopped_ || std::chrono::steady_clock::now() > deadline) return stopped_;
      }
      std::this_thread::sleep_for(2ms);
    }
  }

 private:
  std::mutex mutex_;
  std::vector<Chunk> chunks_;
  std::optional<std::string> stopped_;
};

TEST_F(SystemAudioWithAgent, ADictationGetsFortyMillisecondChunksUntilItEnds) {
  DictationEnd dictation;
  audio->dictate(dictation.feed());
  const auto chunks = dictation.chunks(3);
  ASSERT_GE(chunks.size(), 3u);
  // The first chunk may miss frames from before the feed was set.
  EXPECT_EQ(chunks[1].samples.size(), 640u);
  EXPECT_EQ(chunks[2].samples.size(), 640u);
  EXPECT_FLOAT_EQ(chunks[2].level, audio::f32_level(chunks[2].samples));
  // The agent does not capture: it gets nothing.
  EXPECT_FALSE(agent.next<command::MicAudio>(200ms));

  // Her reply ending leaves the devices open for the dictation.
  audio->play(tone(40ms));
  ASSERT_TRUE(agent.next<command::PlaybackFinished>());
  const std::size_t before = dictation.chunks(0).size();
  EXPECT_GT(dictation.chunks(before + 2).size(), before + 1);

  audio->dictate(std::nullopt);
  EXPECT_TRUE(level_becomes(audio->mic_level(), 0.0f));
  const std::size_t after = dictation.chunks(0).size();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(dictation.chunks(0).size(), after);
  EXPECT_EQ(dictation.stopped(0ms), std::nullopt);
}

TEST_F(SystemAudioWithAgent, ADictationIsToldWhenTheDevicesFail) {
  DictationEnd dictation;
  audio->dictate(dictation.feed());
  ASSERT_FALSE(dictation.chunks(1).empty());
  sim.host->raise_error(DataFlow::Capture, {audio::PlatformErrorKind::DeviceNotAvailable, "unplugged"});
  auto stopped = dictation.stopped();
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(stopped->starts_with("Zanvel can't use the microphone or speaker: ")) << *stopped;
  EXPECT_TRUE(level_becomes(audio->mic_level(), 0.0f));
}

bool stops_playing(const SystemAudio& audio) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (audio.is_playing() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  return !audio.is_playing();
}

TEST(SystemAudio, StartFailuresAreTheirTexts) {
  SimulatedAudio no_microphone;
  no_microphone.host->set_default_input(nullptr);
  auto audio = start_system_audio(no_microphone.opener());
  ASSERT_TRUE(audio);
  EXPECT_EQ(start(*audio), "Zanvel can't use the microphone or speaker: " +
                                audio::AudioError::no_default_endpoint("input").to_string());
  // A play needs no microphone: it plays on the speaker alone and ends.
  audio->play(tone(100ms));
  EXPECT_TRUE(stops_playing(*audio));
  // A dictation that finds no device is told why.
  DictationEnd dictation;
  audio->dictate(dictation.feed());
  EXPECT_EQ(dictation.stopped(), "Zanvel can't use the microphone or speaker: " +
                                     audio::AudioError::no_default_endpoint("input").to_string());

  auto [sender, receiver] = audio_command_queue();
  auto [level_sender, level] = runtime::watch<float>(0.0f);
  { auto gone = std::move(receiver); }
  SystemAudio stopped(sender, std::make_shared<std::atomic<bool>>(false), std::make_shared<AgentSlot>(), level);
  EXPECT_EQ(start(stopped), "The audio thread has stopped.");
  DictationEnd refused;
  stopped.dictate(refused.feed());
  EXPECT_EQ(refused.stopped(), "The audio thread has stopped.");
  // A play the stopped thread refuses leaves the flag clear.
  stopped.play(tone(100ms));
  EXPECT_FALSE(stopped.is_playing());
}

// The speaker test and her voice play without a microphone: only the speaker opens. Without a
// speaker the play drops its samples, and the log names the missing output.
TEST(SystemAudio, APlaybackOpensTheSpeakerAlone) {
  SimulatedAudio no_microphone;
  no_microphone.host->set_default_input(nullptr);
  auto audio = start_system_audio(no_microphone.opener());
  ASSERT_TRUE(audio);
  EXPECT_EQ(play_checked(*audio, tone(100ms)), std::nullopt);
  const auto heard = [&] {
    const std::vector<float> played = no_microphone.host->played();
    return std::any_of(played.begin(), played.end(), [](float sample) { return sample != 0.0f; });
  };
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!heard() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  EXPECT_TRUE(heard()) << "nothing reached the speaker";
  EXPECT_TRUE(stops_playing(*audio));

  SimulatedAudio no_speaker;
  no_speaker.host->set_default_output(nullptr);
  auto silent = start_system_audio(no_speaker.opener());
  ASSERT_TRUE(silent);
  const std::size_t earlier = util::testing::log_text().size();
  EXPECT_EQ(play_checked(*silent, tone(100ms)), "Zanvel can't use the microphone or speaker: " +
                                                    audio::AudioError::no_default_endpoint("output").to_string());
  EXPECT_TRUE(stops_playing(*silent));
  const auto logged = [&] {
    return util::testing::log_text().find("audio: could not open the devices: " +
                                               audio::AudioError::no_default_endpoint("output").to_string(),
                                               earlier) != std::string::npos;
  };
  const auto log_deadline = std::chrono::steady_clock::now() + 5s;
  while (!logged() && std::chrono::steady_clock::now() < log_deadline) std::this_thread::sleep_for(2ms);
  EXPECT_TRUE(logged()) << util::testing::log_text().substr(earlier);
}

TEST(SystemAudio, AStartThatTakesTooLongFailsLikeAnOpen) {
  DeviceOpener slow = [](DeviceNeed) -> std::expected<std::unique_ptr<audio::device::AudioDevices>, audio::AudioError> {
    std::this_thread::sleep_for(300ms);
    return std::unexpected(audio::AudioError::no_default_endpoint("input"));
  };
  auto audio = start_system_audio(std::move(slow), 50ms);
  ASSERT_TRUE(audio);
  EXPECT_EQ(start(*audio), "Zanvel can't use the microphone or speaker: the devices did not open within 50 ms");
}

// On a private PulseAudio null sink (scripts/with-audio.sh); skipped where none runs.
class SystemAudioOnSoundServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("PULSE_SERVER") == nullptr) GTEST_SKIP() << "no sound server (PULSE_SERVER is unset)";
    auto made = start_system_audio(system_device_opener());
    ASSERT_TRUE(made) << made.error();
    audio.emplace(std::move(*made));
    audio->agent()->set(*agent.handle);
  }
  AgentEnd agent;
  std::optional<SystemAudio> audio;
};

TEST_F(SystemAudioOnSoundServer, StartsGivesChunksPlaysAndFinishes) {
  ASSERT_EQ(start(*audio), std::nullopt);
  ASSERT_TRUE(agent.next<command::MicAudio>());
  auto chunk = agent.next<command::MicAudio>();
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->pcm.size(), 1280u);
  audio->play(tone(300ms));
  auto level = agent.next<command::OutputLevel>();
  ASSERT_TRUE(level);
  EXPECT_GT(level->level, 0.0f);
  EXPECT_TRUE(agent.next<command::PlaybackFinished>());
  audio->stop();
}

TEST_F(SystemAudioOnSoundServer, ADictationHearsTheMicrophone) {
  DictationEnd dictation;
  audio->dictate(dictation.feed());
  const auto chunks = dictation.chunks(3);
  ASSERT_GE(chunks.size(), 3u);
  EXPECT_EQ(chunks[2].samples.size(), 640u);
  audio->dictate(std::nullopt);
  EXPECT_TRUE(level_becomes(audio->mic_level(), 0.0f));
  EXPECT_EQ(dictation.stopped(0ms), std::nullopt);
}

// Ends the sound server: only a private one of scripts/with-audio.sh, run alone.
TEST_F(SystemAudioOnSoundServer, LosingTheServerEndsTheConversation) {
  if (std::string_view(std::getenv("PULSE_SERVER")).find("/zanvel-audio.") == std::string_view::npos) {
    GTEST_SKIP() << "not a private sound server";
  }
  ASSERT_EQ(start(*audio), std::nullopt);
  ASSERT_TRUE(agent.next<command::MicAudio>());
  ASSERT_EQ(std::system("pactl exit"), 0);
  auto ended = agent.next<command::EndConversation>(10'000ms);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(ended->reason.starts_with("the microphone or speaker stopped: ")) << ended->reason;
}

}  // namespace
}  // namespace zanvel::agent
