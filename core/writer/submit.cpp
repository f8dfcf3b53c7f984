#include <chrono>

#include "core/runtime/clock.h"
#include "core/runtime/timer.h"
#include "core/util/text.h"
#include "core/writer/execute.h"
#include "core/writer/field.h"

namespace zanvel::writer::service {
namespace {

struct SessionCopy {
  FieldRecord field;
  std::vector<Clarification> clarifications;
  std::optional<std::string> pending_input;
  std::optional<std::string> pending_question;
  bool pending_dictated = false;
};

// The session's parts a job needs; the edit-bar record takes a non-empty instruction.
std::optional<SessionCopy> take_session(WriterService& service, const std::string& instruction) {
  return service.with_state([&](WriterState& state) -> std::optional<SessionCopy> {
    if (!state.session) return std::nullopt;
    const EditSession& s = *state.session;
    if (!instruction.empty()) {
      state.edit_bar = EditBarRecord{instruction, s.field.window_title, std::chrono::system_clock::now()};
    }
    return SessionCopy{s.field, s.clarifications, s.pending_input, s.pending_question, s.pending_dictated};
  });
}

// After the hand-back, the focus events may name the bar's own field, or none, for a moment
// after the window the edit was opened on is active again: until a read gives a field of that
// window, the field is read again at each focus move. While another window's field has the
// focus, for at most kFieldReturnLimit; while no field has it, the focus is still on its way and
// the edited window's program tells a move once it marks its field, for at most
// kFocusTransitLimit.
boost::asio::awaitable<desktop::PortResult<std::optional<FieldRecord>>> read_returned_field(
    WriterService& service, const std::string& window_key) {
  const auto moves = service.focus_moves();
  const auto started = runtime::Clock::now();
  for (;;) {
    // Taken before the read, so that a move during it is not lost.
    auto moved = moves ? std::optional(moves->notified()) : std::nullopt;
    auto read = field::read_port(service.ports().field);
    const bool returned = !read || (*read && (*read)->window_key == window_key);
    const auto deadline = started + (read && !*read ? kFocusTransitLimit : kFieldReturnLimit);
    const auto now = runtime::Clock::now();
    if (returned || !moved || now >= deadline) co_return read;
    (void)co_await runtime::timeout(deadline - now, std::move(*moved));
  }
}

FieldRecord unreadable_copy(FieldRecord record) {
  record.text.clear();
  record.selection_start = 0;
  record.selection_length = 0;
  record.readable = false;
  return record;
}

}  // namespace

boost::asio::awaitable<std::optional<JobResult>> handle_submit(std::shared_ptr<WriterService> service,
                                                               std::string instruction, bool dictated,
                                                               bool guess_if_empty) {
  const std::string trimmed(util::trim_whitespace(instruction));
  auto session = take_session(*service, trimmed);
  if (!session) co_return JobResult(std::unexpected(WriterError::no_field()));
  const bool answering = session->pending_question.has_value();
  if (trimmed.empty() && (answering || !guess_if_empty)) co_return std::nullopt;

  FieldRecord record;
  auto read = co_await read_returned_field(*service, session->field.window_key);
  if (!read || !*read) {
    record = unreadable_copy(session->field);
  } else if ((*read)->is_password) {
    reset(*service);
    set_outcome(*service, std::string(kPasswordFieldText), session->field.bounds);
    co_return JobResult(std::unexpected(WriterError::password_field()));
  } else {
    record = field::clamp_selection(std::move(**read));
  }

  std::vector<Clarification> clarifications;
  std::optional<std::string> input;
  if (answering) {
    clarifications = std::move(session->clarifications);
    clarifications.push_back({*session->pending_question, trimmed});
    input = session->pending_input;
    dictated = session->pending_dictated;
  } else if (!trimmed.empty()) {
    input = trimmed;
  }
  co_return co_await execute::run(std::move(record), std::move(clarifications), std::move(input), dictated, service);
}

}  // namespace zanvel::writer::service
