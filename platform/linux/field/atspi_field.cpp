#include "platform/linux/field/atspi_field.h"

#include <chrono>
#include <thread>

#include "platform/linux/atspi_helper/helper_client.h"
#include "platform/linux/field/field_calls.h"
#include "platform/linux/field/keystrokes.h"

namespace zanvel::platform::field {
namespace {

using atspi_helper::HelperClient;
using Clock = std::chrono::steady_clock;

constexpr const char* kContext = "access focused AT-SPI field";
// Below the writer's own 2 s, so that a stuck bus is reported by the port.
constexpr std::chrono::milliseconds kCallLimit{1500};

// How long the clipboard's owner may take to say what it holds, and the field to paste.
constexpr std::chrono::milliseconds kClipboardReadLimit{300};
constexpr std::chrono::milliseconds kPasteTakenLimit{1000};
constexpr std::chrono::milliseconds kPasteSettleLimit{500};
constexpr std::chrono::milliseconds kPasteSettleStep{20};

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
  return HelperClient::instance().call<Read>(kContext, kReadCall, FieldQuery{active_window()}, kCallLimit);
}

bool AtspiField::watch_focus(std::function<void()> moved) {
  HelperClient::instance().on_focus_change(std::move(moved));
  return true;
}

bool AtspiField::watch_field(std::function<void()> changed) {
  HelperClient::instance().on_field_change(std::move(changed));
  return true;
}

desktop::PortResult<void> AtspiField::write_text(const std::string& text, const desktop::WriteMode& mode) {
  const bool whole = mode.kind == desktop::WriteKind::WholeValue;
  auto target = HelperClient::instance().call<WriteTarget>(kContext, kWriteTargetCall,
                                                           FieldWrite{active_window(), text, whole}, kCallLimit);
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
  auto set = HelperClient::instance().call<bool>(kContext, kSetWholeCall, FieldWrite{active_window(), text, true},
                                                 kCallLimit);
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
    auto value = HelperClient::instance().call<std::optional<std::string>>(kContext, kWholeTextCall,
                                                                            FieldQuery{active_window()}, kCallLimit);
    if (value && *value && normalize_text(**value) == wanted) return true;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(kPasteSettleStep);
  }
}

desktop::PortResult<void> AtspiField::put_on_clipboard(const std::string& text) { return clipboard_->put(text); }

}  // namespace zanvel::platform::field
