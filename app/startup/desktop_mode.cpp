#include "app/startup/desktop_mode.h"

#include <glib-unix.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/commands/dispatch.h"
#include "app/context/context.h"
#include "app/meeting/call_watch.h"
#include "app/shell/main_loop.h"
#include "app/shell/single_instance.h"
#include "app/startup/child_reaper.h"
#include "app/startup/failure_dialog.h"
#include "app/startup/links.h"
#include "app/startup/session_bus_watch.h"
#include "app/startup/startup.h"
#include "app/tray/tray.h"
#include "app/updater/restart.h"
#include "core/home/home.h"
#include "core/log/log.h"
#include "core/util/child_process.h"
#include "core/util/file_mask.h"
#include "core/util/launch_environment.h"
#include "platform/linux/atspi_helper/helper_client.h"

namespace zanvel::app {
namespace {

// How long the web view's processes may take to end once the shell is gone.
constexpr std::chrono::milliseconds kWebProcessGrace{3000};
// How long a quit waits for the notes of a call being recorded; its tracks are complete at once.
constexpr std::chrono::seconds kMeetingNotesAtQuit{30};

void write_stderr_line(const std::string& text) {
  std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The shell once it exists, for second starts that arrive through the instance socket.
struct ShellSlot {
  shell::Shell* shell = nullptr;
};

std::filesystem::path working_folder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::filesystem::path{} : folder;
}

// Replaces this process with `command`; returns only when that fails.
void exec_restart(const updater_service::RestartCommand& command) {
  std::vector<char*> argv;
  for (const std::string& arg : command.argv) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  // The new start sets its own variables again, as the user had none of them.
  util::LaunchEnvironment environment;
  // The new start keeps the user's mask as the one to give its own programs.
  util::restore_user_file_mask();
  execve(command.program.c_str(), argv.data(), environment.get());
  util::owner_only_file_mask();
}

// The installed program after an install, else (or when that cannot start) this program again:
// by its own path, which names the process as the program (the kernel names it after the file
// executed), or through /proc/self/exe when that path holds it no longer.
void start_again(const std::vector<std::string>& args) {
  if (auto installed = updater_service::restart_program()) {
    exec_restart(updater_service::restart_command(installed, args, {}));
    write_stderr_line("app: restart failed: the installed program could not be started");
  }
  if (auto running = util::current_exe()) exec_restart(updater_service::restart_command(std::nullopt, args, *running));
  exec_restart(updater_service::restart_command(std::nullopt, args, "/proc/self/exe"));
  write_stderr_line("app: restart failed: the program could not be started again");
}

// The home and web-view folders, made owner-only before the shell's web views would make them
// with the default modes. When they cannot be made, the views keep nothing on disk; a home
// folder that fails is then reported by the start-up's own home folder step.
std::optional<std::filesystem::path> prepared_webview_data_dir() {
  auto folder = home::prepare_webview_data_dir();
  if (!folder) {
    log::write_line("app: web view data not kept: " + folder.error().message());
    return std::nullopt;
  }
  return *folder;
}

// Runs the start-up inside the loop; its failure is shown in a dialog as well, since a start from
// the desktop has no terminal, and ends the loop with code 101.
void post_setup(StartupState& state) {
  shell::post([&state] {
    auto done = setup(state);
    if (!done) {
      std::string line = "Failed to setup app: " + done.error();
      log::write_line(line);
      write_stderr_line(line);
      show_failure_dialog(line);
      shell::exit_event_loop(101);
    }
  });
}

// SIGTERM (the setup program closing the running copy, a session's end) quits as the tray's Quit.
gboolean quit_on_terminate(gpointer data) {
  auto* slot = static_cast<ShellSlot*>(data);
  if (slot->shell != nullptr) {
    tray::handle_tray_event(*slot->shell, "tray-quit");
  } else {
    shell::exit_event_loop(0);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int run_desktop_mode(const std::vector<std::string>& args) {
  if (auto loop = shell::init_main_loop(context::program_identity()); !loop) {
    write_stderr_line("Error: " + loop.error().message);
    return 1;
  }
  auto slot = std::make_shared<ShellSlot>();
  auto claim = shell::SingleInstance::claim(
      shell::instance_socket_path("zanvel"), shell::SecondStart{args, working_folder()},
      [slot](shell::SecondStart start) {
        if (slot->shell != nullptr) {
          on_second_instance(*slot->shell, start);
        }
      });
  if (!claim) {
    write_stderr_line("Error: " + claim.error().message);
    return 1;
  }
  if (claim->outcome == shell::SingleInstance::Outcome::HandedOver) {
    return 0;
  }

  auto record = context::generate_context();
  if (!record) {
    write_stderr_line("the generated context failed during creation: " + record.error().message);
    return 101;
  }
  auto runtime = runtime::Runtime::create();
  if (!runtime) {
    write_stderr_line("Error: " + runtime.error().message);
    return 1;
  }
  auto dispatcher = std::make_shared<commands::Dispatcher>(commands::build_command_table(),
                                                           commands::CoreHandles{nullptr, nullptr, runtime->get()});
  auto config = context::shell_config(*record, commands::invoke_handler(dispatcher), prepared_webview_data_dir());
  // The shell holds the served files now; drop the record's copy.
  record->assets = shell::AssetTable({}, {});
  auto built = shell::Shell::create(std::move(config));
  if (!built) {
    write_stderr_line("Error: " + built.error().message);
    return 1;
  }
  std::unique_ptr<shell::Shell> app = std::move(*built);
  dispatcher->attach_app(*app);
  slot->shell = app.get();

  const guint terminate_source = g_unix_signal_add(SIGTERM, quit_on_terminate, slot.get());
  StartupState state{app.get(), runtime->get(), &*record, args, {}, nullptr, std::nullopt, nullptr, nullptr, nullptr, nullptr};
  post_setup(state);
  int code = 0;
  {
    SessionBusWatch session_end;
    code = shell::run_event_loop();
  }
  g_source_remove(terminate_source);

  slot->shell = nullptr;
  finish_meetings(*app, **runtime, kMeetingNotesAtQuit);
  (*runtime)->shutdown();
  app.reset();
  claim->handle.reset();
  if (tray::restart_requested()) {
    platform::atspi_helper::HelperClient::instance().stop();
    reap_children_for_restart(kWebProcessGrace);
    start_again(args);
  }
  return code;
}

}  // namespace zanvel::app
