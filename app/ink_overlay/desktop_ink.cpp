#include "app/ink_overlay/desktop_ink.h"

#include "core/log/log.h"

namespace zanvel::ink_overlay {
namespace {

using Lines = std::vector<std::string>;

}  // namespace

void DeferredInkSink::set(std::shared_ptr<screen::lessons::InkSink> sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

std::shared_ptr<screen::lessons::InkSink> DeferredInkSink::current() const {
  std::lock_guard lock(mutex_);
  return sink_;
}

std::string DeferredInkSink::debug_name() const {
  auto sink = current();
  return sink ? sink->debug_name() : "DeferredInkSink { open: false }";
}

bool DeferredInkSink::available() {
  auto sink = current();
  return sink && sink->available();
}

bool DeferredInkSink::begin(const screen::lessons::InkBegin& begin) {
  auto sink = current();
  return sink && sink->begin(begin);
}

void DeferredInkSink::feed(const std::string& code, bool done) {
  if (auto sink = current()) sink->feed(code, done);
}

void DeferredInkSink::line_start(std::uint64_t index) {
  if (auto sink = current()) sink->line_start(index);
}

void DeferredInkSink::line_end(std::uint64_t index) {
  if (auto sink = current()) sink->line_end(index);
}

void DeferredInkSink::finish() {
  if (auto sink = current()) sink->finish();
}

void DeferredInkSink::clear() {
  if (auto sink = current()) sink->clear();
}

boost::asio::awaitable<Lines> DeferredInkSink::lines(runtime::Clock::duration limit) {
  auto sink = current();
  if (!sink) co_return Lines{};
  co_return co_await sink->lines(limit);
}

boost::asio::awaitable<std::optional<Lines>> DeferredInkSink::done(runtime::Clock::duration limit) {
  auto sink = current();
  if (!sink) co_return std::nullopt;
  co_return co_await sink->done(limit);
}

boost::asio::awaitable<bool> DeferredInkSink::capture_png(std::string path) {
  auto sink = current();
  if (!sink) co_return false;
  co_return co_await sink->capture_png(std::move(path));
}

DesktopInk::~DesktopInk() {
  sink->set(nullptr);
  window.reset();
  app.release();
}

void start(shell::Shell& shell, runtime::Runtime& runtime, std::shared_ptr<desktop::ScreenPort> port) {
  auto ink = std::make_shared<DesktopInk>(selftest::AppHandle::attach(shell));
  shell.states().manage(ink);
  auto displays = port->list_displays();
  if (!displays || displays->empty()) {
    log::write_line("ink: the overlay did not open: no display");
    return;
  }
  auto opened = open_here(shell, ink->app, screen::describe_displays(*displays).front(), std::move(port), runtime);
  if (!opened) {
    log::write_line("ink: the overlay did not open: " + opened.error());
    return;
  }
  ink->window = *opened;
  // Drawing goes on once the page says it is ready.
  std::weak_ptr<WindowInkSink> window = ink->window;
  shell.listen("ink-ready", {std::string(kInkLabel)}, [window, deferred = ink->sink](const shell::PageEvent&) {
    if (auto ready = window.lock(); ready && !deferred->available()) {
      deferred->set(ready);
      log::write_line("ink: the overlay is ready");
    }
  });
}

}  // namespace zanvel::ink_overlay
