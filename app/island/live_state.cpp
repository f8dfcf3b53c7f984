#include "app/island/live_state.h"

#include "app/shell/main_loop.h"
#include "app/shell/shell.h"
#include "core/log/log.h"

namespace zanvel::island {

void emit_app_state(shell::Shell& app, const AppState& state) {
  // Before the island window opens there is nobody to tell: its page takes the whole state when ready.
  if (shell::on_main_thread() && !app.window("island")) return;
  auto sent = app.emit_to("island", "app-state", to_json(state));
  if (!sent) log::write_line("bridge: failed to emit app-state: " + sent.error().message);
}

std::shared_ptr<LiveAppState> LiveAppState::for_shell(shell::Shell& app, AppState initial) {
  return std::make_shared<LiveAppState>(std::move(initial),
                                        [&app](const AppState& state) { emit_app_state(app, state); });
}

AppState LiveAppState::snapshot() const {
  std::lock_guard lock(mutex_);
  return state_.clone();
}

void LiveAppState::update(const std::function<void(AppState&)>& change) {
  AppState copy;
  {
    std::lock_guard lock(mutex_);
    change(state_);
    copy = state_.clone();
  }
  emit_(copy);
  std::vector<std::function<void(const AppState&)>> watchers;
  {
    std::lock_guard lock(watchers_mutex_);
    watchers = watchers_;
  }
  for (const auto& changed : watchers) changed(copy);
}

void LiveAppState::publish() { emit_(snapshot()); }

void LiveAppState::on_update(std::function<void(const AppState&)> changed) {
  std::lock_guard lock(watchers_mutex_);
  watchers_.push_back(std::move(changed));
}

void LiveAppState::show_chat(std::vector<chat::ChatLine> lines, bool replying, bool streaming, std::string action) {
  update([&](AppState& state) {
    state.chat = std::move(lines);
    state.chat_replying = replying;
    state.chat_streaming = streaming;
    state.chat_action = std::move(action);
  });
}

void manage_live_state(shell::Shell& app, std::shared_ptr<LiveAppState> live) {
  app.states().manage<chat_commands::IslandChatView>(live);
  app.states().manage(std::move(live));
}

}  // namespace zanvel::island
