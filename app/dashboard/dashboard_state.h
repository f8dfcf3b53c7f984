// The dashboard's managed record: the shared services that the pages read and change, and that
// the voice agent and the chat are built from, made once at start-up. Every member guards itself
// (or sits behind the mutex beside it); the members never change identity.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/dashboard/one_at_a_time.h"
#include "app/dashboard/permission_facts.h"
#include "app/updater/update_status.h"
#include "core/agent/shared_services.h"
#include "core/chat/memory_port.h"
#include "core/cloud_context/shared_store.h"
#include "core/provider/provider_store.h"
#include "core/skills/mcp_server.h"
#include "core/skills/skills_store.h"

namespace zanvel::account {
class AccountService;
}
namespace zanvel::memory {
class MemoryStore;
}
namespace zanvel::capture {
class ActivityStore;
}
namespace zanvel::plugins {
class PluginManager;
}
namespace zanvel::proactive {
class ProactiveStore;
}
namespace zanvel::runtime {
class Runtime;
}
namespace zanvel::settings {
class SettingsStore;
}

namespace zanvel::dashboard {

// The skills store, used by short copies and saves under its mutex.
struct GuardedSkills {
  explicit GuardedSkills(skills::SkillsStore store) : store(std::move(store)) {}
  std::mutex mutex;
  skills::SkillsStore store;
};

// A prepared list of MCP servers with their statuses, shown instead of the live lists.
struct McpServerStatus {
  std::string phase;
  std::optional<std::string> reason;
  std::uint64_t tool_count = 0;
};

struct McpSnapshot {
  std::vector<mcp_servers::McpServer> servers;
  std::map<std::string, McpServerStatus> statuses;
};

struct GuardedMcpSnapshot {
  std::mutex mutex;
  std::optional<McpSnapshot> snapshot;
};

struct DashboardState {
  std::filesystem::path home;
  std::shared_ptr<settings::SettingsStore> settings;
  // None where the program runs without an account service (some self-tests).
  std::shared_ptr<account::AccountService> account;
  std::shared_ptr<provider::Provider> provider;
  // The chat's view of the memory folder, for the chat and the voice agent.
  std::shared_ptr<chat::MemoryStore> memory;
  // The memory folder's one store in this process, which the memory page reads and changes.
  std::shared_ptr<memory::MemoryStore> memory_store;
  // activity.sqlite; none when it could not be opened, and the pages that read it show nothing.
  std::shared_ptr<capture::ActivityStore> activity;
  // proactive.json, the process's one store on it.
  std::shared_ptr<proactive::ProactiveStore> proactive;
  std::shared_ptr<agent::SharedServices> services;
  std::shared_ptr<GuardedSkills> skills;
  // The one cloud context store of the run, over the same memory; one operation holds it at a time.
  std::shared_ptr<cloud_context::SharedCloudContext> cloud_context;
  // What the updates page shows; the updater service writes it too.
  std::shared_ptr<updater_service::UpdateStatus> updates = std::make_shared<updater_service::UpdateStatus>();
  // What the owners of the microphone, the display and the accessibility bus have told.
  std::shared_ptr<PermissionFacts> permissions;
  // Empty at start; only the screenshot fixture fills it.
  std::shared_ptr<GuardedMcpSnapshot> mcp_snapshot;
  // GitHub token saves and removals, one at a time.
  std::shared_ptr<OneAtATime> github_saves;
  // The app's one extension store and loader; made by its own start-up step.
  std::shared_ptr<plugins::PluginManager> plugins;
};

struct DashboardInputs {
  std::filesystem::path home;
  std::shared_ptr<settings::SettingsStore> settings;
  std::shared_ptr<account::AccountService> account;
  // The process's provider store, loaded by its own start-up step.
  std::shared_ptr<provider::Provider> provider;
  // With a runtime the shared services also hold the agent bridge.
  runtime::Runtime* runtime = nullptr;
  // The process's one secret store (the shared services open their own without one).
  std::shared_ptr<secrets::SecretStore> secrets;
  issue::Confirmer issue_confirmer;
};

// Builds the state from the home folder in a fixed order. Fails only without a provider store
// or a settings store; an activity store that does not open is left out.
std::expected<std::shared_ptr<DashboardState>, std::string> build_dashboard_state(DashboardInputs inputs);

}  // namespace zanvel::dashboard
