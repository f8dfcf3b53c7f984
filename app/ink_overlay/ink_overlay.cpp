#include "app/ink_overlay/ink_overlay.h"

#include <fmt/format.h>

#include "app/selftest/main_thread_task.h"
#include "app/selftest/window.h"
#include "app/shell/shell.h"
#include "core/screen/image.h"
#include "core/util/atomic_write.h"

namespace zanvel::ink_overlay {
namespace {

using Json = nlohmann::ordered_json;
using ListenerIds = std::vector<std::uint64_t>;

constexpr std::string_view kInkTitle = "Zanvel Ink";
constexpr std::string_view kInkPage = "index.html?view=ink";

std::string payload_text(const shell::PageEvent& event) { return event.payload.dump(); }

ListenerIds listen_to_page(shell::Shell& app, const std::shared_ptr<ink::InkPageState>& page) {
  const shell::EventSenders senders{std::string(kInkLabel)};
  return {
      app.listen("ink-ready", senders, [page](const shell::PageEvent& e) { ink::on_ready_event(*page, payload_text(e)); }),
      app.listen("ink-lines", senders, [page](const shell::PageEvent& e) { ink::on_lines_event(*page, payload_text(e)); }),
      app.listen("ink-done", senders, [page](const shell::PageEvent& e) { ink::on_done_event(*page, payload_text(e)); }),
      app.listen("ink-log", senders, [](const shell::PageEvent& e) { ink::on_log_event(payload_text(e)); }),
      app.listen(std::string(shell::kWebProcessEndedEvent), senders,
                 [page](const shell::PageEvent& e) { ink::on_web_process_ended(*page, payload_text(e)); }),
  };
}

void stop_listening(const selftest::AppHandle& app, ListenerIds ids) {
  (void)app.post([ids = std::move(ids)](shell::Shell& shell) {
    for (std::uint64_t id : ids) shell.unlisten(id);
  });
}

std::expected<void, std::string> write_png_file(const std::string& path, const desktop::CapturedFrame& frame) {
  auto png = screen::encode_png(frame.pixels, frame.pixel_width, frame.pixel_height);
  if (!png) return std::unexpected(png.error().message);
  const std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
  auto written = util::atomic_write::write_file_atomic(path, bytes);
  if (!written) return std::unexpected(written.error().message);
  return {};
}

}  // namespace

WindowInkSink::WindowInkSink(selftest::AppHandle app, const screen::DisplayInfo& display, ListenerIds listeners,
                             std::shared_ptr<desktop::ScreenPort> port, std::shared_ptr<ink::InkPageState> page,
                             runtime::Runtime& runtime)
    : app_(std::move(app)),
      display_id_(std::to_string(display.id)),
      rect_(display.rect),
      scale_(display.scale),
      index_(display.id),
      listeners_(std::move(listeners)),
      port_(std::move(port)),
      page_(std::move(page)),
      runtime_(runtime) {}

WindowInkSink::~WindowInkSink() { stop_listening(app_, std::move(listeners_)); }

std::string WindowInkSink::debug_name() const {
  return fmt::format("WindowInkSink {{ ready: {} }}", page_->ready());
}

std::expected<void, std::string> WindowInkSink::send(std::string event, Json payload) const {
  return app_.emit_to(std::string(kInkLabel), std::move(event), std::move(payload));
}

bool WindowInkSink::begin(const screen::lessons::InkBegin& begin) {
  // A reloading page would drop the drawing's events unheard.
  if (page_->reloading()) return false;
  page_->start_drawing();
  return send("ink-begin", begin_payload(begin)).has_value();
}

void WindowInkSink::feed(const std::string& code, bool done) {
  Json payload = Json::object();
  payload["code"] = code;
  payload["done"] = done;
  (void)send("ink-feed", std::move(payload));
}

void WindowInkSink::line_start(std::uint64_t index) { (void)send("ink-line-start", Json{{"index", index}}); }

void WindowInkSink::line_end(std::uint64_t index) { (void)send("ink-line-end", Json{{"index", index}}); }

void WindowInkSink::finish() { (void)send("ink-finish", nullptr); }

void WindowInkSink::clear() { (void)send("ink-clear", nullptr); }

boost::asio::awaitable<std::vector<std::string>> WindowInkSink::lines(runtime::Clock::duration limit) {
  co_return co_await ink::lines_within(*page_, limit);
}

boost::asio::awaitable<std::optional<std::vector<std::string>>> WindowInkSink::done(runtime::Clock::duration limit) {
  co_return co_await ink::run_result_within(*page_, limit);
}

boost::asio::awaitable<bool> WindowInkSink::capture_png(std::string path) {
  auto capture = [port = port_, index = index_, path = std::move(path)] {
    auto frame = port->capture_with_own_windows({index, false, true});
    return frame && write_png_file(path, *frame).has_value();
  };
  co_return co_await runtime_.spawn_blocking(std::move(capture));
}

Json write_grid(const std::optional<screen::lessons::BrightnessGrid>& grid) {
  if (!grid) return nullptr;
  Json out = Json::object();
  out["cols"] = grid->cols;
  out["rows"] = grid->rows;
  out["values"] = Json(grid->values);
  return out;
}

Json begin_payload(const screen::lessons::InkBegin& begin) {
  Json out = Json::object();
  out["w"] = begin.w;
  out["h"] = begin.h;
  out["ink"] = begin.ink;
  out["spoken"] = begin.spoken;
  out["brightness"] = write_grid(begin.brightness);
  return out;
}

std::expected<std::shared_ptr<WindowInkSink>, std::string> open(const selftest::AppHandle& app,
                                                                const screen::DisplayInfo& display,
                                                                std::shared_ptr<desktop::ScreenPort> port,
                                                                runtime::Runtime& runtime) {
  auto page = std::make_shared<ink::InkPageState>();
  auto listeners = selftest::on_main_thread<ListenerIds>(
      app, "schedule ink listeners", "receive ink listeners",
      [page](shell::Shell& shell) -> selftest::TaskReply<ListenerIds> { return listen_to_page(shell, page); });
  if (!listeners) return std::unexpected(listeners.error());
  const selftest::window::OverlaySpec spec{std::string(kInkLabel), std::string(kInkTitle), std::string(kInkPage),
                                           display.rect.x,           display.rect.y,          display.rect.width,
                                           display.rect.height};
  if (auto window = selftest::window::open_overlay(app, spec); !window) {
    stop_listening(app, std::move(*listeners));
    return std::unexpected(window.error());
  }
  return std::make_shared<WindowInkSink>(app, display, std::move(*listeners), std::move(port), std::move(page), runtime);
}

std::expected<std::shared_ptr<WindowInkSink>, std::string> open_here(shell::Shell& shell, const selftest::AppHandle& app,
                                                                     const screen::DisplayInfo& display,
                                                                     std::shared_ptr<desktop::ScreenPort> port,
                                                                     runtime::Runtime& runtime) {
  auto page = std::make_shared<ink::InkPageState>();
  ListenerIds listeners = listen_to_page(shell, page);
  const selftest::window::OverlaySpec spec{std::string(kInkLabel), std::string(kInkTitle), std::string(kInkPage),
                                           display.rect.x,           display.rect.y,          display.rect.width,
                                           display.rect.height};
  if (auto window = selftest::window::open_overlay_here(shell, spec); !window) {
    for (std::uint64_t id : listeners) shell.unlisten(id);
    return std::unexpected(window.error());
  }
  return std::make_shared<WindowInkSink>(app, display, std::move(listeners), std::move(port), std::move(page), runtime);
}

boost::asio::awaitable<bool> wait_ready(WindowInkSink& sink, runtime::Clock::duration limit) {
  co_return co_await ink::ready_within(sink.page(), limit);
}

}  // namespace zanvel::ink_overlay
