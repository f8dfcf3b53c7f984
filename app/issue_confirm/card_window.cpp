#include "app/issue_confirm/card_window.h"

#include "app/shell/main_loop.h"
#include "app/windows/windows.h"
#include "core/log/log.h"

namespace zanvel::issue_confirm {
namespace {

class WindowSurface final : public CardSurface, public std::enable_shared_from_this<WindowSurface> {
 public:
  explicit WindowSurface(shell::Shell& app) : app_(&app) {}

  void show(std::uint64_t id, std::function<void()> decline) override {
    auto open = [self = shared_from_this(), id, decline] { self->open(id, decline); };
    if (!shell::post(std::move(open))) decline();
  }

  void hide(std::uint64_t id) override {
    shell::post([self = shared_from_this(), id] { self->close(id); });
  }

 private:
  void open(std::uint64_t id, const std::function<void()>& decline) {
    if (auto stale = app_->window(kCardLabel)) (void)stale->close();
    shell::WindowSettings settings = card_window_settings();
    settings.url = windows::app_page_url("index.html?view=issue&card=" + std::to_string(id));
    settings.on_closed = decline;
    auto window = app_->create_window(std::move(settings));
    if (!window) {
      log::write_line("issue: could not show the confirmation card: " + window.error().message);
      decline();
      return;
    }
    window_card_ = id;
    windows::set_window_icon(**window);
    windows::show_once_loaded(*window);
  }

  void close(std::uint64_t id) {
    if (window_card_ != id) return;
    if (auto window = app_->window(kCardLabel)) (void)window->close();
  }

  shell::Shell* app_;
  // The card of the window that opened last; main thread only.
  std::uint64_t window_card_ = 0;
};

}  // namespace

shell::WindowSettings card_window_settings() {
  shell::WindowSettings settings;
  settings.label = std::string(kCardLabel);
  settings.url = windows::app_page_url("index.html?view=issue");
  settings.title = "Report an issue";
  settings.size = {560, 620};
  settings.resizable = false;
  settings.decorated = true;
  settings.centered = true;
  settings.always_on_top = true;
  settings.focused = true;
  settings.visible = false;
  return settings;
}

std::shared_ptr<CardSurface> window_surface(shell::Shell& app) { return std::make_shared<WindowSurface>(app); }

}  // namespace zanvel::issue_confirm
