// Opening the chat: the companion chat app when it is installed, else the built-in chat window;
// and the chat state that the chat commands use, built once at start-up. Window functions run
// on the main thread only.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/shell.h"
#include "core/issue/report.h"
#include "core/chat/memory_port.h"
#include "core/connections/services.h"
#include "core/runtime/runtime.h"

namespace zanvel::secrets {
class SecretStore;
}
namespace zanvel::settings {
class SettingsStore;
}
namespace zanvel::plugins {
class PluginManager;
}
namespace zanvel::provider {
class Provider;
}
namespace zanvel::chat {
class ChatTools;
}

namespace zanvel::chat_window {

// The companion chat app: "zanvel-chat" on PATH or in ~/.local/bin.
class CompanionApp {
 public:
  virtual ~CompanionApp() = default;
  virtual std::optional<std::filesystem::path> locate() const = 0;
  // Starts the app with no arguments; the system's error text when that fails.
  virtual std::expected<void, std::string> start(const std::filesystem::path& executable) const = 0;
};

// The companion app of this system; a detached thread reaps each started process.
const CompanionApp& system_companion_app();

// The first executable "zanvel-chat" among `path_variable`'s folders, then `home`/.local/bin.
std::optional<std::filesystem::path> find_companion(std::string_view path_variable,
                                                    const std::optional<std::filesystem::path>& home);

// Starts the companion app when it is there and starts; otherwise opens the built-in window.
void open_async(shell::Shell& app, const CompanionApp& companion = system_companion_app());

// Opens or brings forward the built-in chat window; a new one is centred on the display under
// the pointer.
void open(shell::Shell& app);

}  // namespace zanvel::chat_window

namespace zanvel::app {

// The connection services of the chat's tools, as a managed state, so that services started
// later in the start-up (the sub-agents) can join them before the chat runs a tool.
struct ChatConnections {
  std::shared_ptr<connections::ConnectionServices> services;
};

struct ChatStateInputs {
  std::filesystem::path home = {};
  std::shared_ptr<settings::SettingsStore> settings = {};
  std::shared_ptr<provider::Provider> provider = {};
  std::shared_ptr<chat::MemoryStore> memory = {};  // null: the store of `home`
  std::shared_ptr<chat::ChatTools> tools = {};     // null: the chat tools over the inputs above
  std::shared_ptr<secrets::SecretStore> secrets = {};  // the process's store; null: one of `home`
  // Shows a report to the user before it is filed; empty: the chat does not offer report_issue.
  issue::Confirmer issue_confirmer = {};
  std::shared_ptr<plugins::PluginManager> plugins = {};  // the loaded extensions; null: none
};

// Builds the chat session, starts the bridge's mirror on the runtime, listens to the island's
// chat events and registers the chat state; a second call leaves the first state in place.
std::expected<void, std::string> build_chat_state(shell::Shell& app, runtime::Runtime& runtime,
                                                  ChatStateInputs inputs);

}  // namespace zanvel::app
