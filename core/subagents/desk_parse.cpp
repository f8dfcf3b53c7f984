#include <fmt/format.h>

#include "core/agent_bridge/questions.h"
#include "core/files/redact.h"
#include "core/files/unicode_text.h"
#include "core/json/reader.h"
#include "core/log/log.h"
#include "core/subagents/desk.h"

namespace zanvel::subagents::desk {
namespace {

constexpr std::size_t kProjectDetailChars = 300;
constexpr std::size_t kOpenErrorChars = 600;
constexpr std::size_t kMessageChars = 1200;

std::optional<std::string> text_member(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string text_or_empty(const Json& object, const char* key) { return text_member(object, key).value_or(""); }

// The trimmed standard error, else the trimmed standard output, at most `chars` characters.
std::string output_detail(const DeskOutput& output, std::size_t chars) {
  std::string_view detail = files::trim_unicode(output.standard_error);
  if (detail.empty()) detail = files::trim_unicode(output.standard_output);
  return std::string(files::first_chars(detail, chars));
}

std::optional<DeskProject> project_of(const Json& element) {
  auto title = text_member(element, "title");
  auto root = text_member(element, "workspaceRoot");
  if (!title || !root) return std::nullopt;
  DeskProject project{*title, *root, text_member(element, "faviconPath"), {}, {}, {}};
  if (auto icon = element.find("projectIcon"); icon != element.end() && icon->is_object() &&
                                               text_member(*icon, "kind") == std::optional<std::string>("emoji")) {
    project.emoji = text_member(*icon, "emoji");
  }
  if (auto monogram = element.find("monogram"); monogram != element.end() && monogram->is_object()) {
    project.monogram_text = text_member(*monogram, "text");
    project.monogram_color = text_member(*monogram, "color");
  }
  return project;
}

bool is_terminal(std::string_view status) {
  return status == "completed" || status == "cancelled" || status == "failed" || status == "interrupted" ||
         status == "rolled_back";
}

// "Waiting on ..." from the thread's background tasks; empty when none has a label.
std::string background_progress(const Json& thread) {
  auto tasks = thread.find("pendingBackgroundTasks");
  if (tasks == thread.end() || !tasks->is_array()) return {};
  std::vector<std::string> labels;
  for (const auto& task : *tasks) {
    if (!task.is_object()) continue;
    const char* key = task.contains("description") ? "description" : "kind";
    if (auto label = text_member(task, key)) labels.push_back(*label);
  }
  if (labels.empty()) return {};
  return fmt::format("Waiting on {}", fmt::join(labels, ", "));
}

// The final answer: the last assistant message of the latest run.
std::string final_text(const std::vector<const Json*>& assistant, const std::string& latest_run) {
  for (auto it = assistant.rbegin(); it != assistant.rend(); ++it) {
    auto run = (*it)->find("runId");
    if (run != (*it)->end() && run->is_string() && run->get<std::string>() == latest_run) {
      return text_or_empty(**it, "text");
    }
  }
  return {};
}

}  // namespace

std::optional<Json> parse_output(std::string_view text) {
  auto parsed = json::parse_sorted(text, {json::DuplicateKeys::KeepLast});
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

std::expected<std::vector<DeskProject>, std::string> parse_projects(const DeskOutput& output) {
  auto parsed = output.success ? parse_output(output.standard_output) : std::nullopt;
  if (parsed && parsed->is_array()) {
    std::vector<DeskProject> projects;
    for (const auto& element : *parsed) {
      if (auto project = project_of(element)) projects.push_back(std::move(*project));
    }
    return projects;
  }
  std::string detail = output_detail(output, kProjectDetailChars);
  log::write_line("desk: project list failed: " + detail);
  if (detail.empty()) return std::unexpected(fmt::format("Zanvel Chat project list exited with status {}.", output.code));
  return std::unexpected(detail);
}

ThreadOpen parse_thread_open(const DeskOutput& output) {
  auto parsed = output.success ? parse_output(output.standard_output) : std::nullopt;
  if (!parsed) {
    std::string error = output_detail(output, kOpenErrorChars);
    return {"", "", error.empty() ? "Zanvel Agents Chat gave no answer." : error};
  }
  return {text_or_empty(*parsed, "threadId"), text_or_empty(*parsed, "runId"), ""};
}

void read_pending_request(const Json& request, ThreadReading& reading) {
  reading.request_id = text_or_empty(request, "requestId");
  if (request.is_object() && request.contains("questions")) {
    reading.questions = agent_bridge::parse_questions(request["questions"]);
  }
  if (!reading.questions.empty()) return;
  reading.approval = true;
  PromptQuestion decision;
  decision.id = "decision";
  decision.header = "Approve";
  decision.question = text_member(request, "summary").value_or("The agent asks for permission.");
  decision.options = {{"Approve", ""}, {"Deny", ""}};
  reading.questions.push_back(std::move(decision));
}

ThreadRead parse_thread_read(const DeskOutput& output) {
  auto root = parse_output(output.standard_output);
  if (!root || !root->is_object() || !root->contains("thread")) {
    ThreadRead read;
    if (!output.success && (output.standard_error.find("No running") != std::string::npos ||
                            output.standard_output.find("No running") != std::string::npos)) {
      read.reading = ThreadReading{"", "failed", "", std::string(kAppClosed), "", {}, false};
      read.app_closed = true;
    }
    return read;
  }
  const Json& thread = (*root)["thread"];
  std::string status = text_or_empty(thread, "status");
  ThreadRead read;
  read.latest_run_id = text_or_empty(thread, "latestRunId");
  std::vector<const Json*> assistant;
  if (auto messages = root->find("messages"); messages != root->end() && messages->is_array()) {
    for (const auto& message : *messages) {
      if (text_member(message, "role") == std::optional<std::string>("assistant")) assistant.push_back(&message);
    }
  }
  std::string waiting = thread.is_object() ? background_progress(thread) : "";
  read.progress = !waiting.empty() ? waiting : assistant.empty() ? "" : text_or_empty(*assistant.back(), "text");
  const Json* pending = nullptr;
  if (auto requests = root->find("pendingRequests");
      requests != root->end() && requests->is_array() && !requests->empty()) {
    pending = &requests->front();
  }
  const bool terminal = is_terminal(status);
  if (!pending && (!terminal || !waiting.empty())) return read;
  ThreadReading reading;
  reading.state = pending ? "waiting" : status;
  if (status == "completed") reading.text = final_text(assistant, read.latest_run_id);
  reading.error = text_or_empty(*root, "error");
  if (pending) read_pending_request(*pending, reading);
  read.reading = std::move(reading);
  return read;
}

std::optional<std::vector<Json>> parse_messages(const DeskOutput& output) {
  auto root = parse_output(output.standard_output);
  if (!root || !root->is_object()) return std::nullopt;
  auto messages = root->find("messages");
  if (messages == root->end() || !messages->is_array()) return std::nullopt;
  std::vector<Json> out;
  for (const auto& message : *messages) {
    auto role = text_member(message, "role");
    auto text = text_member(message, "text");
    if (!role || !text) continue;
    std::string_view trimmed = files::trim_unicode(*text);
    if (trimmed.empty()) continue;
    std::string shown = files::redact_secrets(trimmed);
    out.push_back(Json{{"role", *role}, {"text", std::string(files::first_chars(shown, kMessageChars))}});
  }
  return out;
}

}  // namespace zanvel::subagents::desk
