#include "core/desktop/memory_ports.h"

#include <algorithm>
#include <cmath>

namespace zanvel::desktop {
namespace {

using Lock = std::lock_guard<std::mutex>;

CapturedFrame blank_frame(const PlatformDisplay& display) {
  CapturedFrame frame;
  frame.rect = display.rect;
  frame.display = display.id;
  frame.pixel_width = static_cast<std::uint32_t>(std::max(0.0, std::round(display.rect.width)));
  frame.pixel_height = static_cast<std::uint32_t>(std::max(0.0, std::round(display.rect.height)));
  frame.pixels.assign(static_cast<std::size_t>(frame.pixel_width) * frame.pixel_height * 4, 255);
  return frame;
}

}  // namespace

void MemoryScreen::set_displays(std::vector<PlatformDisplay> displays) {
  Lock lock(mutex_);
  displays_ = std::move(displays);
}

void MemoryScreen::set_cursor(std::optional<CursorPoint> cursor) {
  Lock lock(mutex_);
  cursor_ = cursor;
}

void MemoryScreen::set_failure(std::optional<InputActionError> failure) {
  Lock lock(mutex_);
  failure_ = std::move(failure);
}

PortResult<std::vector<PlatformDisplay>> MemoryScreen::list_displays() {
  Lock lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  return displays_;
}

std::optional<PlatformDisplay> MemoryScreen::display_locked(std::optional<std::uint32_t> id) const {
  for (const auto& display : displays_) {
    if (id ? display.id == *id : (cursor_ && display.rect.contains(cursor_->x, cursor_->y))) {
      return display;
    }
  }
  if (!id && !displays_.empty()) return displays_.front();
  return std::nullopt;
}

PortResult<CapturedFrame> MemoryScreen::capture_with_own_windows(const CaptureRequest& request) {
  CaptureRequest with_own = request;
  with_own.include_own_windows = true;
  return capture_display(with_own);
}

PortResult<CapturedFrame> MemoryScreen::capture_display(const CaptureRequest& request) {
  Lock lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  const auto display = display_locked(request.display);
  if (!display) {
    return std::unexpected(InputActionError::unavailable("capture", "display is not connected"));
  }
  return blank_frame(*display);
}

PortResult<std::optional<std::uint32_t>> MemoryScreen::display_under_cursor() {
  Lock lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  if (!cursor_) return std::optional<std::uint32_t>{};
  for (const auto& display : displays_) {
    if (display.rect.contains(cursor_->x, cursor_->y)) return std::optional(display.id);
  }
  return std::optional<std::uint32_t>{};
}

PortResult<std::optional<CursorPoint>> MemoryScreen::cursor_position() {
  Lock lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  return cursor_;
}

void MemoryPointer::fail_after(std::size_t successes, InputActionError failure) {
  Lock lock(mutex_);
  successes_left_ = successes;
  failure_ = std::move(failure);
}

std::vector<PerformedAction> MemoryPointer::performed() const {
  Lock lock(mutex_);
  return performed_;
}

PortResult<void> MemoryPointer::perform(const PointerAction& action, std::uint32_t display) {
  Lock lock(mutex_);
  if (successes_left_) {
    if (*successes_left_ == 0) return std::unexpected(*failure_);
    --*successes_left_;
  }
  performed_.push_back({action, display});
  return {};
}

void MemoryDesktop::set_windows(std::vector<WindowInfo> windows) {
  Lock lock(mutex_);
  windows_ = std::move(windows);
}

void MemoryDesktop::set_windows_failure(std::optional<InputActionError> failure) {
  Lock lock(mutex_);
  windows_failure_ = std::move(failure);
}

void MemoryDesktop::set_frontmost(std::optional<std::string> app) {
  Lock lock(mutex_);
  frontmost_ = std::move(app);
}

void MemoryDesktop::set_apps(std::vector<AppEntry> apps) {
  Lock lock(mutex_);
  apps_ = std::move(apps);
}

void MemoryDesktop::set_tabs(std::vector<BrowserTab> tabs) {
  Lock lock(mutex_);
  tabs_ = std::move(tabs);
}

std::vector<std::string> MemoryDesktop::opened_urls() const {
  Lock lock(mutex_);
  return opened_urls_;
}

std::vector<AppEntry> MemoryDesktop::launched_apps() const {
  Lock lock(mutex_);
  return launched_;
}

std::optional<std::string> MemoryDesktop::active_tab() const {
  Lock lock(mutex_);
  return active_tab_;
}

PortResult<std::vector<WindowInfo>> MemoryDesktop::list_windows() {
  Lock lock(mutex_);
  if (windows_failure_) return std::unexpected(*windows_failure_);
  return windows_;
}

std::optional<std::string> MemoryDesktop::frontmost_app() {
  Lock lock(mutex_);
  return frontmost_;
}

std::vector<AppEntry> MemoryDesktop::installed_apps() {
  Lock lock(mutex_);
  return apps_;
}

PortResult<void> MemoryDesktop::launch_app(const AppEntry& app) {
  Lock lock(mutex_);
  launched_.push_back(app);
  return {};
}

PortResult<void> MemoryDesktop::open_url(const std::string& url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    return std::unexpected(
        InputActionError::failed("open url", "URL must start with http:// or https://"));
  }
  Lock lock(mutex_);
  opened_urls_.push_back(url);
  return {};
}

PortResult<std::vector<BrowserTab>> MemoryDesktop::list_tabs() {
  Lock lock(mutex_);
  tabs_listed_ = true;
  return tabs_;
}

PortResult<void> MemoryDesktop::switch_tab(const std::string& tab_id) {
  Lock lock(mutex_);
  const bool known = std::any_of(tabs_.begin(), tabs_.end(),
                                 [&](const BrowserTab& tab) { return tab.id == tab_id; });
  if (!tabs_listed_ || !known) {
    return std::unexpected(
        InputActionError::failed("switch tab", "Unknown tab id; call list_tabs again"));
  }
  active_tab_ = tab_id;
  return {};
}

void MemoryActivity::set_presence(UserPresence presence) {
  Lock lock(mutex_);
  presence_ = presence;
}

void MemoryActivity::set_foreground(std::optional<ForegroundSnapshot> snapshot) {
  Lock lock(mutex_);
  foreground_ = std::move(snapshot);
}

UserPresence MemoryActivity::presence() {
  Lock lock(mutex_);
  return presence_;
}

PortResult<std::optional<ForegroundSnapshot>> MemoryActivity::foreground() {
  Lock lock(mutex_);
  return foreground_;
}

void MemoryField::set_field(std::optional<FocusedField> field) {
  Lock lock(mutex_);
  field_ = std::move(field);
}

void MemoryField::set_failure(std::optional<InputActionError> failure) {
  Lock lock(mutex_);
  failure_ = std::move(failure);
}

PortResult<std::optional<FocusedField>> MemoryField::read_focused_field() {
  Lock lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  return field_;
}

PortResult<void> MemoryField::write_text(const std::string& text, const WriteMode& mode) {
  Lock lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  writes_.push_back({text, mode});
  return {};
}

PortResult<void> MemoryField::put_on_clipboard(const std::string& text) {
  Lock lock(mutex_);
  clipboard_ = text;
  return {};
}

std::vector<MemoryField::Write> MemoryField::writes() const {
  Lock lock(mutex_);
  return writes_;
}

std::optional<std::string> MemoryField::clipboard() const {
  Lock lock(mutex_);
  return clipboard_;
}

}  // namespace zanvel::desktop
