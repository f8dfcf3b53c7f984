// The ink overlay: a transparent click-through window ("ink") over one display whose page plays
// drawing programs, driven through `WindowInkSink`, the drawing engine of the lessons. The sink
// sends the "ink-" events to the page and keeps what the page reports in an ink::InkPageState.
// Open it from a thread that is not the main thread (a self-test body or a runtime task); its
// operations are safe from any thread, its waits and capture run on the runtime.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/selftest/app_handle.h"
#include "core/desktop/ports.h"
#include "core/ink/ink_page.h"
#include "core/runtime/runtime.h"
#include "core/screen/lessons/ink_sink.h"
#include "core/screen/screen_service.h"

namespace zanvel::ink_overlay {

inline constexpr std::string_view kInkLabel = "ink";

class WindowInkSink : public screen::lessons::InkSink {
 public:
  WindowInkSink(selftest::AppHandle app, const screen::DisplayInfo& display, std::vector<std::uint64_t> listeners,
                std::shared_ptr<desktop::ScreenPort> port, std::shared_ptr<ink::InkPageState> page,
                runtime::Runtime& runtime);
  // Stops the listeners; the window stays.
  ~WindowInkSink() override;
  WindowInkSink(const WindowInkSink&) = delete;
  WindowInkSink& operator=(const WindowInkSink&) = delete;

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

  ink::InkPageState& page() { return *page_; }
  const std::string& display_id() const { return display_id_; }

 private:
  std::expected<void, std::string> send(std::string event, nlohmann::ordered_json payload) const;

  selftest::AppHandle app_;
  std::string display_id_;
  desktop::Rect rect_;
  double scale_ = 1;
  std::uint32_t index_ = 0;
  std::vector<std::uint64_t> listeners_;
  std::shared_ptr<desktop::ScreenPort> port_;
  std::shared_ptr<ink::InkPageState> page_;
  runtime::Runtime& runtime_;
};

// {"cols", "rows", "values"}, or null without a grid.
nlohmann::ordered_json write_grid(const std::optional<screen::lessons::BrightnessGrid>& grid);

// The "ink-begin" payload: "w", "h", "ink", "spoken", "brightness" in that order.
nlohmann::ordered_json begin_payload(const screen::lessons::InkBegin& begin);

// Listens for the page's four events and for the end of its web process, opens the window over the display and gives the sink; on
// failure the listeners are stopped and the opener's error comes back.
std::expected<std::shared_ptr<WindowInkSink>, std::string> open(const selftest::AppHandle& app,
                                                                const screen::DisplayInfo& display,
                                                                std::shared_ptr<desktop::ScreenPort> port,
                                                                runtime::Runtime& runtime);

// open() for the main thread itself: nothing waits on another thread.
std::expected<std::shared_ptr<WindowInkSink>, std::string> open_here(shell::Shell& shell, const selftest::AppHandle& app,
                                                                     const screen::DisplayInfo& display,
                                                                     std::shared_ptr<desktop::ScreenPort> port,
                                                                     runtime::Runtime& runtime);

// True as soon as the page has said "ink-ready", false when `limit` passes first.
boost::asio::awaitable<bool> wait_ready(WindowInkSink& sink, runtime::Clock::duration limit);

}  // namespace zanvel::ink_overlay
