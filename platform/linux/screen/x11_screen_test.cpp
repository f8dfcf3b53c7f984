#include "platform/linux/screen/x11_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <future>
#include <optional>

#include "platform/linux/screen/own_windows.h"
#include "platform/linux/testing/desktop_fixture.h"

namespace zanvel::platform::screen {
namespace {

using platform::testing::DesktopFixture;

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

std::ostream& operator<<(std::ostream& out, Rgb c) {
  return out << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

Rgb pixel(const desktop::CapturedFrame& frame, int x, int y) {
  const std::uint8_t* p = &frame.pixels[(std::size_t(y) * frame.pixel_width + x) * 4];
  EXPECT_EQ(p[3], 255);
  return {p[0], p[1], p[2]};
}

std::shared_ptr<X11Screen> open_screen(const std::string& display = {}) {
  auto x = x11::XConnection::open(display);
  if (!x) return nullptr;
  auto screen = X11Screen::create(*x);
  return screen ? *screen : nullptr;
}

// Lets the compositor repaint after a window change.
void let_repaint() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

struct WindowSpec {
  int left, top, width, height;
  std::uint32_t colour;
  bool own = true;  // carries this process's pid, as the assistant's own overlays do
};

// A mapped override-redirect X window of one colour.
class TestWindow {
 public:
  TestWindow(x11::XConnection& x, WindowSpec spec) : x_(x) {
    window_ = xcb_generate_id(x.get());
    std::uint32_t values[] = {spec.colour, 1};
    xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, window_, x.root(), spec.left, spec.top, spec.width,
                      spec.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, x.screen().root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    if (spec.own) {
      std::uint32_t pid = static_cast<std::uint32_t>(getpid());
      xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window_, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                          1, &pid);
    }
    map();
  }
  ~TestWindow() {
    xcb_destroy_window(x_.get(), window_);
    x_.sync();
  }
  xcb_window_t id() const { return window_; }
  void map() { changed(xcb_map_window(x_.get(), window_)); }
  void unmap() { changed(xcb_unmap_window(x_.get(), window_)); }
  void move_to(int left, int top) {
    std::uint32_t place[] = {std::uint32_t(left), std::uint32_t(top)};
    changed(xcb_configure_window(x_.get(), window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place));
  }
  void raise() {
    std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    changed(xcb_configure_window(x_.get(), window_, XCB_CONFIG_WINDOW_STACK_MODE, above));
  }
  bool viewable() {
    x11::Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(
        x_.get(), xcb_get_window_attributes(x_.get(), window_), nullptr));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  }

 private:
  void changed(xcb_void_cookie_t) {
    x_.sync();
    let_repaint();
  }

  x11::XConnection& x_;
  xcb_window_t window_;
};

class TwoMonitorScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(monitors_.ok());
    screen_ = open_screen();
    ASSERT_TRUE(screen_);
  }
  std::uint32_t id_of(const std::string& name) { return fnv1a(name); }

  platform::testing::TwoMonitors monitors_;
  std::shared_ptr<X11Screen> screen_;
};

TEST_F(TwoMonitorScreen, ListsRandrMonitorsFromThePrimaryCorner) {
  auto displays = screen_->list_displays();
  ASSERT_TRUE(displays) << displays.error().message();
  ASSERT_EQ(displays->size(), 2u);
  for (const auto& d : *displays) {
    EXPECT_EQ(d.id, fnv1a(d.name));
    if (d.name == "LEFT-1") {
      EXPECT_EQ(d.rect, (desktop::Rect{-960, 0, 960, 1080}));
    }
    if (d.name == "RIGHT-1") {
      EXPECT_EQ(d.rect, (desktop::Rect{0, 0, 960, 1080}));
    }
  }
  auto missing = screen_->capture_display({12345, false, false});
  EXPECT_EQ(missing.error().message(), "capture is not available here: display is not connected");
}

