#include "core/subagents/zoo.h"

#include <filesystem>

#include "core/files/redact.h"
#include "core/files/unicode_text.h"
#include "core/subagents/own_file.h"
#include "core/subagents/redact.h"
#include "core/subagents/watch.h"
#include "core/util/utf8.h"

namespace zanvel::subagents::zoo {
namespace {

using Json = nlohmann::json;

constexpr off_t kTailBytes = 65'536;
constexpr std::size_t kOutputChars = 2000;
constexpr std::size_t kCommandChars = 64;

std::optional<std::string> string_at(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::string> trimmed_at(const Json& object, const char* key) {
  auto text = string_at(object, key);
  if (!text) return std::nullopt;
  std::string trimmed(files::trim_unicode(*text));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

const Json* arguments_of(const Json& block) {
  if (auto it = block.find("arguments"); it != block.end()) return &*it;
  if (auto it = block.find("input"); it != block.end()) return &*it;
  return nullptr;
}

std::string path_label(const std::string& name, const std::string& path) {
  std::string file = path;
  std::filesystem::path as_path(path);
  std::string last = as_path.filename().native();
  if (!last.empty() && util::is_valid_utf8(last)) file = last;
  if (name == "write") return "Writing " + file;
  if (name == "read") return "Reading " + file;
  if (name == "edit") return "Editing " + file;
  return name + " " + file;
}

std::optional<std::string> command_label(const std::string& command) {
  std::size_t pos = 0;
  while (pos <= command.size()) {
    std::size_t end = command.find('\n', pos);
    if (end == std::string::npos) end = command.size();
    std::string_view line = files::trim_unicode(std::string_view(command).substr(pos, end - pos));
    if (!line.empty()) {
      if (files::count_chars(line) <= kCommandChars) return std::string(line);
      std::string cut(files::first_chars(line, kCommandChars - 1));
      cut += "\u2026";
      return cut;
    }
    pos = end + 1;
  }
  return std::nullopt;
}

std::string tool_label(const Json& block) {
  std::string name = string_at(block, "name").value_or("");
  const std::string fallback = "[" + name + "]";
  const Json* arguments = arguments_of(block);
  if (!arguments || !arguments->is_object()) return fallback;
  for (const char* key : {"summary", "task_summary", "description"}) {
    if (auto text = trimmed_at(*arguments, key)) return *text;
  }
  if (auto path = trimmed_at(*arguments, "path")) return path_label(name, *path);
  if (arguments->contains("command")) {
    auto command = string_at(*arguments, "command");
    if (!command) return fallback;
    return command_label(*command).value_or(fallback);
  }
  return fallback;
}

std::optional<std::string> label_of(const Json& block) {
  auto type = string_at(block, "type");
  if (!type) return std::nullopt;
  if (*type == "text") return string_at(block, "text");
  if (*type == "tool_use" || *type == "toolCall") return tool_label(block);
  return std::nullopt;
}

std::optional<watch::ProgressReading> todo_progress(const Json& block) {
  if (string_at(block, "name") != std::optional<std::string>("TodoWrite")) return std::nullopt;
  const Json* holder = block.contains("input") ? &block["input"] : block.contains("arguments") ? &block["arguments"] : nullptr;
  if (!holder || !holder->is_object() || !holder->contains("todos")) return std::nullopt;
  const Json& todos = (*holder)["todos"];
  if (!todos.is_array() || todos.empty()) return std::nullopt;
  watch::ProgressReading reading{count_completed_todos(todos), todos.size(), ""};
  JsonIterator it = todos.begin();
  if (auto current = next_in_progress_todo(it, todos.end())) reading.label = string_at(*current, "activeForm").value_or("");
  return reading;
}

std::optional<watch::ProgressReading> text_progress(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return watch::parse_progress(*text);
}

std::optional<watch::ProgressReading> line_progress(const Json& line, const Json& message, const std::string& role) {
  const Json& output_holder = message.is_object() && message.contains("output") ? message : line;
  if (auto found = text_progress(string_at(output_holder, "output"))) return found;
  if (!message.is_object() || !message.contains("content") || !message["content"].is_array()) return std::nullopt;
  const Json& blocks = message["content"];
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    auto type = string_at(*it, "type");
    if (!type) continue;
    std::optional<watch::ProgressReading> found;
    if (*type == "tool_result") found = text_progress(string_at(*it, "content"));
    if (*type == "text" && role == "toolResult") found = text_progress(string_at(*it, "text"));
    if (*type == "tool_use" || *type == "toolCall") found = todo_progress(*it);
    if (found) return found;
  }
  return std::nullopt;
}

std::string message_text(const Json& message) {
  if (!message.is_object()) return {};
  auto content = message.find("content");
  if (content != message.end() && content->is_string()) return content->get<std::string>();
  if (content != message.end() && content->is_array()) {
    std::string joined;
    bool first = true;
    for (JsonIterator it = content->begin(); it != content->end();) {
      auto text = block_text(it, content->end());
      if (!text) break;
      joined += (first ? "" : "\n") + *text;
      first = false;
    }
    return joined;
  }
  return string_at(message, "text").value_or("");
}

std::optional<std::string> read_tail(const std::string& path, bool& mid_file) {
  off_t size = 0;
  util::UniqueFd fd = open_own_regular_file(path, size);
  if (!fd.valid()) return std::nullopt;
  off_t start = size > kTailBytes ? size - kTailBytes : 0;
  mid_file = start > 0;
  auto bytes = read_from(fd.get(), start);
  if (!bytes) return std::nullopt;
  return util::utf8_lossy(*bytes);
}

std::vector<std::string_view> lines_of(std::string_view text, bool drop_first) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (line.ends_with('\r') && end < text.size()) line.remove_suffix(1);
    lines.push_back(line);
    pos = end + 1;
  }
  if (drop_first && !lines.empty()) lines.erase(lines.begin());
  return lines;
}

bool same_record(const agent_bridge::LiveProgress& a, const agent_bridge::LiveProgress& b) { return a == b; }

}  // namespace

