// The desktop app's host of the voice agent: starts the "zanvel-audio" thread, builds the agent's
// bundle from the dashboard's shared services and the desktop ports, spawns the agent, registers
// both as `VoiceState`, and mirrors the agent's state into the island for the app's lifetime.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "app/island/live_state.h"
#include "app/shell/shell.h"
#include "app/startup/platform_ports.h"
#include "core/account/account_service.h"
#include "core/agent/agent_handle.h"
#include "core/agent/system_audio.h"
#include "core/runtime/runtime.h"
#include "core/screen/lessons/ink_sink.h"
#include "core/screen/screen_service.h"
#include "core/settings/settings_store.h"

namespace zanvel::voice_bridge {

// Registered once; the writer, onboarding and updater reach the agent and the audio through it.
struct VoiceState {
  agent::AgentHandle agent;
  std::shared_ptr<agent::SystemAudio> audio;
};

struct BridgeInputs {
  shell::Shell* app = nullptr;
  runtime::Runtime* runtime = nullptr;
  std::shared_ptr<settings::SettingsStore> settings = {};
  std::shared_ptr<account::AccountService> account = {};
  // Both none without an X display: the agent then has no screen and no desktop tools.
  const app::PlatformPorts* ports = nullptr;
  std::shared_ptr<screen::ScreenService> screen = {};
  agent::DeviceOpener open_devices = agent::system_device_opener();
  // The drawing engine of the draw and replay_lesson tools and where lessons are saved; without
  // an engine drawing is off.
  std::shared_ptr<screen::lessons::InkSink> ink = {};
  std::filesystem::path lessons_folder = {};
};

// Fails with "voice needs the dashboard state" when the dashboard is not registered (nothing is
// started then), or with the error that kept the audio thread or the live sessions from starting.
std::expected<void, std::string> start(BridgeInputs inputs);

// Writes the agent's state into the island's record; the nudge only when it differs from
// `previous_nudge`, the nudge of the state seen before.
void apply_to_island(island::AppState& island, const agent::AgentState& state, const std::string& previous_nudge);

using IslandLookup = std::function<std::shared_ptr<island::LiveAppState>()>;
// Told each new phase of the agent (the onboarding's hello follows it).
using PhaseWatch = std::function<void(agent::AgentPhase)>;

// Until the state watch closes: each change (the latest only) into the island when it is there,
// and each change of phase to `on_phase`.
boost::asio::awaitable<void> watch_state(IslandLookup island, runtime::WatchReceiver<agent::AgentState> states,
                                         PhaseWatch on_phase = {});

// Until the notices close: each finished exchange's reply to the onboarding's hello. A receiver
// that fell behind goes on with the oldest notice still held.
boost::asio::awaitable<void> forward_events(shell::Shell& app, runtime::BroadcastReceiver<agent::AgentNotice> notices);

// Until the level watch closes: each microphone level to the onboarding's microphone check.
boost::asio::awaitable<void> onboarding_mic_check(shell::Shell& app, runtime::WatchReceiver<float> levels);

}  // namespace zanvel::voice_bridge