TEST_F(TwoMonitorScreen, CapturesEachMonitorWithTheFixtureColours) {
  DesktopFixture fixture({"left:c81e50:100,100,200,200", "right:1ea064:1060,300,200,200"});
  ASSERT_TRUE(fixture.ready());
  auto left = screen_->capture_display({id_of("LEFT-1"), false, false});
  auto right = screen_->capture_display({id_of("RIGHT-1"), false, false});
  ASSERT_TRUE(left && right);
  EXPECT_EQ(left->pixel_width, 960u);
  EXPECT_EQ(left->pixel_height, 1080u);
  EXPECT_EQ(left->rect, (desktop::Rect{-960, 0, 960, 1080}));
  EXPECT_EQ(pixel(*left, 150, 150), (Rgb{0xc8, 0x1e, 0x50}));
  EXPECT_EQ(pixel(*left, 299, 299), (Rgb{0xc8, 0x1e, 0x50}));
  EXPECT_NE(pixel(*left, 300, 300), (Rgb{0xc8, 0x1e, 0x50}));
  EXPECT_EQ(pixel(*right, 100, 300), (Rgb{0x1e, 0xa0, 0x64}));
  EXPECT_EQ(right->display, id_of("RIGHT-1"));
}

// `width` × `height` root pixels at (`left`, `top`) by plain GetImage, turned into RGBA one pixel at
// a time: the reference the captures are held to.
std::vector<std::uint8_t> plain_rgba(x11::XConnection& x, int left, int top, int width, int height) {
  x11::Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
      x.get(),
      xcb_get_image(x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), std::int16_t(left), std::int16_t(top),
                    std::uint16_t(width), std::uint16_t(height), ~0u),
      nullptr));
  std::vector<std::uint8_t> rgba;
  if (!image) return rgba;
  const std::uint8_t* bgrx = xcb_get_image_data(image.get());
  for (int i = 0; i < width * height; ++i) {
    rgba.insert(rgba.end(), {bgrx[i * 4 + 2], bgrx[i * 4 + 1], bgrx[i * 4], 255});
  }
  return rgba;
}

TEST_F(TwoMonitorScreen, CaptureEqualsAPlainReadOfTheFixtureDesktopByteForByte) {
  DesktopFixture fixture({"left:c81e50:100,100,200,200", "across:1ea064:700,500,600,121",
                          "right:2040e0:1501,37,301,777", "corner:f0f0f0:1900,1070,20,10"});
  ASSERT_TRUE(fixture.ready());
  auto x = x11::XConnection::open();
  ASSERT_TRUE(x);
  for (const char* name : {"LEFT-1", "RIGHT-1"}) {
    auto frame = screen_->capture_display({id_of(name), false, true});
    ASSERT_TRUE(frame) << frame.error().message();
    const int root_left = std::string(name) == "LEFT-1" ? 0 : 960;
    auto expected = plain_rgba(**x, root_left, 0, 960, 1080);
    ASSERT_EQ(frame->pixels.size(), expected.size()) << name;
    auto [at, _] = std::mismatch(expected.begin(), expected.end(), frame->pixels.begin());
    EXPECT_TRUE(at == expected.end()) << name << ": first differing byte " << (at - expected.begin());
  }
}

TEST_F(TwoMonitorScreen, AFrameKeptPastLaterCapturesAndThePortKeepsItsOwnPixels) {
  DesktopFixture fixture({"base:c81e50:1000,100,300,300"});
  ASSERT_TRUE(fixture.ready());
  auto x = x11::XConnection::open();
  ASSERT_TRUE(x);
  std::optional<TestWindow> cover(std::in_place, **x, WindowSpec{1000, 100, 300, 300, 0x1ea064, false});
  auto covered = screen_->capture_display({id_of("RIGHT-1"), false, true});
  cover.reset();
  let_repaint();
  auto uncovered = screen_->capture_display({id_of("RIGHT-1"), false, true});
  ASSERT_TRUE(covered && uncovered);
  EXPECT_NE(covered->pixels.data(), uncovered->pixels.data());
  screen_.reset();
  EXPECT_EQ(pixel(*covered, 150, 250), (Rgb{0x1e, 0xa0, 0x64})) << "the later capture wrote elsewhere";
  EXPECT_EQ(pixel(*uncovered, 150, 250), (Rgb{0xc8, 0x1e, 0x50}));
  std::optional<desktop::CapturedFrame> kept(std::move(*covered));
  auto copy = kept->pixels;
  kept.reset();
  EXPECT_EQ(copy[(std::size_t(250) * 960 + 150) * 4 + 1], 0xa0) << "a copy outlives the frame it came from";
}

