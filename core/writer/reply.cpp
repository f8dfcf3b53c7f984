#include "core/writer/reply.h"

#include <fmt/format.h>

#include "core/files/unicode_text.h"
#include "core/log/log.h"

namespace zanvel::writer {
namespace {

using nlohmann::json;

const std::string* string_member(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

WriterReply parse_none(const json& reply) {
  const std::string* text = string_member(reply, "text");
  if (text != nullptr && !text->empty()) {
    return WriterError::nothing_to_write(std::string(files::first_chars(*text, 60)));
  }
  return WriterError::nothing_to_write("Nothing here to write.");
}

WriterReply parse_clarify(const json& reply, bool can_clarify) {
  const std::string* text = string_member(reply, "text");
  const std::string_view question = text != nullptr ? files::trim_unicode(*text) : std::string_view();
  if (question.empty()) return WriterError::clarify_limit("Need more detail to write this.");
  if (can_clarify) return ClarifyReply{std::string(files::first_chars(question, 160))};
  return WriterError::clarify_limit(std::string(files::first_chars(question, 80)));
}

bool insert_allowed(const WriterJob& job) {
  return job.scope == WriterScope::Edit || job.scope == WriterScope::Draft || !job.field.readable;
}

}  // namespace

namespace reply {

WriterReply parse(const json& reply, const WriterJob& job, bool draft_ends_unfinished, bool can_clarify) {
  if (!reply.is_object()) return WriterError::bad_operation();
  const std::string* operation = string_member(reply, "operation");
  if (operation == nullptr) return WriterError::bad_operation();
  if (*operation == "none") return parse_none(reply);
  if (*operation == "clarify") return parse_clarify(reply, can_clarify);
  const bool insert = *operation == "insert";
  if (*operation != "replace" && !insert) return WriterError::bad_operation();
  if (insert && !insert_allowed(job)) return WriterError::bad_operation();
  const std::string* text = string_member(reply, "text");
  if (text == nullptr) return WriterError::bad_operation();

  const std::string& field = job.field.text;
  if (!insert && draft_ends_unfinished && text->starts_with(field) &&
      files::count_chars(*text) > files::count_chars(field)) {
    return WriteReply{text->substr(field.size()), 0, true};
  }
  std::size_t typed = 0;
  if (!insert && !job.field.readable) {
    if (const std::string* typed_text = string_member(reply, "typed")) typed = files::count_chars(*typed_text);
  }
  return WriteReply{*text, typed, insert};
}

}  // namespace reply

namespace outcome {

std::string line(std::string_view app, const JobResult& result, std::uint64_t ms) {
  if (!result) return fmt::format("writer: stopped: {} ({} ms)", result.error().message(), ms);
  if (const auto* applied = std::get_if<Applied>(&*result)) {
    return fmt::format("writer: {} scope={} {} {} chars ({} ms)", app, scope_name(applied->scope),
                       applied->inserted ? "inserted" : "replaced", applied->chars, ms);
  }
  if (const auto* asking = std::get_if<Clarifying>(&*result)) {
    return fmt::format("writer: {} clarify round {}: {} ({} ms)", app, asking->round, asking->question, ms);
  }
  return "writer: cancelled";
}

void log(std::string_view app, const JobResult& result, std::uint64_t ms) { log::write_line(line(app, result, ms)); }

}  // namespace outcome

}  // namespace zanvel::writer
