#include <unistd.h>

#include "core/files/unicode_text.h"
#include "core/writer/fixture.h"
#include "core/writer/field.h"
#include "core/writer/text.h"

namespace zanvel::writer {
namespace {

using Lock = std::lock_guard<std::mutex>;

}  // namespace

// The port over the fake's state: reads the focused one of its three fields, writes into it.
class FakeFieldPort final : public desktop::FieldPort {
 public:
  explicit FakeFieldPort(std::shared_ptr<FakeField::Shared> shared)
      : shared_(std::move(shared)), state_(&shared_->state) {}

  desktop::PortResult<std::optional<desktop::FocusedField>> read_focused_field() override {
    Lock lock(shared_->mutex);
    desktop::FocusedField field;
    field.window_key = "pid:" + std::to_string(getpid());
    field.window_title = std::string(kFixtureWindowTitle);
    switch (state_->focus) {
      case FakeField::Focus::TextBox:
        field.bounds = desktop::Rect{120, 220, 380, 120};
        field.text = state_->text_box;
        field.selection_start = state_->selection_start;
        field.selection_length = state_->selection_length;
        break;
      case FakeField::Focus::Line:
        field.bounds = desktop::Rect{120, 360, 380, 28};
        field.text = state_->line;
        field.selection_start = files::count_chars(state_->line);
        break;
      case FakeField::Focus::Secure:
        field.bounds = desktop::Rect{120, 400, 380, 28};
        field.is_password = true;
        break;
    }
    return field;
  }

  desktop::PortResult<void> write_text(const std::string& text, const desktop::WriteMode& mode) override {
    Lock lock(shared_->mutex);
    const bool whole = mode.kind == desktop::WriteKind::WholeValue;
    switch (state_->focus) {
      case FakeField::Focus::TextBox: write_text_box(text, whole); break;
      case FakeField::Focus::Line: state_->line = whole ? text : state_->line + text; break;
      case FakeField::Focus::Secure: return std::unexpected(desktop::InputActionError::not_allowed("write secure field"));
    }
    return {};
  }

  desktop::PortResult<void> put_on_clipboard(const std::string& text) override {
    Lock lock(shared_->mutex);
    state_->clipboard = text;
    return {};
  }

 private:
  void write_text_box(const std::string& text, bool whole) {
    if (whole) {
      state_->text_box = text;
      state_->selection_start = files::count_chars(text);
    } else {
      state_->text_box = text::replace_chars(state_->text_box, state_->selection_start, state_->selection_length, text);
      state_->selection_start += files::count_chars(text);
    }
    state_->selection_length = 0;
  }

  std::shared_ptr<FakeField::Shared> shared_;
  FakeField::State* state_;
};

FakeField::FakeField() : shared_(std::make_shared<Shared>()) {
  port_ = std::make_shared<FakeFieldPort>(shared_);
}

std::expected<FieldRecord, WriterError> FakeField::focus(std::string text, std::size_t start, std::size_t length) {
  {
    Lock lock(shared_->mutex);
    shared_->state.text_box = std::move(text);
    shared_->state.selection_start = start;
    shared_->state.selection_length = length;
    shared_->state.focus = Focus::TextBox;
  }
  return field::read_field(port_);
}

void FakeField::move_focus() {
  Lock lock(shared_->mutex);
  shared_->state.focus = Focus::Line;
}

void FakeField::make_secure(std::string text) {
  Lock lock(shared_->mutex);
  shared_->state.secure = std::move(text);
  shared_->state.focus = Focus::Secure;
}

std::string FakeField::text() {
  Lock lock(shared_->mutex);
  return shared_->state.text_box;
}

std::string FakeField::line_text() {
  Lock lock(shared_->mutex);
  return shared_->state.line;
}

std::string FakeField::secure_text() {
  Lock lock(shared_->mutex);
  return shared_->state.secure;
}

std::optional<std::string> FakeField::clipboard_text() {
  Lock lock(shared_->mutex);
  return shared_->state.clipboard;
}

}  // namespace zanvel::writer
