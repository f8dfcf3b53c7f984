#include "app/commands/inputs.h"

namespace zanvel::commands {

std::string missing_argument_error(std::string_view command, std::string_view key) {
  return fmt::format("command {}: missing required argument `{}`", command, key);
}

std::string invalid_argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  return fmt::format("command {}: invalid argument `{}`: {}", command, key, reason);
}

std::string missing_state_error(std::string_view command, std::string_view parameter) {
  return fmt::format("command {}: core state `{}` is not registered", command, parameter);
}

std::string not_a_web_view_error(std::string_view command, std::string_view label) {
  return fmt::format("command {}: the calling window '{}' is not a web-view window", command, label);
}

std::string no_app_error(std::string_view command) {
  return fmt::format("command {}: the application is not running", command);
}

std::string not_found_error(std::string_view command) {
  return fmt::format("command {} not found", command);
}

std::expected<CallingWindow::Value, std::string> CallingWindow::obtain(const Call& call) const {
  if (call.core.app == nullptr) return std::unexpected(no_app_error(call.command));
  std::shared_ptr<shell::Window> window = call.core.app->window(call.window_label);
  if (!window || window->is_closed() || window->web_view() == nullptr) {
    return std::unexpected(not_a_web_view_error(call.command, call.window_label));
  }
  return window;
}

std::expected<App::Value, std::string> App::obtain(const Call& call) const {
  if (call.core.app == nullptr) return std::unexpected(no_app_error(call.command));
  return std::ref(*call.core.app);
}

}  // namespace zanvel::commands
