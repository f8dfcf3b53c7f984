#include "core/writer/service.h"

#include "core/settings/settings_store.h"
#include "core/writer/field.h"

namespace zanvel::writer {
namespace {

void hide_face(WriterViewState& view) {
  view.face_visible = false;
  view.face_anchor.reset();
  view.caret.reset();
  view.mic_level = 0;
  view.out_level = 0;
  view.mic_closed = false;
  view.phase = FacePhase::Idle;
}

EditSession new_session(FieldRecord field) {
  EditSession session;
  session.field = std::move(field);
  session.hint = std::string(kDraftHint);
  return session;
}

}  // namespace

WriterService::WriterService(WriterPorts ports) : WriterService(std::move(ports), runtime::watch(WriterViewState{})) {}

WriterService::WriterService(WriterPorts ports, ViewChannel channel)
    : ports_(std::move(ports)), sender_(std::move(channel.first)), receiver_(std::move(channel.second)) {}

std::shared_ptr<runtime::Notify> WriterService::focus_moves() {
  std::call_once(focus_watch_, [this] {
    if (!ports_.field) return;
    auto moves = std::make_shared<runtime::Notify>();
    const bool watched = ports_.field->watch_focus([weak = std::weak_ptr<runtime::Notify>(moves)] {
      if (auto wake = weak.lock()) wake->notify_waiters();
    });
    if (watched) focus_moves_ = std::move(moves);
  });
  return focus_moves_;
}

void WriterService::place_face(WriterState& state) const {
  WriterViewState& view = state.view;
  const auto* edit = std::get_if<EditMode>(&view.mode);
  const bool beside_fields = ports_.settings->get_flag(kBesideFieldsSetting).value_or(true);
  if (!beside_fields || edit == nullptr) {
    hide_face(view);
    return;
  }
  view.face_visible = true;
  view.face_anchor = view.anchor;
  view.caret.reset();
  if (view.anchor) view.caret = ViewPoint{view.anchor->x + 40, view.anchor->y + view.anchor->height * 0.5};
  view.mic_level = edit->listening ? edit->mic_level : 0;
  view.out_level = 0;
  view.mic_closed = false;
  view.phase = edit->listening ? FacePhase::Listening : FacePhase::Idle;
}

void WriterService::publish(WriterViewState view) { sender_.send(std::move(view)); }

std::optional<std::uint64_t> WriterService::start_job(std::optional<desktop::Rect> bounds) {
  WriterViewState copy;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    if (state_.busy) return std::nullopt;
    generation = ++state_.generation;
    state_.busy = true;
    state_.status_text.clear();
    state_.view.mode = ThinkingMode{};
    state_.view.anchor = bounds;
    place_face(state_);
    copy = state_.view;
  }
  publish(std::move(copy));
  return generation;
}

bool WriterService::is_busy() {
  return with_state([](WriterState& s) { return s.busy; });
}

bool WriterService::is_editing() {
  return with_state([](WriterState& s) { return s.session.has_value(); });
}

std::optional<std::string> WriterService::pending_question() {
  return with_state([](WriterState& s) -> std::optional<std::string> {
    if (!s.session) return std::nullopt;
    return s.session->pending_question;
  });
}

std::string WriterService::last_message() {
  return with_state([](WriterState& s) { return s.status_text; });
}

namespace service {

EditMode edit_view(const EditSession& session) {
  return EditMode{session.hint,      session.clarify_messages, session.pending_question,
                  session.mic_level, session.listening,        session.transcribing};
}

std::expected<WriterViewState, WriterError> open_edit(WriterService& service) {
  if (service.is_busy()) return std::unexpected(WriterError::busy());
  auto seen = field::read_port(service.ports().field);
  // The notice for a password field stands by that field.
  const std::optional<desktop::Rect> bounds = seen && *seen ? (*seen)->bounds : std::nullopt;
  auto read = field::checked_field(std::move(seen));
  if (!read) {
    if (read.error().kind() == WriterError::Kind::PasswordField) fail(service, read.error(), bounds);
    return std::unexpected(read.error());
  }
  EditSession session = new_session(std::move(*read));
  return service.change_and_publish([&](WriterState& state) {
    state.status_text.clear();
    state.view.mode = edit_view(session);
    state.view.anchor = session.field.bounds;
    state.session = std::move(session);
  });
}

void reset(WriterService& service) {
  service.change_and_publish([](WriterState& state) {
    ++state.generation;
    state.busy = false;
    state.session.reset();
    state.view.mode = HiddenMode{};
    state.view.anchor.reset();
  });
}

void refresh_view(WriterService& service) {
  service.change_and_publish([](WriterState& state) {
    if (!state.session) return;
    EditSession& session = *state.session;
    session.mic_level = 0;
    session.listening = false;
    session.transcribing = false;
    session.hint = std::string(session.pending_question ? kAnswerHint : kDraftHint);
    state.view.mode = edit_view(session);
  });
}

void set_outcome(WriterService& service, std::string text, std::optional<desktop::Rect> bounds) {
  service.change_and_publish([&](WriterState& state) {
    state.status_text = text;
    state.view.mode = StatusMode{std::move(text)};
    state.view.anchor = bounds;
  });
}

bool dismiss_status(WriterService& service, const std::string& text) {
  bool dismissed = false;
  service.change_and_publish([&](WriterState& state) {
    const auto* status = std::get_if<StatusMode>(&state.view.mode);
    if (status == nullptr || status->text != text) return;
    state.view.mode = HiddenMode{};
    state.view.anchor.reset();
    dismissed = true;
  });
  return dismissed;
}

void fail(WriterService& service, const WriterError& error, std::optional<desktop::Rect> bounds) {
  service.with_state([](WriterState& state) {
    state.busy = false;
    state.session.reset();
  });
  set_outcome(service, error.message(), bounds);
}

}  // namespace service

}  // namespace zanvel::writer