TEST_F(TwoMonitorScreen, CursorDrawnOnlyWhenAsked) {
  DesktopFixture fixture({"plain:202020:400,400,300,300"});
  ASSERT_TRUE(fixture.ready());
  auto& x = screen_->connection();
  xcb_warp_pointer(x.get(), XCB_NONE, x.root(), 0, 0, 0, 0, 500, 500);
  x.sync();
  EXPECT_EQ(screen_->display_under_cursor().value(), std::optional(id_of("LEFT-1")));
  EXPECT_EQ(screen_->cursor_position().value(), (desktop::CursorPoint{500 - 960, 500}));
  auto bare = screen_->capture_display({std::nullopt, false, false});
  auto with_cursor = screen_->capture_display({std::nullopt, true, false});
  ASSERT_TRUE(bare && with_cursor);
  EXPECT_EQ(bare->display, id_of("LEFT-1")) << "no display named: the pointer's";
  int changed = 0;
  for (int y = 480; y < 530; ++y) {
    for (int x_at = 480; x_at < 530; ++x_at) changed += pixel(*bare, x_at, y) != pixel(*with_cursor, x_at, y);
  }
  EXPECT_GT(changed, 0);
  EXPECT_EQ(pixel(*with_cursor, 650, 650), (Rgb{0x20, 0x20, 0x20}));
}

// The pointer's picture comes with the pixels read after it was asked for: outside its box the
// capture is the plain read, and where the picture is opaque it shows the picture's own colours
// with its hotspot on the pointer.
TEST_F(TwoMonitorScreen, PointerDrawnAtItsHotspotOverAPlainReadOfTheDesktop) {
  DesktopFixture fixture({"under:1ea064:300,300,400,400"});
  ASSERT_TRUE(fixture.ready());
  auto x = x11::XConnection::open();
  ASSERT_TRUE(x);
  xcb_warp_pointer((*x)->get(), XCB_NONE, (*x)->root(), 0, 0, 0, 0, 500, 500);
  // XFixes answers a client only after it has told its version.
  std::free(xcb_xfixes_query_version_reply((*x)->get(), xcb_xfixes_query_version((*x)->get(), 4, 0), nullptr));
  x11::Reply<xcb_xfixes_get_cursor_image_reply_t> cursor(
      xcb_xfixes_get_cursor_image_reply((*x)->get(), xcb_xfixes_get_cursor_image((*x)->get()), nullptr));
  ASSERT_TRUE(cursor && cursor->width > 0 && cursor->height > 0);
  for (int round = 0; round < 3; ++round) {
    auto frame = screen_->capture_display({id_of("LEFT-1"), true, false});
    ASSERT_TRUE(frame) << frame.error().message();
    auto plain = plain_rgba(**x, 0, 0, 960, 1080);
    ASSERT_EQ(frame->pixels.size(), plain.size());
    const int left = 500 - cursor->xhot, top = 500 - cursor->yhot;
    const std::uint32_t* image = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
    int opaque = 0, differing = 0;
    for (int y = 0; y < 1080; ++y) {
      for (int x_at = 0; x_at < 960; ++x_at) {
        const std::size_t at = (std::size_t(y) * 960 + x_at) * 4;
        const bool inside = x_at >= left && x_at < left + cursor->width && y >= top && y < top + cursor->height;
        std::uint32_t argb = inside ? image[(y - top) * cursor->width + (x_at - left)] : 0;
        if (argb >> 24 == 255) {
          ++opaque;
          Rgb drawn{int(argb >> 16 & 0xff), int(argb >> 8 & 0xff), int(argb & 0xff)};
          differing += pixel(*frame, x_at, y) != drawn;
        } else if (!inside) {
          differing += !std::equal(plain.begin() + at, plain.begin() + at + 4, frame->pixels.begin() + at);
        }
      }
    }
    EXPECT_GT(opaque, 0);
    EXPECT_EQ(differing, 0) << "capture " << round;
  }
}

