#include "app/selftest/lasso_selftest.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "app/selftest/lasso_fixtures.h"
#include "app/selftest/launcher.h"
#include "app/selftest/shots.h"
#include "app/selftest/window.h"
#include "app/startup/platform_ports.h"
#include "core/screen/image.h"
#include "core/screen/stroke.h"
#include "core/screen/stroke_length.h"

namespace zanvel::selftest::lasso {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Points = std::vector<screen::StrokePoint>;

constexpr std::uint8_t kJpegQuality = 90;
constexpr std::string_view kInkHex = "#38b6ff";
constexpr auto kReadyWait = 20s;
constexpr auto kSettle = 350ms;
// A page slowed by a busy machine may draw later: the capture is taken again until then.
constexpr auto kDrawWait = 3s;
constexpr auto kRecapturePause = 150ms;

// Set by the "lasso-ready" listener on the shell's thread, waited for by the body.
struct ReadySignal {
  std::mutex mutex;
  std::condition_variable woken;
  bool ready = false;

  void set() {
    {
      std::lock_guard lock(mutex);
      ready = true;
    }
    woken.notify_all();
  }

  bool wait(std::chrono::steady_clock::duration limit) {
    std::unique_lock lock(mutex);
    return woken.wait_for(lock, limit, [this] { return ready; });
  }
};

struct LiveResults {
  bool live_blue = false;
  bool live_open = false;
  bool kept = false;
  bool dropped_jitter = false;
};

std::optional<Sample> image_sample(const screen::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  if (x >= image.width || y >= image.height) return std::nullopt;
  return sample_at(image.pixels, image.width, x, y);
}

bool is_light(const std::optional<Sample>& s, int above) {
  return s && s->red > above && s->green > above && s->blue > above;
}

// The arc marked into a white design-space canvas must show blue at its lowest point and leave
// the chord white; the stroke rule must take the closed ellipse, the line and the arc, not the jitter.
bool check_mark(const fs::path& shots_folder) {
  const screen::Bytes canvas(std::size_t(kCanvasWidth) * std::size_t(kCanvasHeight) * 4, 255);
  auto jpeg = screen::encode_jpeg(canvas, std::uint32_t(kCanvasWidth), std::uint32_t(kCanvasHeight), kJpegQuality);
  if (!jpeg) return false;
  auto marked = screen::mark_jpeg(*jpeg, arc(), {0, 0, kCanvasWidth, kCanvasHeight}, kJpegQuality);
  if (!marked) return false;
  auto image = screen::decode_image(*marked);
  if (!image) return false;
  // The picture is for inspection only.
  (void)shots::write_png(shots_folder / "lasso-marked.png", image->width, image->height, image->pixels);
  const auto at_arc = image_sample(*image, 600, 500);
  const auto at_chord = image_sample(*image, 600, 400);
  return screen::path_length(ellipse()) >= screen::kLassoMinLength &&
         screen::path_length(line()) >= screen::kLassoMinLength && screen::selftest::stroke_long_enough(arc()) &&
         !screen::selftest::stroke_long_enough(jitter()) && at_arc && at_arc->red < 120 && at_arc->blue > 200 &&
         is_light(at_chord, 235);
}

nlohmann::ordered_json points_payload(const Points& points, const desktop::Rect& display) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const screen::StrokePoint& p : points) list.push_back({{"x", p.x}, {"y", p.y}});
  return {{"points", std::move(list)},
          {"bounds", {{"x", display.x}, {"y", display.y}, {"width", display.width}, {"height", display.height}}},
          {"inkHex", kInkHex}};
}

struct LiveSamples {
  std::optional<Sample> arc;
  std::optional<Sample> chord;
};

LiveSamples sample_frame(const desktop::CapturedFrame& frame) {
  const LiveProbes probes = live_probes(frame.pixel_width, frame.pixel_height);
  return {sample_at(frame.pixels, frame.pixel_width, probes.arc.x, probes.arc.y),
          sample_at(frame.pixels, frame.pixel_width, probes.chord.x, probes.chord.y)};
}

bool arc_is_blue(const LiveSamples& samples) {
  return samples.arc && samples.arc->red < 140 && samples.arc->blue > 150;
}

// Captures the display until the arc shows blue or kDrawWait has passed since `sent`; gives the
// last capture, or the capture's error.
desktop::PortResult<desktop::CapturedFrame> capture_drawn(desktop::ScreenPort& screen, std::uint32_t display,
                                                          std::chrono::steady_clock::time_point sent) {
  for (;;) {
    auto frame = screen.capture_with_own_windows({display, false, true});
    if (!frame || arc_is_blue(sample_frame(*frame)) || std::chrono::steady_clock::now() - sent >= kDrawWait) {
      return frame;
    }
    std::this_thread::sleep_for(kRecapturePause);
  }
}

