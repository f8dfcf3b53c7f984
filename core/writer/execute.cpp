#include "core/writer/execute.h"

#include <chrono>
#include <set>

#include "core/files/unicode_text.h"
#include "core/writer/field.h"
#include "core/writer/prompt.h"
#include "core/writer/request.h"
#include "core/writer/text.h"

namespace zanvel::writer::execute {
namespace {

using desktop::WriteMode;

bool same_field(const FieldRecord& job_field, const FieldRecord& now) {
  if (now.is_password || now.window_key != job_field.window_key || now.bounds != job_field.bounds) return false;
  if (now.readable != job_field.readable) return false;
  if (!now.readable) return true;
  const FieldRecord fitted = field::clamp_selection(now);
  return fitted.text == job_field.text && fitted.selection_start == job_field.selection_start &&
         fitted.selection_length == job_field.selection_length;
}

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// True when the field is still the job's and the text may be typed there.
bool may_type(WriterService& service, const WriterJob& job, const std::string& text) {
  if (!job.field.readable && has_line_break(text)) return false;
  auto now = field::read_port(service.ports().field);
  return now && *now && same_field(job.field, **now);
}

void finish_written(WriterService& service, std::uint64_t generation) {
  service.change_and_publish([generation](WriterState& state) {
    if (state.generation != generation) return;
    state.busy = false;
    state.session.reset();
    state.view.mode = HiddenMode{};
    state.view.anchor.reset();
  });
}

WriterContext gather_context(WriterService& service, const WriterJob& job, const std::string& window) {
  const std::string query = request::recall_query(job, window);
  std::set<std::string> seen;
  auto& memory = *service.ports().memory;
  return {window, memory.recalled_memory_block(query, seen, 5, chat::LinkedNotes::Off), memory.read_core()};
}

boost::asio::awaitable<JobResult> compose_and_apply(std::shared_ptr<WriterService> service, WriterJob job,
                                                    std::uint64_t generation) {
  const WriterPorts& ports = service->ports();
  const std::string window = ports.window_context->window_text().value_or("");
  std::vector<std::string> images;
  if (!job.field.readable && window.empty()) {
    if (auto shot = co_await ports.window_context->screenshot()) images.push_back(std::move(*shot));
  }
  const WriterContext context = gather_context(*service, job, window);
  const request::BuiltRequest built = request::build(job, context);
  WriterModelRequest model_request{prompt::rules(*ports.settings), built.object.dump(), std::move(images)};
  auto reply = co_await ports.model->generate(std::move(model_request));

  if (service->with_state([](WriterState& s) { return s.generation; }) != generation) co_return Cancelled{};
  if (!reply) {
    service::fail(*service, reply.error(), job.field.bounds);
    co_return std::unexpected(reply.error());
  }
  const WriterReply parsed = reply::parse(*reply, job, built.draft_ends_unfinished, built.can_clarify);
  if (const auto* refusal = std::get_if<WriterError>(&parsed)) {
    service::fail(*service, *refusal, job.field.bounds);
    co_return std::unexpected(*refusal);
  }
  if (const auto* asking = std::get_if<ClarifyReply>(&parsed)) {
    apply_result(*service, job, asking->question);
    co_return Clarifying{asking->question, job.clarifications.size() + 1};
  }
  co_return step_field(*service, job, generation, std::get<WriteReply>(parsed));
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace

std::expected<void, WriterError> apply_range(const std::shared_ptr<desktop::FieldPort>& port, const FieldRecord& field,
                                             std::size_t start, std::size_t count, const std::string& text,
                                             std::size_t erase) {
  auto deliver = [&](std::string written, WriteMode mode) -> std::expected<void, WriterError> {
    auto done = field::write_port(port, std::move(written), mode);
    if (!done) return std::unexpected(WriterError::delivery(done.error().message()));
    return {};
  };
  if (!field.readable) return deliver(text, WriteMode::erase_then_type(erase));
  std::string updated = text::replace_chars(field.text, start, count, text);
  if (updated == field.text) return {};
  if (start == 0 && count == files::count_chars(field.text)) return deliver(text, WriteMode::whole_value());
  if (start == field.selection_start && count == field.selection_length) {
    return deliver(text, WriteMode::over_selection());
  }
  return deliver(std::move(updated), WriteMode::whole_value());
}

JobResult step_field(WriterService& service, const WriterJob& job, std::uint64_t generation, const WriteReply& write) {
  if (text::is_blank(write.text)) {
    service::fail(service, WriterError::empty_reply(), job.field.bounds);
    return std::unexpected(WriterError::empty_reply());
  }
  if (!may_type(service, job, write.text)) {
    const auto offered = field::clipboard_port(service.ports().field, write.text);
    const WriterError error = WriterError::delivery(offered ? std::string(kClipboardInsteadText) : offered.error().message());
    service::fail(service, error, job.field.bounds);
    return std::unexpected(error);
  }
  const std::size_t start = write.insert ? job.field.selection_start : job.target_start;
  const std::size_t count = write.insert ? job.field.selection_length : job.target_length;
  auto done = apply_range(service.ports().field, job.field, start, count, write.text, write.typed_chars);
  if (!done) {
    service::fail(service, done.error(), job.field.bounds);
    return std::unexpected(done.error());
  }
  finish_written(service, generation);
  return Applied{job.scope, write.insert, files::count_chars(write.text)};
}

void apply_result(WriterService& service, const WriterJob& job, const std::string& question) {
  EditSession session;
  session.field = job.field;
  session.clarifications = job.clarifications;
  if (job.input && !job.input->empty()) session.clarify_messages.push_back({*job.input, true});
  for (const auto& c : job.clarifications) {
    session.clarify_messages.push_back({c.question, false});
    session.clarify_messages.push_back({c.answer, true});
  }
  session.hint = std::string(kAnswerHint);
  session.pending_input = job.input;
  session.pending_question = question;
  session.pending_dictated = job.dictated;
  service.change_and_publish([&](WriterState& state) {
    state.busy = false;
    state.view.mode = service::edit_view(session);
    state.view.anchor = job.field.bounds;
    state.session = std::move(session);
  });
}

boost::asio::awaitable<JobResult> run(FieldRecord field, std::vector<Clarification> clarifications,
                                      std::optional<std::string> input, bool dictated,
                                      std::shared_ptr<WriterService> service) {
  const auto generation = service->start_job(field.bounds);
  if (!generation) co_return std::unexpected(WriterError::busy());
  const std::string app = field.window_key;
  WriterJob job = measure_field(field, std::move(input), dictated, std::move(clarifications));
  const auto start = std::chrono::steady_clock::now();
  JobResult result = co_await compose_and_apply(service, std::move(job), *generation);
  outcome::log(app, result, elapsed_ms(start));
  co_return result;
}

}  // namespace zanvel::writer::execute