TEST_F(TwoMonitorScreen, OwnWindowRecomposedAwayUnderTheCompositor) {
  DesktopFixture fixture({"under:c81e50:100,100,200,200"});
  ASSERT_TRUE(fixture.ready());
  ASSERT_TRUE(compositor_running(screen_->connection()));
  auto x = x11::XConnection::open();
  ASSERT_TRUE(x);
  TestWindow own(**x, {150, 150, 100, 100, 0x0000ff});
  auto left = id_of("LEFT-1");
  auto with_own = screen_->capture_with_own_windows({left, false, false});
  auto without = screen_->capture_display({left, false, false});
  ASSERT_TRUE(with_own && without) << without.error().message();
  EXPECT_EQ(pixel(*with_own, 200, 200), (Rgb{0, 0, 255}));
  EXPECT_EQ(pixel(*without, 200, 200), (Rgb{0xc8, 0x1e, 0x50}));
  EXPECT_EQ(pixel(*without, 160, 160), (Rgb{0xc8, 0x1e, 0x50}));
  EXPECT_TRUE(own.viewable()) << "nothing on screen changes";
  register_fixture_window(own.id());
  auto allowed = screen_->capture_display({left, false, false});
  unregister_fixture_window(own.id());
  EXPECT_EQ(pixel(*allowed, 200, 200), (Rgb{0, 0, 255})) << "fixture windows stay in";
}

TEST_F(TwoMonitorScreen, OwnWindowMappedOrMovedBetweenCapturesLeftOutOfTheNext) {
  DesktopFixture fixture({"under:c81e50:100,100,400,200"});
  ASSERT_TRUE(fixture.ready());
  auto left = id_of("LEFT-1");
  auto before = screen_->capture_display({left, false, false});
  ASSERT_TRUE(before);
  EXPECT_EQ(pixel(*before, 200, 200), (Rgb{0xc8, 0x1e, 0x50}));
  auto x = x11::XConnection::open();
  ASSERT_TRUE(x);
  TestWindow own(**x, {150, 150, 100, 100, 0x0000ff});
  auto after_map = screen_->capture_display({left, false, false});
  ASSERT_TRUE(after_map);
  EXPECT_EQ(pixel(*after_map, 200, 200), (Rgb{0xc8, 0x1e, 0x50})) << "mapped after the first";
  own.move_to(350, 150);
  auto after_move = screen_->capture_display({left, false, false});
  auto shown = screen_->capture_with_own_windows({left, false, false});
  ASSERT_TRUE(after_move && shown);
  EXPECT_EQ(pixel(*shown, 400, 200), (Rgb{0, 0, 255}));
  EXPECT_EQ(pixel(*after_move, 400, 200), (Rgb{0xc8, 0x1e, 0x50})) << "moved after the second";
  EXPECT_EQ(pixel(*after_move, 200, 200), (Rgb{0xc8, 0x1e, 0x50}));
}

