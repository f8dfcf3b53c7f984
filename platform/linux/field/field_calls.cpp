#include "platform/linux/field/field_calls.h"

#include <unistd.h>

#include <cstdint>

#include "platform/linux/atspi/accessibility_thread.h"
#include "platform/linux/field/keystrokes.h"

namespace zanvel::platform::field {
namespace {

using atspi::AccessibilityThread;
using atspi_helper::Clock;

constexpr const char* kCallContext = "access focused AT-SPI field";
// The accessibility thread's time-out of one bus call: a whole-value set starts only when its
// answer, or its time-out, still comes before the caller stops waiting.
constexpr std::chrono::milliseconds kBusCallTimeout{800};
// What a read leaves of its time to read the field that a search found.
constexpr std::chrono::milliseconds kReadRoom{500};

// The helper's parent is the app. Its windows keep a focused element for a moment after they
// hide: while another program's window is active, that element is not the focus. Without a
// focused element the focus is on its way back to the active program, whose window marks its
// last focused element again without a focus event: that element while it has the focus, else
// the active window is searched until the call's deadline leaves just the room to read what it
// finds; a found element stands for its program's focus as one from a focus event would.
FocusedElement focused_in(const std::optional<ActiveWindow>& active, Clock::time_point deadline) {
  AccessibilityThread& thread = AccessibilityThread::instance();
  atspi::Accessible last = thread.focused();
  const auto app = static_cast<std::uint32_t>(::getppid());
  const bool left_behind = last && active && active->pid != 0 && active->pid != app && last.pid() == app;
  if (last && !left_behind) return find_focused(last, active, deadline - kReadRoom);
  const bool active_known = active && active->pid != 0;
  FocusedElement found =
      find_focused(active_known ? thread.focused_in_app(active->pid) : atspi::Accessible(), active, deadline - kReadRoom);
  if (found.element) thread.remember_focused(found.element);
  return found;
}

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

using Read = std::optional<desktop::FocusedField>;

desktop::PortResult<Read> read_call(const FieldQuery& query, Clock::time_point deadline) {
  FocusedElement focused = focused_in(query.active, deadline);
  if (focused.kind == FieldKind::None) return Read();
  return Read(read_field(focused));
}

// A late answer is dropped, so the job must not change the field after the caller stopped waiting.
desktop::PortResult<WriteTarget> write_target_call(const FieldWrite& write, Clock::time_point deadline) {
  FocusedElement focused = focused_in(write.active, deadline);
  WriteTarget found{focused.kind, false, false};
  if (write.whole && focused.kind == FieldKind::Text) found.gtk_text_view = is_gtk_text_view(focused.element);
  if (write.whole && focused.kind == FieldKind::Text && !found.gtk_text_view &&
      Clock::now() < deadline - kBusCallTimeout) {
    found.whole_value_set = set_whole_value(focused.element, write.text);
  }
  return found;
}

desktop::PortResult<bool> set_whole_call(const FieldWrite& write, Clock::time_point deadline) {
  FocusedElement focused = focused_in(write.active, deadline);
  return focused.kind == FieldKind::Text && set_whole_value(focused.element, write.text);
}

desktop::PortResult<std::optional<std::string>> whole_text_call(const FieldQuery& query, Clock::time_point deadline) {
  return whole_text(focused_in(query.active, deadline).element);
}

}  // namespace

void add_field_calls(atspi_helper::CallTable& calls) {
  calls.add_typed<FieldQuery, Read>(kReadCall, kCallContext, read_call);
  calls.add_typed<FieldWrite, WriteTarget>(kWriteTargetCall, kCallContext, write_target_call);
  calls.add_typed<FieldWrite, bool>(kSetWholeCall, kCallContext, set_whole_call);
  calls.add_typed<FieldQuery, std::optional<std::string>>(kWholeTextCall, kCallContext, whole_text_call);
}

}  // namespace zanvel::platform::field
