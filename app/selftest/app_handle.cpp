#include "app/selftest/app_handle.h"

#include "app/shell/main_loop.h"

namespace zanvel::selftest {

AppHandle AppHandle::attach(shell::Shell& shell) {
  auto core = std::make_shared<Core>();
  core->shell = &shell;
  return AppHandle(std::move(core));
}

bool AppHandle::post(std::function<void(shell::Shell&)> step) const {
  {
    std::lock_guard lock(core_->mutex);
    if (core_->shell == nullptr) return false;
  }
  return shell::post([core = core_, step = std::move(step)] {
    // Only the main thread releases the shell, so it stays alive through this step.
    shell::Shell* shell = nullptr;
    {
      std::lock_guard lock(core->mutex);
      shell = core->shell;
    }
    if (shell != nullptr) step(*shell);
  });
}

std::expected<void, std::string> AppHandle::emit_all(std::string event, nlohmann::ordered_json payload) const {
  std::lock_guard lock(core_->mutex);
  if (core_->shell == nullptr) return std::unexpected(std::string("the app is gone"));
  if (auto sent = core_->shell->emit_all(std::move(event), std::move(payload)); !sent) {
    return std::unexpected(sent.error().message);
  }
  return {};
}

std::expected<void, std::string> AppHandle::emit_to(std::string label, std::string event,
                                                    nlohmann::ordered_json payload) const {
  std::lock_guard lock(core_->mutex);
  if (core_->shell == nullptr) return std::unexpected(std::string("the app is gone"));
  if (auto sent = core_->shell->emit_to(std::move(label), std::move(event), std::move(payload)); !sent) {
    return std::unexpected(sent.error().message);
  }
  return {};
}

bool AppHandle::request_exit(int code) const {
  return post([code](shell::Shell&) { shell::exit_event_loop(code); });
}

void AppHandle::release() const {
  std::lock_guard lock(core_->mutex);
  core_->shell = nullptr;
}

}  // namespace zanvel::selftest