TEST(LayoutChanges, MonitorsAddedAndRemovedBetweenCapturesAreSeen) {
  auto screen = open_screen();
  ASSERT_TRUE(screen);
  auto whole = screen->list_displays();
  ASSERT_TRUE(whole && whole->size() == 1u);
  auto first = screen->capture_display({whole->front().id, false, false});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pixel_width, 1920u);
  const auto kept = screen->server_reads().monitors;
  ASSERT_TRUE(screen->capture_display({whole->front().id, false, false}));
  EXPECT_EQ(screen->server_reads().monitors, kept) << "no change, no new read";
  {
    platform::testing::TwoMonitors monitors;
    ASSERT_TRUE(monitors.ok());
    auto left = screen->capture_display({fnv1a("LEFT-1"), false, false});
    ASSERT_TRUE(left) << left.error().message();
    EXPECT_EQ(left->pixel_width, 960u);
    EXPECT_EQ(left->rect, (desktop::Rect{-960, 0, 960, 1080}));
    auto gone = screen->capture_display({whole->front().id, false, false});
    EXPECT_FALSE(gone) << "the whole-screen monitor made way for two";
    EXPECT_GT(screen->server_reads().monitors, kept);
  }
  auto removed = screen->capture_display({fnv1a("LEFT-1"), false, false});
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().message(), "capture is not available here: display is not connected");
  EXPECT_TRUE(screen->capture_display({whole->front().id, false, false}));
}

// Plain windows below an own window on the whole test screen: the capture recomposes the own
// window's place from the kept window list, so a list not read again after a change shows the
// windows as they were.
struct Scene {
  explicit Scene(x11::XConnection& x)
      : x(x),
        base(x, {100, 100, 600, 400, 0x1ea064, false}),
        middle(x, {200, 200, 200, 200, 0xc81e50, false}),
        own(x, {250, 250, 100, 100, 0x0000ff}) {}
  x11::XConnection& x;
  TestWindow base, middle, own;
  std::optional<TestWindow> late;
};

struct WindowChange {
  const char* name;
  void (*apply)(Scene&);
  Rgb under_own;  // at (300, 300), inside the own window
  std::uint64_t list_reads;
};

std::ostream& operator<<(std::ostream& out, const WindowChange& change) { return out << change.name; }

class KeptWindowList : public ::testing::TestWithParam<WindowChange> {};

