#include "app/island/drop_listeners.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/chat_window/chat_window.h"
#include "app/island/island_command.h"
#include "app/island/live_state.h"
#include "app/shell/shell.h"
#include "core/json/record.h"
#include "core/log/log.h"
#include "core/provider/no_model.h"

namespace zanvel::island {
namespace {

struct ClosedPayload {
  bool dismiss_viewed_finished = false;
};
constexpr auto describe_json(json::Tag<ClosedPayload>) {
  return json::record("DropChatClosedPayload",
                      json::field("dismissViewedFinished", &ClosedPayload::dismiss_viewed_finished));
}

struct KindPayload {
  std::optional<records::ChatKind> kind;
};
constexpr auto describe_json(json::Tag<KindPayload>) {
  return json::record("DropChatKindPayload", json::field("kind", &KindPayload::kind));
}

struct PathPayload {
  std::string path;
};
constexpr auto describe_json(json::Tag<PathPayload>) {
  return json::record("DropProjectPickPayload", json::field("path", &PathPayload::path));
}

struct ActionPayload {
  records::IslandAction action = records::IslandAction::Chat;
};
constexpr auto describe_json(json::Tag<ActionPayload>) {
  return json::record("IslandActionPayload", json::field("action", &ActionPayload::action));
}

struct NamePayload {
  std::string name;
};
constexpr auto describe_json(json::Tag<NamePayload>) {
  return json::record("DropProjectCreatePayload", json::field("name", &NamePayload::name));
}

struct IdPayload {
  std::string id;
};
constexpr auto describe_json(json::Tag<IdPayload>) {
  return json::record("PromptIdPayload", json::field("id", &IdPayload::id));
}

const shell::EventSenders kIslandPages = {"island", "head-*"};

std::string kind_text(const std::optional<records::ChatKind>& kind) {
  if (!kind) return "None";
  return *kind == records::ChatKind::Casual ? "Some(Casual)" : "Some(Complex)";
}

// Reads the event's record; an unreadable payload is logged as invalid and none is returned.
template <class T>
std::optional<T> read_payload(const shell::PageEvent& event) {
  auto value = json::read_record<T>(event.payload);
  if (!value) {
    log::write_line(fmt::format("bridge: invalid {} payload: {}", event.event,
                                log::escape_controls(value.error().message)));
    return std::nullopt;
  }
  return std::move(*value);
}

void update_state(shell::Shell& app, const std::function<void(AppState&)>& change) {
  if (auto live = app.states().get<LiveAppState>()) live->update(change);
}

// The island's error that leads to the Account page.
bool shows_account_error(const AppState& state) {
  return state.phase == AgentPhase::Error && state.error_text == provider::kVoiceNeedsCloud;
}

void on_island_pressed(shell::Shell& app, const shell::PageEvent&) {
  log::write_line("bridge: outbound island-pressed");
  auto live = app.states().get<LiveAppState>();
  if (!live) return;
  const AppState state = live->snapshot();
  if (shows_account_error(state)) {
    if (auto open = app.states().get<DashboardOpener>()) open->open(app, std::string("account"));
  }
  const bool waiting_question =
      std::any_of(state.local_agent_prompts.begin(), state.local_agent_prompts.end(),
                  [](const IslandPromptItem& item) { return item.kind == PromptKind::ZanvelQuestion; });
  if (!state.prompts.empty() || waiting_question) set_island_focusable(app, true);
}

void on_island_action(shell::Shell& app, const shell::PageEvent& event) {
  auto payload = read_payload<ActionPayload>(event);
  if (!payload) return;
  const bool chat = payload->action == records::IslandAction::Chat;
  log::write_line(fmt::format("bridge: outbound island-action ({})", chat ? "Chat" : "Dashboard"));
  if (chat) {
    set_island_focusable(app, true);
  } else if (auto open = app.states().get<DashboardOpener>()) {
    open->open(app, std::nullopt);
  }
}

void on_prompt_submit(shell::Shell& app, const shell::PageEvent& event) {
  auto payload = read_payload<PromptSubmission>(event);
  if (!payload) return;
  log::write_line("bridge: outbound drop-prompt-submit " + submission_summary(*payload));
  if (auto sink = app.states().get<PromptSink>()) sink->submit(std::move(*payload));
}

void on_prompt_id_event(shell::Shell& app, const shell::PageEvent& event) {
  auto payload = read_payload<IdPayload>(event);
  if (!payload) return;
  log::write_line(fmt::format("bridge: outbound {} (id={})", event.event, log::escape_controls(payload->id)));
  if (auto sink = app.states().get<PromptSink>()) sink->prompt_event(event.event, std::move(payload->id));
}

void on_dismiss_nudge(shell::Shell& app, const shell::PageEvent&) {
  log::write_line("bridge: outbound island-dismiss-nudge");
  update_state(app, [](AppState& state) { state.nudge.clear(); });
}

void on_drop_chat_closed(shell::Shell& app, const shell::PageEvent& event) {
  auto payload = read_payload<ClosedPayload>(event);
  if (!payload) return;
  log::write_line(fmt::format("bridge: outbound drop-chat-closed (dismiss_viewed_finished={})",
                              payload->dismiss_viewed_finished));
  set_island_focusable(app, false);
}

void on_drop_chat_kind_changed(shell::Shell& app, const shell::PageEvent& event) {
  auto payload = read_payload<KindPayload>(event);
  if (!payload) return;
  log::write_line(fmt::format("bridge: outbound drop-chat-kind-changed ({})", kind_text(payload->kind)));
  update_state(app, [&](AppState& state) { state.drop_chat_kind = payload->kind; });
}

void on_drop_project_pick(shell::Shell& app, const shell::PageEvent& event) {
  auto payload = read_payload<PathPayload>(event);
  if (!payload) return;
  log::write_line(fmt::format("bridge: outbound drop-project-pick (len={})", payload->path.size()));
  update_state(app, [&](AppState& state) {
    state.drop_project_path = payload->path;
    state.project_picker_open = false;
  });
}

void on_open_window(shell::Shell& app, const shell::PageEvent&) {
  log::write_line("bridge: outbound drop-chat-open-window");
  chat_window::open_async(app);
}

void on_projects_refresh(shell::Shell&, const shell::PageEvent&) {
  log::write_line("bridge: outbound drop-projects-refresh");
}

void on_project_create(shell::Shell&, const shell::PageEvent& event) {
  auto payload = read_payload<NamePayload>(event);
  if (!payload) return;
  log::write_line(fmt::format("bridge: outbound drop-project-create (name_len={})", payload->name.size()));
}

}  // namespace

std::string submission_summary(const PromptSubmission& submission) {
  std::size_t choices = 0;
  for (const auto& [id, answer] : submission.answers) {
    choices += answer.selected.size() + (answer.text.empty() ? 0 : 1);
  }
  return fmt::format("(item={}, mode={}, answers={}, choices={}, text_len={})",
                     log::escape_controls(submission.item_id),
                     submission.mode == records::AskMode::Direct ? "Direct" : "AskZanvel", submission.answers.size(),
                     choices, submission.text.size());
}

const std::vector<DropListener>& drop_listeners() {
  static const std::vector<DropListener> table = {
      {"island-pressed", on_island_pressed},
      {"island-action", on_island_action},
      {"island-dismiss-nudge", on_dismiss_nudge},
      {"drop-chat-closed", on_drop_chat_closed},
      {"drop-chat-kind-changed", on_drop_chat_kind_changed},
      {"drop-project-pick", on_drop_project_pick},
      {"drop-chat-open-window", on_open_window},
      {"drop-projects-refresh", on_projects_refresh},
      {"drop-project-create", on_project_create},
      {"drop-prompt-submit", on_prompt_submit},
      {"drop-prompt-dismiss", on_prompt_id_event},
      {"drop-prompt-interact", on_prompt_id_event},
      {"drop-prompt-leave-unread", on_prompt_id_event},
  };
  return table;
}

void register_drop_listeners(shell::Shell& app) {
  for (const DropListener& listener : drop_listeners()) {
    app.listen(std::string(listener.event), kIslandPages,
               [&app, handle = listener.handle](const shell::PageEvent& event) { handle(app, event); });
  }
}

void on_focus_lost(shell::Shell& app) {
  auto interaction = app.states().get<IslandInteraction>();
  if (!interaction || !interaction->focusable.load()) return;
  log::write_line("island: lost focus while composer open; closing composer");
  send_island_command(app, CloseCompose{.dismiss_viewed_finished = true});
}

}  // namespace zanvel::island
