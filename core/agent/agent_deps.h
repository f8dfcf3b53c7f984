// What the voice agent is started with: its options (AgentConfig) and the shared handles it
// keeps for its whole life (AgentDeps). Optional handles are null when absent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/agent/agent_ports.h"
#include "core/agent/latency_history.h"
#include "core/chat/memory_port.h"
#include "core/input_tools/input_tools.h"
#include "core/runtime/clock.h"
#include "core/settings/settings_store.h"

namespace zanvel::provider {
class Provider;
}
namespace zanvel::screen {
class ScreenTools;
}

namespace zanvel::agent {

struct SharedServices;

struct AgentConfig {
  std::optional<std::string> tour_prompt;
  std::optional<std::string> initial_text;
  std::optional<runtime::Clock::duration> idle_timeout;
  bool text_only = false;
  bool platform_speech = false;
  bool companion_app_installed = false;
  bool vek_installed = false;
  std::uint8_t platform_kind = 2;
};

struct AgentDeps {
  std::shared_ptr<settings::SettingsStore> settings;
  std::shared_ptr<chat::MemoryStore> memory;
  std::shared_ptr<LiveSessions> live;
  std::shared_ptr<AudioDevice> audio;
  std::shared_ptr<ScreenCapture> screen;
  std::shared_ptr<Transcriber> transcriber;
  std::shared_ptr<ExtensionHost> extensions;
  std::shared_ptr<provider::Provider> provider;
  std::shared_ptr<SharedServices> services;
  std::shared_ptr<chat::PassModel> memory_model;
  std::shared_ptr<LatencyHistory> latency_log;
  std::shared_ptr<input_tools::InputTools> desktop;
  std::shared_ptr<screen::ScreenTools> screen_tools;
};

namespace ports {

// The bundle with the null devices, `services` (none: the shared services of the settings file's
// folder when they can be prepared), and every other optional handle absent.
AgentDeps default_deps(std::shared_ptr<settings::SettingsStore> settings, std::shared_ptr<chat::MemoryStore> memory,
                       std::shared_ptr<LiveSessions> live, std::shared_ptr<SharedServices> services = nullptr);

}  // namespace ports

}  // namespace zanvel::agent
