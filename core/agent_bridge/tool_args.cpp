#include "core/agent_bridge/tool_args.h"

#include "core/files/unicode_text.h"

namespace zanvel::agent_bridge::tools {

std::string text_arg(const Json& args, const char* name) {
  if (!args.is_object()) {
    return {};
  }
  auto found = args.find(name);
  return found != args.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string trimmed_arg(const Json& args, const char* name) {
  return std::string(files::trim_unicode(text_arg(args, name)));
}

Json error(const std::string& message) { return Json{{"error", message}}; }

Json no_session(const std::string& session_id) {
  return error("No live connected session with id " + session_id + ".");
}

std::optional<ConnectedSession> find_session(Bridge& bridge, const std::string& session_id) {
  std::lock_guard lock(bridge.mutex);
  for (const ConnectedSession& session : bridge.state.sessions) {
    if (session.session_id == session_id) {
      return session;
    }
  }
  return std::nullopt;
}

}  // namespace zanvel::agent_bridge::tools
