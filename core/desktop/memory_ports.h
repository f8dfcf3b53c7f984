// In-memory desktop ports: a pretend desktop whose displays, cursor, windows, apps, tabs and
// focused field are set by the owner, and which records every action it is given. For tests,
// self-tests and runs without a desktop. Each double guards its state with its own mutex; safe
// from any thread.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "core/desktop/ports.h"

namespace zanvel::desktop {

class MemoryScreen : public ScreenPort {
 public:
  void set_displays(std::vector<PlatformDisplay> displays);
  void set_cursor(std::optional<CursorPoint> cursor);
  // When set, cursor_position and list_displays fail with it.
  void set_failure(std::optional<InputActionError> failure);

  PortResult<std::vector<PlatformDisplay>> list_displays() override;
  PortResult<CapturedFrame> capture_with_own_windows(const CaptureRequest& request) override;
  PortResult<CapturedFrame> capture_display(const CaptureRequest& request) override;
  PortResult<std::optional<std::uint32_t>> display_under_cursor() override;
  PortResult<std::optional<CursorPoint>> cursor_position() override;

 private:
  std::optional<PlatformDisplay> display_locked(std::optional<std::uint32_t> id) const;

  mutable std::mutex mutex_;
  std::vector<PlatformDisplay> displays_;
  std::optional<CursorPoint> cursor_;
  std::optional<InputActionError> failure_;
};

struct PerformedAction {
  PointerAction action;
  std::uint32_t display;
};

class MemoryPointer : public PointerPort {
 public:
  // Actions after the first `successes` fail with `failure` (not recorded).
  void fail_after(std::size_t successes, InputActionError failure);
  std::vector<PerformedAction> performed() const;

  PortResult<void> perform(const PointerAction& action, std::uint32_t display) override;

 private:
  mutable std::mutex mutex_;
  std::vector<PerformedAction> performed_;
  std::optional<std::size_t> successes_left_;
  std::optional<InputActionError> failure_;
};

class MemoryDesktop : public DesktopPort {
 public:
  void set_windows(std::vector<WindowInfo> windows);
  void set_windows_failure(std::optional<InputActionError> failure);
  void set_frontmost(std::optional<std::string> app);
  void set_apps(std::vector<AppEntry> apps);
  void set_tabs(std::vector<BrowserTab> tabs);
  std::vector<std::string> opened_urls() const;
  std::vector<AppEntry> launched_apps() const;
  std::optional<std::string> active_tab() const;

  PortResult<std::vector<WindowInfo>> list_windows() override;
  std::optional<std::string> frontmost_app() override;
  std::vector<AppEntry> installed_apps() override;
  PortResult<void> launch_app(const AppEntry& app) override;
  PortResult<void> open_url(const std::string& url) override;
  PortResult<std::vector<BrowserTab>> list_tabs() override;
  PortResult<void> switch_tab(const std::string& tab_id) override;

 private:
  mutable std::mutex mutex_;
  std::vector<WindowInfo> windows_;
  std::optional<InputActionError> windows_failure_;
  std::optional<std::string> frontmost_;
  std::vector<AppEntry> apps_;
  std::vector<BrowserTab> tabs_;
  bool tabs_listed_ = false;
  std::optional<std::string> active_tab_;
  std::vector<std::string> opened_urls_;
  std::vector<AppEntry> launched_;
};

class MemoryActivity : public ActivityPort {
 public:
  void set_presence(UserPresence presence);
  void set_foreground(std::optional<ForegroundSnapshot> snapshot);

  UserPresence presence() override;
  PortResult<std::optional<ForegroundSnapshot>> foreground() override;

 private:
  mutable std::mutex mutex_;
  UserPresence presence_;
  std::optional<ForegroundSnapshot> foreground_;
};

class MemoryField : public FieldPort {
 public:
  void set_field(std::optional<FocusedField> field);
  void set_failure(std::optional<InputActionError> failure);

  PortResult<std::optional<FocusedField>> read_focused_field() override;
  // Records the write; the field itself is left as set.
  PortResult<void> write_text(const std::string& text, const WriteMode& mode) override;
  PortResult<void> put_on_clipboard(const std::string& text) override;

  struct Write {
    std::string text;
    WriteMode mode;
  };
  std::vector<Write> writes() const;
  std::optional<std::string> clipboard() const;

 private:
  mutable std::mutex mutex_;
  std::optional<FocusedField> field_;
  std::optional<InputActionError> failure_;
  std::vector<Write> writes_;
  std::optional<std::string> clipboard_;
};

}  // namespace zanvel::desktop
