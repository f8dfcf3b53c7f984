#include <fmt/format.h>

#include "core/files/redact.h"
#include "core/files/unicode_text.h"
#include "core/writer/execute.h"
#include "core/writer/field.h"
#include "core/writer/text.h"

namespace zanvel::writer {
namespace {

using nlohmann::json;

json no_field_error() { return json{{"error", kNoFieldText}}; }

std::string age_text(std::chrono::seconds age) {
  if (age.count() < 60) return "just now";
  return fmt::format("{} min ago", age.count() / 60);
}

}  // namespace

json WriterService::read_field_tool() {
  auto read = field::read_field(ports_.field);
  if (!read) return no_field_error();
  if (!read->readable) {
    return json{{"app", read->window_title},
                {"note", "This field's text can't be read; look at the screen instead. write_text still inserts at the cursor."}};
  }
  const std::string_view selected = text::char_slice(read->text, read->selection_start, read->selection_length);
  return json{{"app", read->window_title},
              {"text", files::redact_secrets(read->text)},
              {"selected", files::redact_secrets(selected)}};
}

json WriterService::write_text_tool(const std::string& text, bool replace_all) {
  if (is_busy()) return json{{"error", kBusyText}};
  auto read = field::read_field(ports_.field);
  if (!read) return no_field_error();
  const std::size_t start = replace_all ? 0 : read->selection_start;
  const std::size_t count = replace_all ? files::count_chars(read->text) : read->selection_length;
  auto done = execute::apply_range(ports_.field, *read, start, count, text);
  if (!done) return json{{"error", done.error().message()}};
  json result{{"app", read->window_title}, {"written", files::count_chars(text)}};
  if (replace_all && !read->readable) {
    result["note"] = "The field could not be read, so the text was inserted at the cursor instead of replacing it.";
  }
  return result;
}

std::string WriterService::edit_bar_context_at(std::chrono::system_clock::time_point now) {
  const auto record = with_state([](WriterState& s) { return s.edit_bar; });
  if (!record || now < record->at) return {};
  const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - record->at);
  if (age >= std::chrono::seconds(900)) return {};
  const std::string where = record->window_title.empty() ? "" : " in " + record->window_title;
  return fmt::format(
      "\n\nWhat the user last said or typed in the edit bar {}{}: \"{}\". When they ask you to type what they told "
      "you, write these words with write_text.",
      age_text(age), where, files::redact_secrets(record->text));
}

std::string WriterService::edit_bar_context() { return edit_bar_context_at(std::chrono::system_clock::now()); }

}  // namespace zanvel::writer
