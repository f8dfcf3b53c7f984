#include "app/chat_bridge/bridge.h"

#include <filesystem>

#include <fmt/format.h>

#include "app/chat_commands/commands.h"
#include "app/island/live_state.h"
#include "app/shell/shell.h"
#include "core/log/log.h"
#include "core/runtime/task.h"
#include "core/subagents/handoff.h"
#include "core/subagents/registry.h"
#include "core/util/text.h"
#include "core/util/utf8.h"

namespace zanvel::chat_bridge {
namespace {

void clear_island(const BridgeOutlets& outlets) {
  if (!outlets.island) return;
  if (auto island = outlets.island()) island->show_chat({}, false, false, "");
}

}  // namespace

BridgeOutlets shell_outlets(shell::Shell& app) {
  return BridgeOutlets{
      [&app] { return app.states().get<chat_commands::IslandChatView>(); },
      [&app](nlohmann::ordered_json payload) { chat::emit_store_updated(app, std::move(payload)); },
  };
}

std::vector<chat::ChatLine> island_lines(const chat::ChatSessionState& state) {
  std::vector<chat::ChatLine> lines;
  for (const auto& message : state.messages) {
    if (message.text.empty()) continue;
    lines.push_back({message.id, message.text, message.role == chat::ChatRole::User});
  }
  if (state.last_error && !state.replying) lines.push_back({"err-" + state.chat_id, *state.last_error, false});
  return lines;
}

boost::asio::awaitable<void> mirror_task(runtime::WatchReceiver<chat::ChatSessionState> states,
                                         BridgeOutlets outlets) {
  for (;;) {
    auto changed = co_await states.changed();
    if (!changed) co_return;
    const chat::ChatSessionState state = states.borrow_and_update();
    auto island = outlets.island ? outlets.island() : nullptr;
    if (!island) continue;
    island->show_chat(island_lines(state), state.replying, state.streaming, state.action);
    if (!state.replying && outlets.store_updated) outlets.store_updated({{"chatId", state.chat_id}});
  }
}

std::optional<chat::ChatProject> project_of(const std::optional<std::string>& project_path) {
  if (!project_path || util::trim_whitespace(*project_path).empty()) return std::nullopt;
  const std::string name = std::filesystem::path(*project_path).filename().string();
  const bool usable = !name.empty() && util::is_valid_utf8(name);
  return chat::ChatProject{usable ? name : *project_path, *project_path};
}

void send(std::shared_ptr<chat::ChatSession> session, runtime::Runtime& runtime, std::string text,
          std::optional<std::string> project_path) {
  session->set_project(project_of(project_path));
  auto send_task = [](std::shared_ptr<chat::ChatSession> session, std::string text) -> boost::asio::awaitable<void> {
    co_await session->send(std::move(text), chat::Rollover::CloseIdle);
  };
  runtime::spawn(runtime, send_task(std::move(session), std::move(text)));
}

void new_chat(std::shared_ptr<chat::ChatSession> session, runtime::Runtime& runtime, const BridgeOutlets& outlets) {
  if (auto transcript = session->close_and_transcribe()) {
    runtime::spawn(runtime, session->consolidate(std::move(*transcript)));
  }
  clear_island(outlets);
  if (outlets.store_updated) outlets.store_updated(nlohmann::ordered_json::object());
}

namespace {

std::string text_member(const nlohmann::ordered_json& payload, const char* key, bool& ok) {
  const auto found = payload.find(key);
  if (found == payload.end() || !found->is_string()) {
    ok = false;
    return {};
  }
  return found->get<std::string>();
}

// Reads {text, kind?, projectPath?}; the error names what is wrong.
std::expected<std::tuple<std::string, std::optional<std::string>, std::optional<std::string>>, std::string>
read_send_payload(const nlohmann::ordered_json& payload) {
  if (!payload.is_object()) return std::unexpected(std::string("expected an object"));
  bool ok = true;
  std::string text = text_member(payload, "text", ok);
  if (!ok) return std::unexpected(std::string("missing field `text`"));
  const auto optional_text = [&](const char* key) -> std::expected<std::optional<std::string>, std::string> {
    const auto found = payload.find(key);
    if (found == payload.end() || found->is_null()) return std::optional<std::string>{};
    if (!found->is_string()) return std::unexpected(fmt::format("invalid type for `{}`, expected a string", key));
    return std::optional<std::string>(found->get<std::string>());
  };
  auto kind = optional_text("kind");
  if (!kind) return std::unexpected(kind.error());
  if (*kind && **kind != "casual" && **kind != "complex") {
    return std::unexpected(fmt::format("unknown variant `{}`, expected `casual` or `complex`", **kind));
  }
  auto project = optional_text("projectPath");
  if (!project) return std::unexpected(project.error());
  return std::tuple{std::move(text), std::move(*kind), std::move(*project)};
}

}  // namespace

void listen_island_events(shell::Shell& app, runtime::Runtime& runtime) {
  // A send starts a turn that counts as the user's own, so only the island page's composer, which
  // the head windows show too, may send one.
  const shell::EventSenders island_pages = {"island", "head-*"};
  app.listen("drop-chat-send", island_pages, [&app, &runtime](const shell::PageEvent& event) {
    auto payload = read_send_payload(event.payload);
    if (!payload) {
      log::write_line("bridge: invalid drop-chat-send payload: " + payload.error());
      return;
    }
    auto& [text, kind, project_path] = *payload;
    log::write_line(fmt::format("bridge: outbound drop-chat-send (len={}, kind={}, has_project={})", text.size(),
                                kind ? fmt::format("Some({})", *kind == "casual" ? "Casual" : "Complex") : "None",
                                project_path.has_value()));
    const std::string trimmed(util::trim_whitespace(text));
    if (trimmed.empty()) return;
    if (kind) {
      if (auto registry = app.states().get<subagents::Subagents>()) {
        subagents::handoff::spawn_handoff_task(*registry, trimmed, *kind == "casual", std::move(project_path), false);
        return;
      }
      // Without the job registry Zanvel answers it, and the island says why.
      log::write_line(fmt::format("chat: agent hand-off ({}) unavailable: subagents manager not initialized; "
                                  "sent to Zanvel instead",
                                  *kind == "casual" ? "Casual" : "Complex"));
      if (auto live = app.states().get<island::LiveAppState>()) {
        live->update([](island::AppState& state) { state.nudge = std::string(kNoHandOffLine); });
      }
    }
    if (auto chat = app.states().get<chat_commands::ChatCommandState>()) {
      send(chat->session, runtime, trimmed, std::move(project_path));
    }
  });
  app.listen("drop-chat-new", island_pages, [&app, &runtime](const shell::PageEvent&) {
    log::write_line("bridge: outbound drop-chat-new");
    auto chat = app.states().get<chat_commands::ChatCommandState>();
    if (!chat) return;
    if (chat->turns) chat->turns->cancel_all();
    new_chat(chat->session, runtime, shell_outlets(app));
  });
}

}  // namespace zanvel::chat_bridge
