#include "app/updater/restart.h"

#include <mutex>

#include "app/shell/main_loop.h"
#include "app/tray/tray.h"
#include "app/updater/service.h"
#include "core/log/log.h"
#include "core/runtime/task.h"

namespace zanvel::updater_service {
namespace {

std::mutex g_program_mutex;
std::optional<std::filesystem::path> g_program;

void restart_running_program() {
  tray::request_restart();
  shell::exit_event_loop(0);
}

boost::asio::awaitable<void> install_then_restart(std::shared_ptr<Service> service) {
  const bool installed = co_await service->install_on_restart();
  if (!installed) restart_running_program();
}

}  // namespace

void restart_app(shell::Shell& shell) {
  log::write_line("app: restarting");
  auto service = shell.states().get<Service>();
  if (!service) {
    restart_running_program();
    return;
  }
  runtime::spawn(*service->parts().runtime, install_then_restart(service));
}

void restart_into(const std::filesystem::path& program) {
  {
    std::lock_guard lock(g_program_mutex);
    g_program = program;
  }
  restart_running_program();
}

std::optional<std::filesystem::path> restart_program() {
  std::lock_guard lock(g_program_mutex);
  return g_program;
}

RestartCommand restart_command(const std::optional<std::filesystem::path>& installed,
                               const std::vector<std::string>& args, const std::filesystem::path& running) {
  if (installed) return {*installed, {installed->string()}};
  return {running, args};
}

}  // namespace zanvel::updater_service
