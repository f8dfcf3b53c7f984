#include "app/ink_overlay/desktop_ink.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/shell/shell.h"
#include "core/log/log.h"

namespace zanvel::ink_overlay {
namespace {

using Lines = std::vector<std::string>;
using runtime::Clock;

Clock::duration left_until(Clock::time_point deadline) {
  return std::max(deadline - runtime::now(), Clock::duration::zero());
}

}  // namespace

OverlayOnDemand::OverlayOnDemand(selftest::AppHandle app, std::shared_ptr<desktop::ScreenPort> port,
                                 runtime::Runtime& runtime)
    : app_(std::move(app)), port_(std::move(port)), runtime_(runtime) {}

void OverlayOnDemand::start_idle_watch() {
  idle_watch_ = runtime::AbortOnDrop<void>(runtime::spawn(runtime_, watch_idle(weak_from_this(), idle_)));
}

boost::asio::awaitable<void> OverlayOnDemand::watch_idle(std::weak_ptr<OverlayOnDemand> self, runtime::Timer idle) {
  for (;;) {
    if (co_await idle.async_wait() == runtime::TimerWait::Cancelled) co_return;
    auto overlay = self.lock();
    if (!overlay) co_return;
    overlay->close_if_idle();
  }
}

void OverlayOnDemand::shut() {
  idle_watch_.abort();
  idle_.cancel();
  std::lock_guard lock(mutex_);
  state_ = Overlay::Closed;
  waiting_.clear();
  sink_.reset();
  window_.reset();
  settled_.notify_waiters();
}

std::string OverlayOnDemand::debug_name() const {
  std::lock_guard lock(mutex_);
  const char* state = state_ == Overlay::Open ? "open" : state_ == Overlay::Opening ? "opening" : "closed";
  return fmt::format("OverlayOnDemand {{ overlay: {} }}", state);
}

void OverlayOnDemand::touch_locked() { idle_.expires_after(kIdleClose); }

bool OverlayOnDemand::begin(const screen::lessons::InkBegin& begin) {
  std::lock_guard lock(mutex_);
  touch_locked();
  if (state_ == Overlay::Open) return sink_->begin(begin);
  // A drawing starts afresh: whatever an earlier one left waiting is dropped.
  waiting_.clear();
  waiting_.push_back({[begin](WindowInkSink& sink) { (void)sink.begin(begin); }, false});
  if (state_ == Overlay::Opening) return true;
  return request_open_locked();
}

void OverlayOnDemand::forward(Step step) {
  std::lock_guard lock(mutex_);
  if (state_ == Overlay::Closed) return;
  touch_locked();
  if (state_ == Overlay::Open) {
    step.send(*sink_);
  } else if (step.feed && !waiting_.empty() && waiting_.back().feed) {
    // Each feed carries the whole program so far: the newest one stands for those before it.
    waiting_.back() = std::move(step);
  } else {
    waiting_.push_back(std::move(step));
  }
}

void OverlayOnDemand::feed(const std::string& code, bool done) {
  forward({[code, done](WindowInkSink& sink) { sink.feed(code, done); }, true});
}

void OverlayOnDemand::line_start(std::uint64_t index) {
  forward({[index](WindowInkSink& sink) { sink.line_start(index); }, false});
}

void OverlayOnDemand::line_end(std::uint64_t index) {
  forward({[index](WindowInkSink& sink) { sink.line_end(index); }, false});
}

void OverlayOnDemand::finish() {
  forward({[](WindowInkSink& sink) { sink.finish(); }, false});
}

void OverlayOnDemand::clear() {
  forward({[](WindowInkSink& sink) { sink.clear(); }, false});
}

bool OverlayOnDemand::request_open_locked() {
  state_ = Overlay::Opening;
  std::weak_ptr<OverlayOnDemand> self = weak_from_this();
  // Posted under the lock, so that it runs after any close decided before it.
  if (app_.post([self](shell::Shell& shell) {
        if (auto overlay = self.lock()) overlay->open_on_main(shell);
      })) {
    return true;
  }
  state_ = Overlay::Closed;
  waiting_.clear();
  settled_.notify_waiters();
  return false;
}

void OverlayOnDemand::open_on_main(shell::Shell& shell) {
  auto displays = port_->list_displays();
  if (!displays || displays->empty()) return opening_failed("no display");
  auto opened = open_here(shell, app_, screen::describe_displays(*displays).front(), port_, runtime_);
  if (!opened) return opening_failed(opened.error());
  std::lock_guard lock(mutex_);
  sink_ = std::move(*opened);
  window_ = shell.window(kInkLabel);
  if (state_ != Overlay::Opening) close_locked("closed while it opened");
}

void OverlayOnDemand::opening_failed(const std::string& why) {
  log::write_line("ink: the overlay did not open: " + why);
  std::lock_guard lock(mutex_);
  state_ = Overlay::Closed;
  waiting_.clear();
  settled_.notify_waiters();
}

void OverlayOnDemand::on_ready() {
  std::lock_guard lock(mutex_);
  if (state_ != Overlay::Opening || !sink_) return;
  state_ = Overlay::Open;
  for (auto& step : waiting_) step.send(*sink_);
  waiting_.clear();
  touch_locked();
  settled_.notify_waiters();
  log::write_line("ink: the overlay is ready");
}

void OverlayOnDemand::close_if_idle() {
  std::lock_guard lock(mutex_);
  // A drawing since the timer fired has moved the deadline on.
  if (runtime::now() < idle_.expiry()) return;
  idle_.expires_at(Clock::time_point::max());
  if (state_ != Overlay::Closed) close_locked("nothing was drawn for a while");
}

void OverlayOnDemand::close_locked(std::string_view why) {
  state_ = Overlay::Closed;
  waiting_.clear();
  settled_.notify_waiters();
  // Posted under the lock, so that an open asked for after it finds the window gone.
  (void)app_.post([sink = std::exchange(sink_, nullptr), window = std::exchange(window_, nullptr),
                   why = std::string(why)](shell::Shell&) mutable {
    sink.reset();
    if (window) (void)window->close();
    log::write_line("ink: the overlay closed: " + why);
  });
}

boost::asio::awaitable<void> OverlayOnDemand::wait_settled() {
  for (;;) {
    auto wake = settled_.notified();
    bool opening = false;
    {
      std::lock_guard lock(mutex_);
      opening = state_ == Overlay::Opening;
    }
    if (!opening) co_return;
    co_await std::move(wake);
  }
}

boost::asio::awaitable<std::shared_ptr<WindowInkSink>> OverlayOnDemand::ready_window(Clock::duration limit) {
  auto settled = wait_settled();
  (void)co_await runtime::timeout(limit, std::move(settled));
  std::lock_guard lock(mutex_);
  // A wait keeps the overlay from closing under it.
  if (state_ != Overlay::Closed) touch_locked();
  co_return state_ == Overlay::Open ? sink_ : nullptr;
}

boost::asio::awaitable<Lines> OverlayOnDemand::lines(Clock::duration limit) {
  const auto deadline = runtime::now() + limit;
  auto sink = co_await ready_window(limit);
  if (!sink) co_return Lines{};
  co_return co_await sink->lines(left_until(deadline));
}

boost::asio::awaitable<std::optional<Lines>> OverlayOnDemand::done(Clock::duration limit) {
  const auto deadline = runtime::now() + limit;
  auto sink = co_await ready_window(limit);
  if (!sink) co_return std::nullopt;
  co_return co_await sink->done(left_until(deadline));
}

boost::asio::awaitable<bool> OverlayOnDemand::capture_png(std::string path) {
  std::shared_ptr<WindowInkSink> sink;
  {
    std::lock_guard lock(mutex_);
    sink = sink_;
  }
  if (!sink) co_return false;
  co_return co_await sink->capture_png(std::move(path));
}

DesktopInk::~DesktopInk() {
  sink->shut();
  app.release();
}

void start(shell::Shell& shell, runtime::Runtime& runtime, std::shared_ptr<desktop::ScreenPort> port) {
  auto app = selftest::AppHandle::attach(shell);
  auto sink = std::make_shared<OverlayOnDemand>(app, std::move(port), runtime);
  sink->start_idle_watch();
  shell.states().manage(std::make_shared<DesktopInk>(app, sink));
  std::weak_ptr<OverlayOnDemand> overlay = sink;
  shell.listen("ink-ready", {std::string(kInkLabel)}, [overlay](const shell::PageEvent&) {
    if (auto ready = overlay.lock()) ready->on_ready();
  });
}

}  // namespace zanvel::ink_overlay
