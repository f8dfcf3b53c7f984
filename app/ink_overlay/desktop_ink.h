// The desktop app's ink overlay, the drawing engine of the draw and replay_lesson tools. The
// overlay's window, and with it its own web process, exists only around drawings: a drawing's
// begin opens it over the first display, and once nothing has been drawn for `kIdleClose` it is
// closed again. What a drawing sends while the window opens is kept and handed to the page, in
// order, at its "ink-ready". Its state is managed by the shell and releases its app handle when
// the shell goes.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/ink_overlay/ink_overlay.h"
#include "core/runtime/notify.h"
#include "core/runtime/task.h"
#include "core/runtime/timer.h"

namespace zanvel::ink_overlay {

inline constexpr runtime::Clock::duration kIdleClose = std::chrono::minutes(2);

// Opens the overlay for a drawing and closes it when idle; safe from any thread, the window's
// own work is done on the main thread.
class OverlayOnDemand : public screen::lessons::InkSink, public std::enable_shared_from_this<OverlayOnDemand> {
 public:
  OverlayOnDemand(selftest::AppHandle app, std::shared_ptr<desktop::ScreenPort> port, runtime::Runtime& runtime);
  // Starts the wait for idleness; call once, after construction.
  void start_idle_watch();
  // Lets go of the overlay and ends the idle watch, as the shell goes. Main thread.
  void shut();
  // The page of the opened window said "ink-ready": what waited goes to it. Main thread.
  void on_ready();

  std::string debug_name() const override;
  bool available() override { return true; }
  bool begin(const screen::lessons::InkBegin& begin) override;
  void feed(const std::string& code, bool done) override;
  void line_start(std::uint64_t index) override;
  void line_end(std::uint64_t index) override;
  void finish() override;
  void clear() override;
  boost::asio::awaitable<std::vector<std::string>> lines(runtime::Clock::duration limit) override;
  boost::asio::awaitable<std::optional<std::vector<std::string>>> done(runtime::Clock::duration limit) override;
  boost::asio::awaitable<bool> capture_png(std::string path) override;

 private:
  enum class Overlay { Closed, Opening, Open };
  struct Step {
    std::function<void(WindowInkSink&)> send;
    bool feed = false;
  };

  // Sends `step` to the page, or keeps it while the window opens; dropped while closed.
  void forward(Step step);
  void touch_locked();
  bool request_open_locked();
  void open_on_main(shell::Shell& shell);
  void opening_failed(const std::string& why);
  void close_locked(std::string_view why);
  void close_if_idle();
  // The window once its page is ready; null when it closed, failed or `limit` passed first.
  boost::asio::awaitable<std::shared_ptr<WindowInkSink>> ready_window(runtime::Clock::duration limit);
  boost::asio::awaitable<void> wait_settled();
  static boost::asio::awaitable<void> watch_idle(std::weak_ptr<OverlayOnDemand> self, runtime::Timer idle);

  selftest::AppHandle app_;
  std::shared_ptr<desktop::ScreenPort> port_;
  runtime::Runtime& runtime_;
  runtime::Timer idle_;
  runtime::AbortOnDrop<void> idle_watch_;
  runtime::Notify settled_;  // the overlay became open or closed

  mutable std::mutex mutex_;
  Overlay state_ = Overlay::Closed;
  std::shared_ptr<WindowInkSink> sink_;
  std::shared_ptr<shell::Window> window_;
  std::vector<Step> waiting_;
};

struct DesktopInk {
  DesktopInk(selftest::AppHandle app, std::shared_ptr<OverlayOnDemand> sink)
      : app(std::move(app)), sink(std::move(sink)) {}
  ~DesktopInk();
  DesktopInk(const DesktopInk&) = delete;
  DesktopInk& operator=(const DesktopInk&) = delete;

  selftest::AppHandle app;
  std::shared_ptr<OverlayOnDemand> sink;
};

// Registers the DesktopInk state; its overlay opens over the port's first display when a drawing
// begins. Main thread.
void start(shell::Shell& shell, runtime::Runtime& runtime, std::shared_ptr<desktop::ScreenPort> port);

}  // namespace zanvel::ink_overlay
