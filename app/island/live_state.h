// The live island view state: one mutex-guarded `AppState`, kept as a managed state of the shell.
// Every change is made under the lock, the whole record is copied there, and the copy is sent as
// "app-state" to the island after the lock is released. Safe to call from any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/chat_commands/island_chat.h"
#include "app/island/view_state.h"

namespace zanvel::shell {
class Shell;
}

namespace zanvel::island {

// Emits "app-state" with `state` to the windows labelled "island"; a failure is logged as
// "bridge: failed to emit app-state: <error>".
void emit_app_state(shell::Shell& app, const AppState& state);

class LiveAppState final : public chat_commands::IslandChatView {
 public:
  using Emit = std::function<void(const AppState&)>;

  LiveAppState(AppState initial, Emit emit) : state_(std::move(initial)), emit_(std::move(emit)) {}

  // A live state whose emits go to `app`'s island window.
  static std::shared_ptr<LiveAppState> for_shell(shell::Shell& app, AppState initial);

  AppState snapshot() const;
  // Applies `change` under the lock, then emits the copy taken there.
  void update(const std::function<void(AppState&)>& change);
  // Emits the current record unchanged (for a page that loaded late).
  void publish();
  // Calls `changed` with the copy after every update, outside the lock, for the life of this
  // state.
  void on_update(std::function<void(const AppState&)> changed);

  void show_chat(std::vector<chat::ChatLine> lines, bool replying, bool streaming, std::string action) override;

 private:
  mutable std::mutex mutex_;
  AppState state_;
  Emit emit_;
  std::mutex watchers_mutex_;
  std::vector<std::function<void(const AppState&)>> watchers_;  // under watchers_mutex_
};

// Registers `live` as the shell's `LiveAppState` and as its `IslandChatView`.
void manage_live_state(shell::Shell& app, std::shared_ptr<LiveAppState> live);

}  // namespace zanvel::island
