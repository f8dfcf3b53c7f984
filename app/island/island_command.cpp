#include "app/island/island_command.h"

#include "app/shell/main_loop.h"
#include "app/shell/shell.h"
#include "core/log/log.h"

namespace zanvel::island {
namespace {

using Json = nlohmann::ordered_json;

template <class T>
void put(Json& out, const char* key, const std::optional<T>& value) {
  if (value) out[key] = *value;
}

struct ToJson {
  Json operator()(const OpenCompose& command) const {
    Json out = {{"type", "openCompose"}};
    put(out, "focus", command.focus);
    put(out, "for_prompt", command.for_prompt);
    put(out, "prompt_id", command.prompt_id);
    put(out, "draft", command.draft);
    return out;
  }
  Json operator()(const CloseCompose& command) const {
    Json out = {{"type", "closeCompose"}};
    put(out, "dismiss_viewed_finished", command.dismiss_viewed_finished);
    return out;
  }
  Json operator()(const OpenPrompt& command) const {
    Json out = {{"type", "openPrompt"}};
    out["prompt_id"] = command.prompt_id;
    put(out, "focus", command.focus);
    return out;
  }
};

// Whether the command changes the focus, and to what: opening does unless "focus" is false.
std::optional<bool> focus_change(const IslandCommand& command) {
  if (std::holds_alternative<CloseCompose>(command)) return false;
  const std::optional<bool> focus = std::holds_alternative<OpenCompose>(command)
                                        ? std::get<OpenCompose>(command).focus
                                        : std::get<OpenPrompt>(command).focus;
  if (focus == false) return std::nullopt;
  return true;
}

void request_window_focus(shell::Shell& app, bool focusable) {
  shell::post([&app, focusable] {
    auto window = app.window("island");
    if (!window) return;
    auto done = window->set_focusable(focusable);
    if (done && focusable) done = window->set_focus();
    if (!done) {
      log::write_line(std::string("island: set_keyboard_focus(") + (focusable ? "true" : "false") +
                      ") failed: " + done.error().message);
    }
  });
}

}  // namespace

Json to_json(const IslandCommand& command) { return std::visit(ToJson{}, command); }

void send_island_command(shell::Shell& app, const IslandCommand& command) {
  if (const auto focus = focus_change(command)) set_island_focusable(app, *focus);
  auto sent = app.emit_all("island-command", to_json(command));
  if (!sent) log::write_line("bridge: failed to emit island-command: " + sent.error().message);
}

void set_island_focusable(shell::Shell& app, bool focusable) {
  if (auto interaction = app.states().get<IslandInteraction>()) {
    if (interaction->focusable.exchange(focusable) == focusable) return;
  }
  request_window_focus(app, focusable);
}

}  // namespace zanvel::island
