#include "app/chat_window/chat_window.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "app/chat_bridge/bridge.h"
#include "app/chat_commands/commands.h"
#include "app/chat_commands/turn_stream.h"
#include "app/windows/windows.h"
#include "core/agent/shared_services.h"
#include "core/chat/memory_repo.h"
#include "core/chat/session.h"
#include "core/chat/tools.h"
#include "core/home/home.h"
#include "core/log/log.h"
#include "core/runtime/task.h"
#include "core/util/find_in_path.h"
#include "core/util/launch_environment.h"
#include "core/util/spawn_program.h"

namespace zanvel::chat_window {
namespace {

constexpr const char* kCompanionName = "zanvel-chat";

class SystemCompanionApp final : public CompanionApp {
 public:
  std::optional<std::filesystem::path> locate() const override {
    const char* path = std::getenv("PATH");
    return find_companion(path ? path : "", home::user_home_dir());
  }

  std::expected<void, std::string> start(const std::filesystem::path& executable) const override {
    std::string program = executable.string();
    char* argv[] = {program.data(), nullptr};
    util::LaunchEnvironment environment;
    auto spawned = util::spawn_program(program, argv, environment.get());
    if (!spawned) return std::unexpected(std::error_code(spawned.error(), std::generic_category()).message());
    const pid_t pid = *spawned;
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return {};
  }
};

}  // namespace

const CompanionApp& system_companion_app() {
  static const SystemCompanionApp app;
  return app;
}

std::optional<std::filesystem::path> find_companion(std::string_view path_variable,
                                                    const std::optional<std::filesystem::path>& home) {
  if (auto found = util::find_in_path(kCompanionName, path_variable)) return found;
  if (home) {
    const auto candidate = *home / ".local" / "bin" / kCompanionName;
    if (util::is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

void open_async(shell::Shell& app, const CompanionApp& companion) {
  if (const auto executable = companion.locate()) {
    auto started = companion.start(*executable);
    if (started) return;
    log::write_line("chat: could not open Zanvel Chat: " + started.error());
  }
  open(app);
}

void open(shell::Shell& app) {
  if (auto existing = app.window(windows::kChatLabel)) {
    windows::bring_forward(*existing);
    return;
  }
  shell::WindowSettings settings = windows::chat_window_settings();
  // Placed by the window manager, it would go around the island's large, mostly clear window.
  if (const auto area = windows::work_area_under_pointer()) settings.position = windows::centred_in(*area, settings.size);
  settings.visible = false;
  auto created = app.create_window(std::move(settings));
  if (!created) {
    log::write_line("chat: failed to open chat window: " + created.error().message);
    return;
  }
  windows::set_window_icon(**created);
  windows::show_once_loaded(*created);
}

}  // namespace zanvel::chat_window

namespace zanvel::app {

std::expected<void, std::string> build_chat_state(shell::Shell& app, runtime::Runtime& runtime,
                                                  ChatStateInputs inputs) {
  if (app.states().get<chat_commands::ChatCommandState>()) return {};
  if (!inputs.provider) return std::unexpected(std::string("chat: no provider settings"));
  auto memory = inputs.memory ? inputs.memory : chat::open_repo_memory(inputs.home);
  auto tools = inputs.tools;
  if (!tools) {
    chat::ChatToolsOptions options;
    options.home = inputs.home;
    options.memory = memory;
    options.provider = inputs.provider;
    // The chat's own bundle: its GitHub caches and pending comment are its own.
    const auto services = agent::ports::shared_services(inputs.home, {.secrets = inputs.secrets, .settings = inputs.settings});
    options.connections = services->connections;
    app.states().manage(std::make_shared<ChatConnections>(ChatConnections{services->connections}));
    options.latest_turn = services->calendar_time;
    if (inputs.issue_confirmer) {
      options.issue_reporter = issue::home_reporter(inputs.home, inputs.settings.get(), std::move(inputs.issue_confirmer));
    }
    options.runtime = &runtime;
    options.plugins = inputs.plugins;
    tools = chat::make_chat_tools(std::move(options));
  }
  chat::ChatSessionOptions options;
  options.home = inputs.home;
  options.settings = inputs.settings;
  options.provider = inputs.provider;
  options.memory = memory;
  options.tools = tools;
  auto session = chat::ChatSession::create(std::move(options));
  auto turns = chat_commands::make_running_turns(runtime, inputs.provider, chat_commands::turn_event_sink(app));
  auto state = std::make_shared<chat_commands::ChatCommandState>(chat_commands::ChatCommandState{session, turns});
  if (!app.states().manage(state)) return {};
  runtime::spawn(runtime, chat_bridge::mirror_task(session->subscribe(), chat_bridge::shell_outlets(app)));
  chat_bridge::listen_island_events(app, runtime);
  return {};
}

}  // namespace zanvel::app
