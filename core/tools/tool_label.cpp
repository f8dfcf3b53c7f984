#include "core/tools/tool_label.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "core/files/redact.h"
#include "core/files/unicode_text.h"

namespace zanvel::tools {
namespace {

using Json = nlohmann::json;

constexpr std::pair<std::string_view, std::string_view> kFixedLabels[] = {
    {"drag", "Dragging"},
    {"draw", "Drawing on your screen"},
    {"click", "Clicking"},
    {"scroll", "Scrolling"},
    {"recall", "Checking memory"},
    {"remember", "Saving to memory"},
    {"mail_find", "Searching your mail"},
    {"mail_read", "Reading an email"},
    {"type_text", "Typing"},
    {"list_open", "Checking what is open"},
    {"list_tabs", "Checking your tabs"},
    {"run_shell", "Running a command"},
    {"mail_draft", "Writing a draft"},
    {"move_mouse", "Moving the pointer"},
    {"switch_tab", "Switching tab"},
    {"web_search", "Searching the web"},
    {"read_field", "Reading the field"},
    {"write_text", "Writing"},
    {"set_briefs", "Updating your briefs"},
    {"agent_stop", "Stopping your agent"},
    {"show_screen", "Looking at another screen"},
    {"calendar_day", "Opening a calendar day"},
    {"github_inbox", "Checking GitHub notifications"},
    {"ignore_audio", "Ignoring background sound"},
    {"zanvel_guide", "Checking Zanvel's guide"},
    {"set_reminder", "Setting a reminder"},
    {"ask_question", "Asking you a question"},
    {"report_issue", "Opening a GitHub issue"},
    {"calendar_find", "Checking your calendar"},
    {"github_search", "Searching GitHub"},
    {"replay_lesson", "Replaying a lesson"},
    {"pause_capture", "Updating capture"},
    {"nudge_history", "Checking reminders"},
    {"hand_off_task", "Handing it off"},
    {"list_projects", "Checking your projects"},
    {"calendar_event", "Booking an event"},
    {"github_my_work", "Checking your GitHub work"},
    {"github_comment", "Commenting on GitHub"},
    {"github_connect", "Connecting GitHub"},
    {"look_at_screen", "Looking at the screen"},
    {"read_snapshots", "Reading saved screen text"},
    {"list_reminders", "Checking reminders"},
    {"calendar_change", "Changing an event"},
    {"calendar_delete", "Deleting an event"},
    {"cancel_reminder", "Cancelling a reminder"},
    {"calendar_connect", "Connecting Google"},
    {"agent_send_prompt", "Prompting your agent"},
    {"open_agent_thread", "Opening the thread"},
    {"agent_read_context", "Reading agent context"},
    {"list_agent_threads", "Checking your agent threads"},
    {"agent_list_sessions", "Checking open coding agents"},
    {"zanvel_agents_tasks", "Checking your handed-off jobs"},
    {"zanvel_agents_reply", "Sending follow-up to agent"},
};

// Labels made of fixed words and one argument.
constexpr std::array<std::string_view, 3> kArgumentLabels[] = {
    {"open_app", "Opening ", "name"},
    {"open_url", "Opening ", "url"},
    {"press_keys", "Pressing ", "keys"},
    {"list_files", "Looking through ", "path"},
    {"github_read", "Reading ", "ref"},
    {"search_files", "Searching for ", "query"},
};

std::string read_file_label(const Json& args) {
  const std::string path = string_argument(args, "path");
  const auto slash = path.find_last_of('/');
  const std::string_view last =
      slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  return fmt::format("Reading {}", last.empty() ? std::string_view(path) : last);
}

// Typed text never reaches the log: only how long it is.
Json loggable_arguments(std::string_view name, const Json& args) {
  if (name != "type_text" && name != "write_text") return args;
  if (!args.is_object()) return args;
  const auto text = args.find("text");
  if (text == args.end() || !text->is_string()) return args;
  Json shown = args;
  shown["text"] = fmt::format("({} characters)", files::count_chars(text->get_ref<const std::string&>()));
  return shown;
}

}  // namespace

std::string string_argument(const Json& args, std::string_view key) {
  if (!args.is_object()) return {};
  const auto found = args.find(key);
  if (found == args.end() || !found->is_string()) return {};
  return std::string(files::first_chars(found->get_ref<const std::string&>(), kLabelArgumentChars));
}

std::string tool_label(std::string_view name, const Json& args) {
  if (name == "zanvel_agents_answer" || name == "agent_answer_question") return "Answering your agent";
  if (name == "read_file") return read_file_label(args);
  for (const auto& [tool, label] : kFixedLabels) {
    if (tool == name) return std::string(label);
  }
  for (const auto& [tool, words, key] : kArgumentLabels) {
    if (tool == name) return fmt::format("{}{}", words, string_argument(args, key));
  }
  return std::string(name);
}

std::string tool_log_line(std::string_view source, std::string_view name, const Json& args) {
  const std::string text =
      files::redact_secrets(loggable_arguments(name, args).dump(-1, ' ', false, Json::error_handler_t::replace));
  const std::string_view cut = files::first_chars(text, kLoggedArgumentChars);
  return cut.size() == text.size() ? fmt::format("{}: {} {}", source, name, text)
                                   : fmt::format("{}: {} {}…", source, name, cut);
}

Json result_status(Json result) {
  Json answer = result.is_object() ? std::move(result) : Json::object();
  const auto error = answer.find("error");
  const bool failed = error != answer.end() && !error->is_null();
  std::optional<Json> message;
  if (failed) {
    message = *error;
  } else if (const auto note = answer.find("note"); note != answer.end() && !note->is_null()) {
    message = *note;
  }
  answer["status"] = failed ? "error" : "ok";
  if (message) answer["message"] = std::move(*message);
  answer.erase("ok");
  answer.erase("error");
  answer.erase("note");
  const std::string text = answer.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (text.size() <= kAnswerLimitBytes) return answer;
  const std::size_t total = files::count_chars(text);
  return Json{{"message", fmt::format("Cut to the first {} of {} characters. Ask the tool for something "
                                      "narrower if you need more.",
                                      kAnswerLimitBytes, total)},
              {"result_start", std::string(files::first_chars(text, kAnswerLimitBytes))},
              {"status", "ok"}};
}

}  // namespace zanvel::tools