std::optional<std::string> block_text(JsonIterator& it, JsonIterator end) {
  while (it != end) {
    const Json& block = *it;
    ++it;
    if (auto label = label_of(block)) return label;
  }
  return std::nullopt;
}

std::size_t count_completed_todos(const Json& todos) {
  std::size_t done = 0;
  for (const auto& todo : todos) {
    if (string_at(todo, "status") == std::optional<std::string>("completed")) ++done;
  }
  return done;
}

std::optional<Json> next_in_progress_todo(JsonIterator& it, JsonIterator end) {
  while (it != end) {
    const Json& todo = *it;
    ++it;
    if (string_at(todo, "status") == std::optional<std::string>("in_progress")) return todo;
  }
  return std::nullopt;
}

agent_bridge::LiveProgress read_transcript_progress(const std::optional<std::string>& path) {
  agent_bridge::LiveProgress record;
  if (!path) return record;
  bool mid_file = false;
  auto text = read_tail(*path, mid_file);
  if (!text) return record;
  auto lines = lines_of(*text, mid_file);
  bool found = false;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    Json value = Json::parse(*line, nullptr, false);
    if (value.is_discarded()) continue;
    const Json& message = value.is_object() && value.contains("message") ? value["message"] : value;
    const std::string role = string_at(message, "role").value_or("");
    if (!found) {
      if (auto reading = line_progress(value, message, role)) {
        watch::progress_fraction(record, reading->done, reading->total, reading->label);
        found = true;
      }
    }
    if (record.output.empty() && role == "assistant") {
      std::string cleaned = files::redact_secrets(redact::scrub(message_text(message)));
      if (!cleaned.empty()) record.output = std::string(files::last_chars(cleaned, kOutputChars));
    }
    if (found && !record.output.empty()) break;
  }
  if (record.step.empty() && !record.output.empty()) record.step = watch::last_step_line(record.output);
  return record;
}

boost::asio::awaitable<void> mirror_sessions(std::shared_ptr<Subagents> registry) {
  std::vector<std::pair<std::string, std::string>> work;
  {
    auto state = registry->lock();
    for (const auto& session : state->working_sessions) {
      if (!session.transcript_path.empty()) work.emplace_back(session.session_id, session.transcript_path);
    }
  }
  for (const auto& [session_id, path] : work) {
    auto read = [path = path] { return read_transcript_progress(path); };
    agent_bridge::LiveProgress record;
    try {
      record = co_await registry->runtime().spawn_blocking(std::move(read));
    } catch (const std::exception&) {
      continue;
    }
    if (record.output.empty() && !record.progress && record.step.empty()) continue;
    {
      auto state = registry->lock();
      auto stored = state->live_progress.find(session_id);
      if (record.output.empty() && stored != state->live_progress.end()) record.output = stored->second.output;
      if (stored != state->live_progress.end() && same_record(stored->second, record)) continue;
      state->live_progress[session_id] = record;
    }
    registry::refresh(*registry);
  }
}

boost::asio::awaitable<void> follow_sessions(std::shared_ptr<Subagents> registry,
                                             runtime::WatchReceiver<std::vector<ConnectedSession>> feed) {
  // The registry starts without outside sessions; an unchanged list is not handed again.
  std::vector<ConnectedSession> handed;
  for (;;) {
    std::vector<ConnectedSession> sessions = feed.borrow_and_update();
    if (sessions != handed) {
      handed = sessions;
      registry::set_sessions(*registry, std::move(sessions));
    }
    co_await mirror_sessions(registry);
    auto changed = co_await feed.changed();
    if (!changed) co_return;
  }
}

}  // namespace zanvel::subagents::zoo
