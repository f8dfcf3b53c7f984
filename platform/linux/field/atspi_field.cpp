#include "platform/linux/field/atspi_field.h"

#include <chrono>
#include <thread>

#include "platform/linux/atspi/accessibility_thread.h"
#include "platform/linux/field/keystrokes.h"

namespace zanvel::platform::field {
namespace {

using atspi::AccessibilityThread;
using Clock = std::chrono::steady_clock;

constexpr const char* kContext = "access focused AT-SPI field";
// Below the writer's own 2 s, so that a stuck bus is reported by the port.
constexpr std::chrono::milliseconds kCallLimit{1500};
// The accessibility thread's time-out of one bus call: a whole-value set starts only when its
// answer, or its time-out, still comes before the caller stops waiting.
constexpr std::chrono::milliseconds kBusCallTimeout{800};

// What a write needs from the bus: the field's kind, and for a whole value whether
// EditableText took the text.
struct WriteTarget {
  FieldKind kind = FieldKind::None;
  bool whole_value_set = false;
  bool gtk_text_view = false;
};

// How long the clipboard's owner may take to say what it holds, and the field to paste.
constexpr std::chrono::milliseconds kClipboardReadLimit{300};
constexpr std::chrono::milliseconds kPasteTakenLimit{1000};
constexpr std::chrono::milliseconds kPasteSettleLimit{500};
constexpr std::chrono::milliseconds kPasteSettleStep{20};

// A GTK text view keeps an undo history (GtkSourceView's) in which an accessibility set is two
// steps, a delete and an insert, while a paste over the selection is one.
bool is_gtk_text_view(const atspi::Accessible& element) {
  GError* error = nullptr;
  gchar* toolkit = atspi_accessible_get_toolkit_name(element.get(), &error);
  if (error != nullptr) g_error_free(error);
  const bool gtk = toolkit != nullptr && g_ascii_strcasecmp(toolkit, "gtk") == 0;
  g_free(toolkit);
  return gtk && element.has_state(ATSPI_STATE_MULTI_LINE);
}

// Sets the field's text through EditableText and reads it back; false when it is not there.
bool set_whole_value(const atspi::Accessible& element, const std::string& text) {
  AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(element.get());
  if (editable == nullptr) return false;
  GError* error = nullptr;
  const bool set = atspi_editable_text_set_text_contents(editable, text.c_str(), &error);
  g_object_unref(editable);
  if (error != nullptr) g_error_free(error);
  if (!set || error != nullptr) return false;
  auto back = whole_text(element);
  return back && normalize_text(*back) == normalize_text(text);
}

}  // namespace

AtspiField::AtspiField(std::shared_ptr<x11::XConnection> keys, std::shared_ptr<desktop_port::X11Desktop> windows,
                       std::unique_ptr<ClipboardOwner> clipboard)
    : keys_(std::move(keys)), windows_(std::move(windows)), clipboard_(std::move(clipboard)) {}

std::optional<ActiveWindow> AtspiField::active_window() {
  auto front = windows_->foreground_window();
  if (!front) return std::nullopt;
  return ActiveWindow{front->pid, front->title};
}

desktop::PortResult<std::optional<desktop::FocusedField>> AtspiField::read_focused_field() {
  using Read = std::optional<desktop::FocusedField>;
  return AccessibilityThread::instance().call<Read>(kContext, kCallLimit, [active = active_window()] {
    FocusedElement focused = find_focused(AccessibilityThread::instance().focused(), active);
    if (focused.kind == FieldKind::None) return desktop::PortResult<Read>(std::nullopt);
    return desktop::PortResult<Read>(read_field(focused));
  });
}

bool AtspiField::watch_focus(std::function<void()> moved) {
  AccessibilityThread::instance().on_focus_change(std::move(moved));
  return true;
}

desktop::PortResult<void> AtspiField::write_text(const std::string& text, const desktop::WriteMode& mode) {
  const bool whole = mode.kind == desktop::WriteKind::WholeValue;
  // A late answer is dropped, so the job must not change the field after the caller stopped waiting.
  const auto deadline = Clock::now() + kCallLimit - kBusCallTimeout;
  auto target = AccessibilityThread::instance().call<WriteTarget>(
      kContext, kCallLimit, [active = active_window(), text, whole, deadline] {
        FocusedElement focused = find_focused(AccessibilityThread::instance().focused(), active);
        WriteTarget found{focused.kind, false, false};
        if (whole && focused.kind == FieldKind::Text) found.gtk_text_view = is_gtk_text_view(focused.element);
        if (whole && focused.kind == FieldKind::Text && !found.gtk_text_view && Clock::now() < deadline) {
          found.whole_value_set = set_whole_value(focused.element, text);
        }
        return desktop::PortResult<WriteTarget>(found);
      });
  if (!target) return std::unexpected(target.error());
  if (target->kind == FieldKind::Password) {
    return std::unexpected(desktop::InputActionError::not_allowed("write secure field"));
  }
  switch (mode.kind) {
    case desktop::WriteKind::OverSelection: return type_lines(keys_, text);
    case desktop::WriteKind::EraseThenType: return erase_then_type(keys_, mode.erase_count, text);
    case desktop::WriteKind::WholeValue:
      if (target->whole_value_set) return {};
      if (target->gtk_text_view && !text.empty()) return replace_in_one_step(text);
      return replace_all_by_keys(keys_, text);
  }
  return {};
}

desktop::PortResult<void> AtspiField::replace_in_one_step(const std::string& text) {
  switch (paste_over_all(text)) {
    case Paste::Done: return {};
    case Paste::Unanswered:
      // A late paste could still land, so nothing else writes: the text stays on the clipboard.
      return std::unexpected(desktop::InputActionError::failed(kContext, "the field did not take the paste"));
    case Paste::NotTried:
    case Paste::Refused: break;
  }
  auto set = AccessibilityThread::instance().call<bool>(kContext, kCallLimit, [active = active_window(), text] {
    FocusedElement focused = find_focused(AccessibilityThread::instance().focused(), active);
    return desktop::PortResult<bool>(focused.kind == FieldKind::Text && set_whole_value(focused.element, text));
  });
  if (!set) return std::unexpected(set.error());
  if (*set) return {};
  return replace_all_by_keys(keys_, text);
}

AtspiField::Paste AtspiField::paste_over_all(const std::string& text) {
  std::lock_guard lock(paste_mutex_);
  if (!reader_) {
    auto opened = ClipboardReader::open();
    if (!opened) return Paste::NotTried;
    reader_ = std::move(*opened);
  }
  // Only a clipboard we can put back as it was is borrowed.
  const ClipboardContent saved = reader_->content(kClipboardReadLimit);
  if (saved.kind == ClipboardContent::Kind::Other) return Paste::NotTried;
  const std::uint64_t taken = clipboard_->times_taken();
  if (!clipboard_->put(text)) return Paste::NotTried;
  if (!select_all_and_paste(keys_) || !clipboard_->wait_taken_after(taken, kPasteTakenLimit)) {
    return Paste::Unanswered;
  }
  const bool pasted = settles_on(text);
  if (saved.kind == ClipboardContent::Kind::Text) {
    (void)clipboard_->put(saved.text);
  } else {
    clipboard_->release();
  }
  return pasted ? Paste::Done : Paste::Refused;
}

bool AtspiField::settles_on(const std::string& text) {
  const auto until = Clock::now() + kPasteSettleLimit;
  const std::string wanted = normalize_text(text);
  while (true) {
    auto value = AccessibilityThread::instance().call<std::optional<std::string>>(
        kContext, kCallLimit, [active = active_window()] {
          FocusedElement focused = find_focused(AccessibilityThread::instance().focused(), active);
          return desktop::PortResult<std::optional<std::string>>(whole_text(focused.element));
        });
    if (value && *value && normalize_text(**value) == wanted) return true;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(kPasteSettleStep);
  }
}

desktop::PortResult<void> AtspiField::put_on_clipboard(const std::string& text) { return clipboard_->put(text); }

}  // namespace zanvel::platform::field