// Samples the arc's lowest point and the chord's midpoint of a capture of the display.
void sample_live(desktop::ScreenPort& screen, const desktop::PlatformDisplay& display, const fs::path& shots_folder,
                 std::chrono::steady_clock::time_point sent, LiveResults& results) {
  auto frame = capture_drawn(screen, display.id, sent);
  if (!frame) {
    diagnostic("lasso", "overlay capture failed: " + frame.error().message());
    return;
  }
  (void)shots::write_png(shots_folder / "lasso-overlay.png", frame->pixel_width, frame->pixel_height, frame->pixels);
  const LiveSamples samples = sample_frame(*frame);
  diagnostic("lasso",
             fmt::format("live overlay arc={} chord_mid={}", sample_text(samples.arc), sample_text(samples.chord)));
  results.live_blue = arc_is_blue(samples);
  results.live_open = is_light(samples.chord, 220);
}

void record(screen::LassoStroke& stroke, const Points& points) {
  stroke.begin(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) stroke.extend(points[i]);
}

// Draws the scaled arc through the ready overlay, samples it, then runs the recorder checks.
LiveResults draw_and_check(const AppHandle& app, desktop::ScreenPort& screen, const desktop::PlatformDisplay& display,
                           const fs::path& shots_folder, const Points& arc_points, const Points& jitter_points) {
  LiveResults results;
  screen::LassoStroke stroke;
  Points scaled;
  for (const screen::StrokePoint& p : arc_points) scaled.push_back(scale_into(p, display.rect));
  record(stroke, scaled);
  (void)app.emit_to("lasso", "lasso-points", points_payload(scaled, display.rect));
  const auto sent = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(kSettle);
  sample_live(screen, display, shots_folder, sent, results);
  results.kept = stroke.take().has_value();
  record(stroke, jitter_points);
  results.dropped_jitter = !stroke.take().has_value();
  (void)app.emit_to("lasso", "lasso-clear", nullptr);
  return results;
}

// The page's "lasso-ready" from any window sets the signal; the handler runs on the main thread,
// which takes this step before the overlay it is posted ahead of.
std::shared_ptr<ReadySignal> listen_for_ready(const AppHandle& app) {
  auto ready = std::make_shared<ReadySignal>();
  (void)app.post([ready](shell::Shell& shell) {
    shell.listen("lasso-ready", {"*"}, [ready](const shell::PageEvent&) { ready->set(); });
  });
  return ready;
}

LiveResults run(const AppHandle& app, const fs::path& shots_folder, const Points& arc_points,
                const Points& jitter_points) {
  auto ports = app::platform_ports();
  if (!ports) return {};
  auto displays = ports->screen->list_displays();
  if (!displays || displays->empty()) return {};
  const desktop::PlatformDisplay display = displays->front();
  const desktop::Rect& r = display.rect;
  auto backdrop = window::open_box(
      app, {"lasso-backdrop", "Zanvel Lasso Backdrop", "ffffff", r.x, r.y, r.width, r.height, false, true});
  if (!backdrop) {
    diagnostic("lasso", "open backdrop failed: " + backdrop.error());
    return {};
  }
  const auto ready = listen_for_ready(app);
  auto overlay =
      window::open_overlay(app, {"lasso", "Zanvel Lasso", "index.html?view=lasso", r.x, r.y, r.width, r.height});
  if (!overlay) {
    diagnostic("lasso", "open overlay failed: " + overlay.error());
    window::close_boxes(app, *backdrop);
    return {};
  }
  LiveResults results;
  if (ready->wait(kReadyWait)) {
    results = draw_and_check(app, *ports->screen, display, shots_folder, arc_points, jitter_points);
  }
  window::close_window(app, *overlay);
  window::close_boxes(app, *backdrop);
  return results;
}

bool run_suite(const AppHandle& app, const fs::path& shots_folder) {
  const bool mark_ok = check_mark(shots_folder);
  const LiveResults live = run(app, shots_folder, arc(), jitter());
  diagnostic("lasso", fmt::format("mark_ok={} live_blue={} live_open={} kept={} dropped_jitter={}", mark_ok,
                                  live.live_blue, live.live_open, live.kept, live.dropped_jitter));
  return mark_ok && live.live_blue && live.live_open && live.kept && live.dropped_jitter;
}

}  // namespace

boost::asio::awaitable<bool> start(SelftestContext context) {
  const fs::path out = shots::output_folder(context);
  WindowedTest test;
  test.name = "lasso";
  test.schemes = {window::box_scheme()};
  test.body = [out](const AppHandle& app) { return run_suite(app, out); };
  co_return run_windowed(std::move(test));
}

}  // namespace zanvel::selftest::lasso
