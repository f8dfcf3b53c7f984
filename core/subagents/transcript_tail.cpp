#include "core/subagents/transcript_tail.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/unicode_text.h"
#include "core/json/members.h"
#include "core/subagents/own_file.h"
#include "core/subagents/redact.h"
#include "core/util/unique_fd.h"
#include "core/util/utf8.h"

namespace zanvel::subagents {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kFirstWindow = 262'144;
constexpr std::size_t kLastWindow = 16'777'215;
constexpr std::size_t kTextChars = 500;

using json::string_member;

std::optional<std::string> asked_questions(const Json& part) {
  const Json* arguments = nullptr;
  if (part.contains("arguments")) {
    arguments = &part["arguments"];
  } else if (part.contains("input")) {
    arguments = &part["input"];
  }
  if (arguments == nullptr || !arguments->is_object()) {
    return std::nullopt;
  }
  auto questions = arguments->find("questions");
  if (questions == arguments->end() || !questions->is_array()) {
    return std::nullopt;
  }
  std::string joined;
  bool any = false;
  for (const Json& element : *questions) {
    if (!element.is_object()) {
      continue;
    }
    if (auto question = string_member(element, "question")) {
      if (any) {
        joined += ' ';
      }
      joined += *question;
      any = true;
    }
  }
  if (!any) {
    return std::nullopt;
  }
  return "Asked: " + joined;
}

std::string entry_text(const Json& entry) {
  auto content = entry.find("content");
  if (content != entry.end() && content->is_string()) {
    return content->get<std::string>();
  }
  if (content != entry.end() && content->is_array()) {
    std::string joined;
    bool any = false;
    for (const Json& part : *content) {
      if (auto text = transcript_part_text(part)) {
        if (any) {
          joined += '\n';
        }
        joined += *text;
        any = true;
      }
    }
    return joined;
  }
  return string_member(entry, "text").value_or("");
}

// The line around `at`, without its newline and one trailing carriage return.
std::string_view line_around(std::string_view text, std::size_t at) {
  const void* newline_before = ::memrchr(text.data(), '\n', at);
  const std::size_t start = newline_before ? static_cast<const char*>(newline_before) - text.data() + 1 : 0;
  const std::size_t end = std::min(text.find('\n', at), text.size());
  std::string_view line = text.substr(start, end - start);
  if (line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  return line;
}

// Where the first line that is not empty starts.
std::size_t first_line_start(std::string_view text) {
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty() && line != "\r") {
      return start;
    }
    if (end == std::string_view::npos) {
      return text.size();
    }
    start = end + 1;
  }
}

// Agents write the role key and the role words plainly; a line without them is no turn and is
// not parsed.
bool names_turn_role(std::string_view line) {
  return line.find("\"user\"") != std::string_view::npos || line.find("\"assistant\"") != std::string_view::npos;
}

// The lines that hold the role key, looked for in the whole text at once so that lines of other
// records are not even split. A window's first line is dropped unless `keep_first`, for it may
// be cut.
std::vector<std::string_view> lines_with_role_key(std::string_view text, bool keep_first) {
  constexpr std::string_view kKey = "\"role\"";
  const std::size_t dropped_start = keep_first ? std::string_view::npos : first_line_start(text);
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (const void* key = ::memmem(text.data() + pos, text.size() - pos, kKey.data(), kKey.size())) {
    const std::string_view line = line_around(text, static_cast<const char*>(key) - text.data());
    const std::size_t start = line.data() - text.data();
    if (start != dropped_start) {
      lines.push_back(line);
    }
    pos = start + line.size();
  }
  return lines;
}

}  // namespace

std::optional<std::string> transcript_part_text(const Json& part) {
  if (!part.is_object()) {
    return std::nullopt;
  }
  auto type = string_member(part, "type");
  if (!type) {
    return std::nullopt;
  }
  if (*type == "text") {
    return string_member(part, "text");
  }
  if (*type == "tool_use" || *type == "toolCall") {
    return asked_questions(part);
  }
  return std::nullopt;
}

std::optional<Json> transcript_message(std::string_view line) {
  Json parsed = Json::parse(line, nullptr, false);
  if (parsed.is_discarded()) {
    return std::nullopt;
  }
  const Json* entry = &parsed;
  if (parsed.is_object() && parsed.contains("message")) {
    entry = &parsed["message"];
  }
  if (!entry->is_object()) {
    return std::nullopt;
  }
  auto role = string_member(*entry, "role");
  if (!role || (*role != "user" && *role != "assistant")) {
    return std::nullopt;
  }
  std::string text = redact::scrub(entry_text(*entry));
  if (text.empty()) {
    return std::nullopt;
  }
  if (files::count_chars(text) > kTextChars) {
    text = std::string(files::first_chars(text, kTextChars - 1)) + "\u2026";
  }
  return Json{{"role", *role}, {"text", text}};
}

std::vector<Json> read_transcript_tail(const std::string& path, std::size_t count) {
  if (path.empty()) {
    return {};
  }
  off_t file_size = 0;
  util::UniqueFd fd = open_own_regular_file(path, file_size);
  if (!fd.valid()) {
    return {};
  }
  const std::size_t size = static_cast<std::size_t>(file_size);
  for (std::size_t window = kFirstWindow;; window *= 4) {
    const bool whole_file = window >= size;
    auto bytes = read_from(fd.get(), whole_file ? 0 : static_cast<off_t>(size - window));
    if (!bytes) {
      return {};
    }
    // Lines are found on the raw bytes; only a line that is parsed is made valid UTF-8 first.
    const std::vector<std::string_view> lines = lines_with_role_key(*bytes, whole_file);
    // From the end, so that a full tail parses only its last turns.
    std::vector<Json> messages;
    for (auto line = lines.rbegin(); line != lines.rend() && messages.size() < count; ++line) {
      if (!names_turn_role(*line)) {
        continue;
      }
      if (auto message = transcript_message(util::utf8_lossy(*line))) {
        messages.push_back(std::move(*message));
      }
    }
    if (whole_file || window > kLastWindow || messages.size() >= count) {
      std::reverse(messages.begin(), messages.end());
      return messages;
    }
  }
}

}  // namespace zanvel::subagents
