#include "platform/linux/screen/x11_screen.h"

#include <unistd.h>

#include <algorithm>
#include <utility>
#include <xcb/composite.h>
#include <xcb/randr.h>

namespace zanvel::platform::screen {

using desktop::InputActionError;

namespace {

// Captures taken again at most, while events show the desktop changing under them.
constexpr int kCaptureAttempts = 3;

}  // namespace

X11Screen::X11Screen(std::shared_ptr<x11::XConnection> x) : x_(x), grabber_(x), changes_(x) {
  x11::Reply<xcb_xfixes_query_version_reply_t> fixes(xcb_xfixes_query_version_reply(
      x_->get(), xcb_xfixes_query_version(x_->get(), 4, 0), nullptr));
  has_cursor_image_ = fixes != nullptr;
  x11::Reply<xcb_composite_query_version_reply_t> composite(xcb_composite_query_version_reply(
      x_->get(), xcb_composite_query_version(x_->get(), 0, 4), nullptr));
  has_composite_ = composite != nullptr;
}

desktop::PortResult<std::shared_ptr<X11Screen>> X11Screen::create(
    std::shared_ptr<x11::XConnection> x) {
  x11::Reply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
      x->get(), xcb_randr_query_version(x->get(), 1, 5), nullptr));
  if (!version || version->major_version < 1 ||
      (version->major_version == 1 && version->minor_version < 5)) {
    return std::unexpected(InputActionError::unavailable("screen", "the X server lacks RandR 1.5"));
  }
  return std::shared_ptr<X11Screen>(new X11Screen(std::move(x)));
}

desktop::PortResult<std::vector<desktop::PlatformDisplay>> X11Screen::list_displays() {
  auto layout = read_monitors(*x_);
  if (!layout) return std::unexpected(layout.error());
  std::vector<desktop::PlatformDisplay> displays;
  for (const Monitor& m : layout->monitors) displays.push_back(m.display);
  return displays;
}

desktop::PortResult<MonitorLayout> X11Screen::monitors(const DesktopChanges::Counts& seen) {
  std::lock_guard lock(kept_mutex_);
  if (changes_.watching() && kept_monitors_ && kept_monitors_->seen == seen.monitors) {
    return kept_monitors_->layout;
  }
  auto layout = read_monitors(*x_);
  ++reads_.monitors;
  if (!layout) return std::unexpected(layout.error());
  kept_monitors_ = KeptMonitors{seen.monitors, *layout};
  return layout;
}

std::vector<TopWindow> X11Screen::top_windows(const DesktopChanges::Counts& seen) {
  std::uint64_t fixtures = fixture_window_changes();
  std::lock_guard lock(kept_mutex_);
  if (changes_.watching() && kept_windows_ && kept_windows_->seen == seen.windows &&
      kept_windows_->fixtures == fixtures) {
    return kept_windows_->windows;
  }
  auto windows = viewable_top_windows(*x_, static_cast<std::uint32_t>(getpid()));
  ++reads_.windows;
  kept_windows_ = KeptWindows{seen.windows, fixtures, windows};
  return windows;
}

X11Screen::ServerReads X11Screen::server_reads() {
  std::lock_guard lock(kept_mutex_);
  return reads_;
}

desktop::PortResult<X11Screen::RootPoint> X11Screen::pointer() {
  xcb_generic_error_t* error = nullptr;
  x11::Reply<xcb_query_pointer_reply_t> reply(
      xcb_query_pointer_reply(x_->get(), xcb_query_pointer(x_->get(), x_->root()), &error));
  if (!reply) {
    return std::unexpected(x11::take_error("read cursor position", error));
  }
  return RootPoint{reply->root_x, reply->root_y};
}

desktop::PortResult<std::optional<std::uint32_t>> X11Screen::display_under_cursor() {
  auto at = pointer();
  if (!at) return std::unexpected(at.error());
  auto layout = monitors(changes_.catch_up());
  if (!layout) return std::unexpected(layout.error());
  const Monitor* nearest = nearest_monitor(*layout, at->x, at->y);
  if (nearest == nullptr) return std::optional<std::uint32_t>{};
  return std::optional(nearest->display.id);
}

desktop::PortResult<std::optional<desktop::CursorPoint>> X11Screen::cursor_position() {
  auto at = pointer();
  if (!at) return std::unexpected(at.error());
  auto layout = monitors(changes_.catch_up());
  if (!layout) return std::unexpected(layout.error());
  return std::optional(desktop::CursorPoint{double(at->x - layout->origin_x),
                                            double(at->y - layout->origin_y)});
}

desktop::PortResult<desktop::CapturedFrame> X11Screen::capture_with_own_windows(
    const desktop::CaptureRequest& request) {
  desktop::CaptureRequest with_own = request;
  with_own.include_own_windows = true;
  return capture_display(with_own);
}

