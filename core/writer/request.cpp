#include "core/writer/request.h"

#include <algorithm>

#include "core/files/redact.h"
#include "core/files/unicode_text.h"
#include "core/files/unicode_words.h"
#include "core/writer/text.h"

namespace zanvel::writer {
namespace {

using nlohmann::json;

bool is_line_break(char32_t c) { return c == '\r' || c == '\n'; }

// The characters of `text` as code points, for the walks that look both ways from the caret.
std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = files::decode_char(text, pos);
    out.push_back(c.code_point);
    pos += c.length;
  }
  return out;
}

struct Line {
  std::size_t start = 0;
  std::size_t end = 0;
};

Line caret_line(const std::u32string& chars, std::size_t caret) {
  Line line{0, chars.size()};
  for (std::size_t i = caret; i > 0; --i) {
    if (is_line_break(chars[i - 1])) {
      line.start = i;
      break;
    }
  }
  for (std::size_t i = caret; i < chars.size(); ++i) {
    if (is_line_break(chars[i])) {
      line.end = i;
      break;
    }
  }
  return line;
}

bool is_ask_line(const std::u32string& chars, Line line) {
  std::size_t i = line.start;
  while (i < line.end && files::is_unicode_whitespace(chars[i])) ++i;
  if (line.end - i < 2 || chars[i] != '/' || chars[i + 1] != 'f') return false;
  return i + 2 == line.end || files::is_unicode_whitespace(chars[i + 2]);
}

struct Split {
  std::string prefix;
  std::string highlight;
  std::string suffix;
};

Split split_at_selection(const FieldRecord& field) {
  const std::size_t n = files::count_chars(field.text);
  const std::size_t a = std::min(field.selection_start, n);
  const std::size_t highlight = std::min(field.selection_length, n - a);
  return {std::string(text::char_slice(field.text, 0, a)), std::string(text::char_slice(field.text, a, highlight)),
          std::string(text::char_slice(field.text, a + highlight, n))};
}

bool ends_unfinished(const WriterJob& job, const Split& split) {
  if (job.scope != WriterScope::Draft || split.prefix.empty()) return false;
  if (!files::trim_unicode(split.suffix).empty()) return false;
  const std::u32string prefix = code_points(split.prefix);
  const auto last = std::find_if(prefix.rbegin(), prefix.rend(),
                                 [](char32_t c) { return !files::is_unicode_whitespace(c); });
  if (last == prefix.rend()) return false;
  return *last == ',' || files::is_alphanumeric(*last);
}

json clarification_list(const std::vector<Clarification>& clarifications) {
  json list = json::array();
  for (const auto& c : clarifications) {
    list.push_back(json{{"answer", files::redact_secrets(c.answer)}, {"question", files::redact_secrets(c.question)}});
  }
  return list;
}

}  // namespace

namespace execute {

WriterJob measure_field(const FieldRecord& field, std::optional<std::string> input, bool dictated,
                        std::vector<Clarification> clarifications) {
  WriterJob job{field, std::move(clarifications), std::move(input), dictated, WriterScope::Draft, 0, 0};
  const std::u32string chars = code_points(field.text);
  const std::size_t n = chars.size();
  const Line line = caret_line(chars, std::min(field.selection_start, n));
  if (field.selection_length > 0) {
    job.scope = WriterScope::Selection;
    job.target_start = field.selection_start;
    job.target_length = field.selection_length;
    return job;
  }
  job.target_length = n;
  if (job.input) {
    job.scope = WriterScope::Edit;
  } else if (is_ask_line(chars, line)) {
    job.scope = WriterScope::Ask;
    job.target_start = line.start;
    job.target_length = line.end - line.start;
  } else {
    job.scope = text::is_blank(field.text) ? WriterScope::Reply : WriterScope::Draft;
  }
  return job;
}

}  // namespace execute

namespace request {

BuiltRequest build(const WriterJob& job, const WriterContext& context) {
  const bool unreadable = !job.field.readable;
  const bool field_empty = !unreadable && text::is_blank(job.field.text);
  const Split split = split_at_selection(job.field);
  const std::string prefix = files::redact_secrets(split.prefix);
  const std::string highlight = files::redact_secrets(split.highlight);
  const std::string suffix = files::redact_secrets(split.suffix);
  const std::string whole = files::redact_secrets(job.field.text);
  const bool clean = prefix + highlight + suffix == whole;

  BuiltRequest built;
  built.draft_ends_unfinished = ends_unfinished(job, split);
  built.can_clarify = job.clarifications.size() < 2;
  std::string field;
  if (!field_empty) field = clean ? prefix + std::string(kCaretMarker) + highlight + suffix : whole;
  built.object = json{
      {"scope", scope_name(job.scope)},
      {"app", job.field.window_key},
      {"field_empty", field_empty},
      {"field_unreadable", unreadable},
      {"input", files::redact_secrets(job.input.value_or(""))},
      {"dictated", job.dictated},
      {"draft_ends_unfinished", built.draft_ends_unfinished},
      {"can_clarify", built.can_clarify},
      {"clarifications", clarification_list(job.clarifications)},
      {"field", field},
      {"selection", clean ? highlight : std::string("[redacted]")},
      {"window", files::redact_secrets(context.window)},
      {"memory", files::redact_secrets(context.memory)},
      {"style", files::redact_secrets(context.style)},
  };
  return built;
}

std::string recall_query(const WriterJob& job, std::string_view window_text) {
  std::string query = job.input.value_or("");
  query += '\n';
  query += job.field.text;
  query += '\n';
  query += files::last_chars(window_text, 600);
  return query;
}

}  // namespace request

}  // namespace zanvel::writer