TEST_P(KeptWindowList, IsReadAgainOnlyAfterAChangeAndShowsIt) {
  const WindowChange& change = GetParam();
  auto screen = open_screen();
  ASSERT_TRUE(screen);
  ASSERT_TRUE(compositor_running(screen->connection()));
  auto x = x11::XConnection::open();
  ASSERT_TRUE(x);
  auto displays = screen->list_displays();
  ASSERT_TRUE(displays && displays->size() == 1u);
  const desktop::CaptureRequest request{displays->front().id, false, false};
  Scene scene(**x);
  auto before = screen->capture_display(request);
  ASSERT_TRUE(before);
  EXPECT_EQ(pixel(*before, 300, 300), (Rgb{0xc8, 0x1e, 0x50}));
  const auto reads = screen->server_reads();
  change.apply(scene);
  auto after = screen->capture_display(request);
  ASSERT_TRUE(after);
  EXPECT_EQ(pixel(*after, 300, 300), change.under_own);
  EXPECT_EQ(screen->server_reads().windows - reads.windows, change.list_reads);
  EXPECT_EQ(screen->server_reads().monitors, reads.monitors);
  EXPECT_TRUE(scene.own.viewable());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KeptWindowList,
    ::testing::Values(
        WindowChange{"nothing", [](Scene&) {}, {0xc8, 0x1e, 0x50}, 0},
        WindowChange{"moved", [](Scene& s) { s.middle.move_to(800, 200); }, {0x1e, 0xa0, 0x64}, 1},
        WindowChange{"unmapped", [](Scene& s) { s.middle.unmap(); }, {0x1e, 0xa0, 0x64}, 1},
        WindowChange{"mapped", [](Scene& s) { s.late.emplace(s.x, WindowSpec{280, 280, 50, 50, 0xe0c020, false}); },
                     {0xe0, 0xc0, 0x20}, 1},
        WindowChange{"raised", [](Scene& s) { s.base.raise(); }, {0x1e, 0xa0, 0x64}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WholeScreen, RowsOfEveryBandComeBackInPlace) {
  auto screen = open_screen();
  ASSERT_TRUE(screen);
  auto x = x11::XConnection::open();
  ASSERT_TRUE(x);
  auto displays = screen->list_displays();
  ASSERT_TRUE(displays && displays->size() == 1u);
  // Stripes 135 rows high: their edges fall inside the grab's bands, not on their borders.
  constexpr int kStripes = 8;
  auto colour = [](int k) { return Rgb{k * 30, 255 - k * 30, k * 7 + 3}; };
  std::vector<std::unique_ptr<TestWindow>> stripes;
  for (int k = 0; k < kStripes; ++k) {
    const Rgb c = colour(k);
    stripes.push_back(std::make_unique<TestWindow>(
        **x, WindowSpec{0, k * 135, 1920, 135, std::uint32_t(c.r << 16 | c.g << 8 | c.b), false}));
  }
  auto frame = screen->capture_display({displays->front().id, false, false});
  ASSERT_TRUE(frame);
  for (int k = 0; k < kStripes; ++k) {
    EXPECT_EQ(pixel(*frame, 5 + k * 100, k * 135), colour(k)) << "first row of stripe " << k;
    EXPECT_EQ(pixel(*frame, 1915, k * 135 + 134), colour(k)) << "last row of stripe " << k;
  }
}

TEST(PrivateScreen, OwnWindowMappedBetweenCapturesHiddenFromTheNext) {
  platform::testing::PrivateXServer server;
  ASSERT_FALSE(server.display().empty());
  auto screen = open_screen(server.display());
  ASSERT_TRUE(screen);
  DesktopFixture fixture({"under:1ea064:0,0,300,300"}, false, {"DISPLAY=" + server.display()});
  ASSERT_TRUE(fixture.ready());
  auto before = screen->capture_display({std::nullopt, false, false});
  ASSERT_TRUE(before);
  auto x = x11::XConnection::open(server.display());
  ASSERT_TRUE(x);
  TestWindow own(**x, {50, 50, 100, 100, 0x0000ff});
  auto after = screen->capture_display({std::nullopt, false, false});
  ASSERT_TRUE(after);
  EXPECT_EQ(pixel(*after, 100, 100), (Rgb{0x1e, 0xa0, 0x64}));
  EXPECT_TRUE(own.viewable());
}

TEST(PrivateScreen, OwnWindowHiddenWithoutACompositorAcrossConcurrentCaptures) {
  platform::testing::PrivateXServer server;
  ASSERT_FALSE(server.display().empty());
  auto screen = open_screen(server.display());
  ASSERT_TRUE(screen);
  ASSERT_FALSE(compositor_running(screen->connection()));
  DesktopFixture fixture({"under:1ea064:0,0,300,300"}, false, {"DISPLAY=" + server.display()});
  ASSERT_TRUE(fixture.ready());
  auto x = x11::XConnection::open(server.display());
  ASSERT_TRUE(x);
  TestWindow own(**x, {50, 50, 100, 100, 0x0000ff});
  auto capture = [&] { return screen->capture_display({std::nullopt, false, false}); };
  auto first = std::async(std::launch::async, capture);
  auto second = std::async(std::launch::async, capture);
  auto a = first.get();
  auto b = second.get();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(pixel(*a, 100, 100), (Rgb{0x1e, 0xa0, 0x64}));
  EXPECT_EQ(pixel(*b, 100, 100), (Rgb{0x1e, 0xa0, 0x64}));
  EXPECT_EQ(hidden_holders(own.id()), 0);
  EXPECT_TRUE(own.viewable()) << "shown again after the last capture";
  auto shown = screen->capture_with_own_windows({std::nullopt, false, false});
  EXPECT_EQ(pixel(*shown, 100, 100), (Rgb{0, 0, 255}));
}

}  // namespace
}  // namespace zanvel::platform::screen
