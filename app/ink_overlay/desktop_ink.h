// The desktop app's ink overlay: opened over the first display in the background at start-up,
// it is the drawing engine of the draw and replay_lesson tools once its page is ready; until then
// (or when it cannot open) drawing is off. Its state is managed by the shell and releases its app
// handle when the shell goes.
#pragma once

#include <memory>
#include <mutex>

#include "app/ink_overlay/ink_overlay.h"

namespace zanvel::ink_overlay {

// Forwards to the overlay's sink once one is set; unavailable and inert before.
class DeferredInkSink : public screen::lessons::InkSink {
 public:
  void set(std::shared_ptr<screen::lessons::InkSink> sink);

  std::string debug_name() const override;
  bool available() override;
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
  std::shared_ptr<screen::lessons::InkSink> current() const;

  mutable std::mutex mutex_;
  std::shared_ptr<screen::lessons::InkSink> sink_;
};

struct DesktopInk {
  explicit DesktopInk(selftest::AppHandle app) : app(std::move(app)) {}
  ~DesktopInk();
  DesktopInk(const DesktopInk&) = delete;
  DesktopInk& operator=(const DesktopInk&) = delete;

  selftest::AppHandle app;
  std::shared_ptr<DeferredInkSink> sink = std::make_shared<DeferredInkSink>();
  std::shared_ptr<WindowInkSink> window;
};

// Registers the DesktopInk state and opens the overlay over the port's first display; drawing is
// on from the page's "ink-ready". Failures are logged. Main thread.
void start(shell::Shell& shell, runtime::Runtime& runtime, std::shared_ptr<desktop::ScreenPort> port);

}  // namespace zanvel::ink_overlay