desktop::PortResult<desktop::PixelBytes> X11Screen::grab_without_own(
    const RootArea& area, const DesktopChanges::Counts& seen, bool& windows_used) {
  auto windows = top_windows(seen);
  auto is_own = [](const TopWindow& w) { return w.own; };
  windows_used = true;
  if (std::none_of(windows.begin(), windows.end(), is_own)) return grabber_.grab(area);
  if (has_composite_) {
    // Asked before the grab, answered with it: no round trip of their own. Without a
    // compositor the grab is dropped, a small loss beside the repaint wait of hiding.
    CompositionQuery composition(*x_);
    auto pixels = grabber_.grab(area);
    if (composition.compositor_running()) {
      if (pixels) recompose_without_own(*x_, grabber_, windows, area, composition.background_picture(), *pixels);
      return pixels;
    }
  }
  // Hiding maps and unmaps windows, which moves the counts on: the list is read fresh instead.
  windows_used = false;
  OwnWindowsHidden hidden(*x_, viewable_top_windows(*x_, static_cast<std::uint32_t>(getpid())));
  return grabber_.grab(area);
}

desktop::PortResult<desktop::CapturedFrame> X11Screen::capture_display(
    const desktop::CaptureRequest& request) {
  for (int attempt = 1;; ++attempt) {
    DesktopChanges::Counts seen = changes_.read_arrived();
    bool windows_used = false;
    auto frame = capture_once(request, seen, windows_used);
    if (!frame || attempt == kCaptureAttempts) return frame;
    // The pixels' reply came after every event the server sent before reading them.
    DesktopChanges::Counts after = changes_.catch_up();
    if (after.monitors == seen.monitors && (!windows_used || after.windows == seen.windows)) {
      return frame;
    }
  }
}

desktop::PortResult<desktop::CapturedFrame> X11Screen::capture_once(
    const desktop::CaptureRequest& request, const DesktopChanges::Counts& seen,
    bool& windows_used) {
  std::optional<RootPoint> at;
  if (!request.display) {
    auto where = pointer();
    if (!where) return std::unexpected(where.error());
    at = *where;
  }
  auto layout = monitors(seen);
  if (!layout) return std::unexpected(layout.error());
  const Monitor* chosen = nullptr;
  if (request.display) {
    for (const Monitor& m : layout->monitors) {
      if (m.display.id == *request.display) chosen = &m;
    }
  } else {
    chosen = nearest_monitor(*layout, at->x, at->y);
  }
  if (chosen == nullptr) {
    return std::unexpected(InputActionError::unavailable("capture", "display is not connected"));
  }
  if (chosen->root.width <= 0 || chosen->root.height <= 0) {
    return std::unexpected(
        InputActionError::failed("capture dimensions", "number too small to fit in target type"));
  }
  RootArea area{chosen->root.x, chosen->root.y, std::uint32_t(chosen->root.width),
                std::uint32_t(chosen->root.height)};
  std::optional<CursorImage> cursor;
  if (request.draw_cursor && has_cursor_image_) cursor.emplace(*x_);
  auto pixels = request.include_own_windows ? grabber_.grab(area)
                                            : grab_without_own(area, seen, windows_used);
  if (!pixels) return std::unexpected(pixels.error());
  if (cursor) {
    auto drawn = cursor->draw_into(area, *pixels);
    if (!drawn) return std::unexpected(drawn.error());
  }
  return desktop::CapturedFrame{std::move(*pixels), chosen->display.rect, chosen->display.id,
                                area.width, area.height};
}

CursorImage::CursorImage(x11::XConnection& x) : x_(x), cookie_(xcb_xfixes_get_cursor_image(x.get())) {}

CursorImage::~CursorImage() {
  if (cookie_) xcb_discard_reply(x_.get(), cookie_->sequence);
}

desktop::PortResult<void> CursorImage::draw_into(const RootArea& area, desktop::PixelBytes& rgba) {
  xcb_generic_error_t* error = nullptr;
  x11::Reply<xcb_xfixes_get_cursor_image_reply_t> cursor(
      xcb_xfixes_get_cursor_image_reply(x_.get(), *std::exchange(cookie_, std::nullopt), &error));
  if (!cursor) {
    return std::unexpected(x11::take_error("read cursor", error));
  }
  if (cursor->width == 0 || cursor->height == 0) return {};
  const std::uint32_t* image = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
  std::int32_t left = cursor->x - cursor->xhot - area.x;
  std::int32_t top = cursor->y - cursor->yhot - area.y;
  for (std::int32_t row = 0; row < cursor->height; ++row) {
    std::int32_t y = top + row;
    if (y < 0 || y >= std::int32_t(area.height)) continue;
    for (std::int32_t column = 0; column < cursor->width; ++column) {
      std::int32_t x_at = left + column;
      if (x_at < 0 || x_at >= std::int32_t(area.width)) continue;
      std::uint32_t argb = image[row * cursor->width + column];
      unsigned alpha = argb >> 24;
      if (alpha == 0) continue;
      std::uint8_t* p = &rgba[(std::size_t(y) * area.width + x_at) * 4];
      unsigned keep = 255 - alpha;
      // Premultiplied ARGB over the picture.
      p[0] = std::uint8_t(((argb >> 16) & 0xff) + p[0] * keep / 255);
      p[1] = std::uint8_t(((argb >> 8) & 0xff) + p[1] * keep / 255);
      p[2] = std::uint8_t((argb & 0xff) + p[2] * keep / 255);
    }
  }
  return {};
}

}  // namespace zanvel::platform::screen
