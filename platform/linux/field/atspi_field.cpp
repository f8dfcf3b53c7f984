#include "platform/linux/field/atspi_field.h"

#include <chrono>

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
};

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
        WriteTarget found{focused.kind, false};
        if (whole && focused.kind == FieldKind::Text && Clock::now() < deadline) {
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
      return replace_all_by_keys(keys_, text);
  }
  return {};
}

desktop::PortResult<void> AtspiField::put_on_clipboard(const std::string& text) { return clipboard_->put(text); }

}  // namespace zanvel::platform::field
