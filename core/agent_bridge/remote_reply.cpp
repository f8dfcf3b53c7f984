#include <optional>

#include "core/agent_bridge/bridge.h"
#include "core/agent_bridge/prompts.h"
#include "core/files/unicode_text.h"
#include "core/log/log.h"

namespace zanvel::agent_bridge {
namespace {

std::optional<std::uint64_t> connection_of(Bridge::State& state, const std::string& session_id,
                                           const std::string& item_id) {
  for (const std::string& wanted : {session_id, item_id}) {
    for (const ConnectedSession& session : state.sessions) {
      if (session.session_id == wanted) {
        return session.conn_id;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

void Bridge::remote_reply(const std::string& item_id, const std::string& session_id, const std::string& mode,
                          const std::string& text) {
  log::write_line("agent bridge: remote reply for " + item_id + " mode=" + mode);
  bool pending = false;
  std::optional<std::uint64_t> conn_id;
  const std::string trimmed(files::trim_unicode(text));
  {
    std::lock_guard lock(mutex);
    pending = state.prompts.contains(item_id);
    if (!pending && !trimmed.empty()) {
      conn_id = connection_of(state, session_id, item_id);
    }
  }
  if (pending) {
    IslandAnswer answer;
    answer.item_id = item_id;
    answer.text = text;
    answer.mode = mode == "ask_zanvel" ? records::AskMode::AskZanvel : records::AskMode::Direct;
    prompts::deliver(shared_from_this(), std::move(answer));
    return;
  }
  if (conn_id) {
    protocol::send_prompt_message(*this, *conn_id, trimmed, "follow_up");
  }
}

}  // namespace zanvel::agent_bridge
