// The screenshot pipeline, the scaled height and the settle wait of ScreenService.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/runtime/timer.h"
#include "core/screen/screen_service.h"
#include "core/screen/stroke.h"
#include "core/util/read_file.h"
#include "core/util/utf8.h"

namespace zanvel::screen {
namespace {

constexpr std::uint32_t kSettleGridWidth = 240;
constexpr int kSettleDifference = 24;
constexpr double kSettledShare = 0.002;

Bytes settle_grid(const desktop::CapturedFrame& frame) {
  if (frame.pixel_width == 0 || frame.pixel_height == 0) return {};
  std::uint32_t grid_width = std::min(frame.pixel_width, kSettleGridWidth);
  std::uint64_t grid_height =
      static_cast<std::uint64_t>(frame.pixel_height) * grid_width / frame.pixel_width;
  if (grid_height == 0 || grid_height > std::numeric_limits<std::uint32_t>::max()) grid_height = 1;
  return luma_grid(frame.pixels, frame.pixel_width, frame.pixel_height, grid_width,
                   static_cast<std::uint32_t>(grid_height), BlendAlpha::Off);
}

bool grids_settled(const Bytes& previous, const Bytes& next) {
  if (previous.empty() || previous.size() != next.size()) return false;
  std::size_t changed = 0;
  for (std::size_t i = 0; i < next.size(); ++i) {
    if (std::abs(int(previous[i]) - int(next[i])) > kSettleDifference) ++changed;
  }
  return static_cast<double>(changed) / static_cast<double>(next.size()) < kSettledShare;
}

}  // namespace

std::optional<Bytes> ScreenService::override_file() const {
  if (override_mode_ != ScreenOverride::FromEnvironment) return std::nullopt;
  const char* path = std::getenv("ZANVEL_SCREEN");
  if (path == nullptr || *path == '\0' || !util::is_valid_utf8(path)) return std::nullopt;
  auto bytes = util::read_whole_file(path);
  if (!bytes) return std::nullopt;
  return Bytes(bytes->begin(), bytes->end());
}

std::uint64_t ScreenService::number_at(double x, double y) {
  auto list = displays();
  if (!list || list->empty()) return 1;
  for (const DisplayInfo& d : *list) {
    if (d.rect.contains(x, y)) return d.number;
  }
  return list->front().number;
}

std::expected<Bytes, ScreenError> ScreenService::finish_shot(const desktop::CapturedFrame& frame,
                                                             std::uint64_t number,
                                                             std::uint32_t max_width,
                                                             std::uint8_t quality) {
  {
    std::lock_guard lock(last_shot_mutex_);
    last_shot_ = LastShot{frame.rect, number, frame.display};
  }
  RgbaImage small = downscale_to_width(frame.pixels, frame.pixel_width, frame.pixel_height,
                                       max_width);
  if (lasso_) {
    auto drawn = overlay_lasso(*lasso_, small.pixels, small.width, small.height, frame.display,
                               quality);
    if (drawn) return std::move(*drawn);
  }
  return encode_jpeg(small.pixels, small.width, small.height, quality);
}

std::expected<Bytes, ScreenError> ScreenService::capture_screenshot(std::uint32_t max_width,
                                                                    std::uint8_t quality) {
  if (auto file = override_file()) return std::move(*file);
  auto target = target_display();
  desktop::CaptureRequest request;
  if (target) request.display = target->id;
  request.draw_cursor = true;
  auto frame = port_->capture_display(request);
  if (!frame) return std::unexpected(ScreenError::from_port(frame.error()));
  std::uint64_t number = number_at(frame->rect.x, frame->rect.y);
  return finish_shot(*frame, number, max_width, quality);
}

boost::asio::awaitable<std::optional<Bytes>> ScreenService::capture(runtime::Runtime& runtime,
                                                                    std::uint32_t max_width,
                                                                    std::uint8_t quality) {
  auto target = target_display();
  std::optional<std::uint32_t> display;
  std::uint64_t number = 1;
  if (target) {
    display = target->id;
    number = target->number;
  }
  try {
    co_return co_await runtime.spawn_blocking([&]() -> std::optional<Bytes> {
      if (auto file = override_file()) return file;
      desktop::CaptureRequest request{display, true, false};
      auto frame = port_->capture_display(request);
      if (!frame) return std::nullopt;
      auto jpeg = finish_shot(*frame, number, max_width, quality);
      if (!jpeg) return std::nullopt;
      return std::move(*jpeg);
    });
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

std::uint8_t jpeg_percent(float quality) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(quality, 0.05f, 1.0f) * 100.0f));
}

boost::asio::awaitable<std::optional<Bytes>> ScreenService::capture_fraction(
    runtime::Runtime& runtime, std::uint32_t max_width, float quality) {
  co_return co_await capture(runtime, max_width, jpeg_percent(quality));
}

std::pair<std::uint32_t, std::uint32_t> ScreenService::scaled_height(std::uint32_t width) {
  double display_width = 1280, display_height = 800;
  if (auto target = target_display()) {
    display_width = target->rect.width;
    display_height = target->rect.height;
  }
  double ratio = display_width > 0 ? display_height / display_width : 0.625;
  double height = std::round(width * ratio);
  height = std::clamp(height, 1.0, 4294967295.0);
  return {width, static_cast<std::uint32_t>(height)};
}

boost::asio::awaitable<void> ScreenService::wait_until_settled(runtime::Runtime& runtime,
                                                               runtime::Clock::duration limit) {
  using namespace std::chrono_literals;
  auto start = runtime::now();
  Bytes previous;
  co_await runtime::sleep_for(150ms);
  while (runtime::now() - start < limit) {
    std::optional<std::uint32_t> display;
    if (auto target = target_display()) display = target->id;
    std::optional<Bytes> grid;
    try {
      grid = co_await runtime.spawn_blocking([&]() -> std::optional<Bytes> {
        auto frame = port_->capture_display(desktop::CaptureRequest{display, false, false});
        if (!frame) return std::nullopt;
        return settle_grid(*frame);
      });
    } catch (const std::exception&) {
      co_return;
    }
    if (!grid) co_return;
    if (grids_settled(previous, *grid)) co_return;
    previous = std::move(*grid);
    co_await runtime::sleep_for(100ms);
  }
}

}  // namespace zanvel::screen
