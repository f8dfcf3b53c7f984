#include "app/ink_overlay/desktop_ink.h"

#include <chrono>

#include "core/log/log.h"
#include "core/runtime/task.h"

namespace zanvel::ink_overlay {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

constexpr auto kReadyWait = 20s;

boost::asio::awaitable<void> open_in_background(selftest::AppHandle app, runtime::Runtime& runtime,
                                                std::shared_ptr<desktop::ScreenPort> port,
                                                std::shared_ptr<DeferredInkSink> deferred) {
  auto opening = [app, &runtime, port]() -> std::expected<std::shared_ptr<WindowInkSink>, std::string> {
    auto displays = port->list_displays();
    if (!displays || displays->empty()) return std::unexpected(std::string("no display"));
    return open(app, screen::describe_displays(*displays).front(), port, runtime);
  };
  auto opened = co_await runtime.spawn_blocking(std::move(opening));
  if (!opened) {
    log::write_line("ink: the overlay did not open: " + opened.error());
    co_return;
  }
  if (!co_await wait_ready(**opened, kReadyWait)) {
    log::write_line("ink: the overlay page did not get ready; drawing stays off");
    co_return;
  }
  deferred->set(*opened);
  log::write_line("ink: the overlay is ready");
}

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
  app.release();
}

void start(shell::Shell& shell, runtime::Runtime& runtime, std::shared_ptr<desktop::ScreenPort> port) {
  auto ink = std::make_shared<DesktopInk>(selftest::AppHandle::attach(shell));
  shell.states().manage(ink);
  runtime::spawn(runtime.executor(), open_in_background(ink->app, runtime, std::move(port), ink->sink));
}

}  // namespace zanvel::ink_overlay
