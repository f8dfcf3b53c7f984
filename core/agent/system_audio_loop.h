// The loop of the "zanvel-audio" thread: opens the devices while the agent captures, the
// onboarding monitors, the writer dictates or her reply plays, cuts the echo-cancelled microphone
// into 40 ms chunks for the agent and the dictation, hands reply audio to the speaker and reports
// its level and end, and closes the devices as soon as nothing needs them. Runs on that thread
// alone.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "core/agent/audio_commands.h"
#include "core/agent/system_audio.h"
#include "core/runtime/watch.h"

namespace zanvel::agent {

inline constexpr std::chrono::milliseconds kAudioPassWait{10};
inline constexpr int kFramesPerChunk = 4;  // 4 x 10 ms
inline constexpr std::uint32_t kPlaybackRate = 24'000;

// What the thread shares with every SystemAudio copy.
struct AudioThreadShared {
  std::shared_ptr<std::atomic<bool>> playing;
  std::shared_ptr<AgentSlot> agent;
  runtime::WatchSender<float> mic_level;
};

// "Zanvel can't use the microphone or speaker: <message>"
std::string open_failure_text(std::string_view message);

// Returns once the command queue is closed; the devices close with it.
void run_system_audio(AudioCommandReceiver commands, AudioThreadShared shared, DeviceOpener open);

}  // namespace zanvel::agent
