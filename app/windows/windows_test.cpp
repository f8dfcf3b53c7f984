// Real windows under the test display: overlays opened once and reused by label, placement and
// the return-focus window, the onboarding window raised instead of rebuilt, and the window icon.
// Skipped when no X11 display is available.
#include <glib.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/pump_for_tests.h"
#include "app/context/context.h"
#include "app/context/product_mark.h"
#include "app/shell/main_loop.h"
#include "app/windows/onboarding_window.h"
#include "app/windows/windows.h"

// X11 last: its macros would clash with the headers above.
#include "app/windows/server_place_for_tests.h"
#include "app/windows/shown_while_loading_for_tests.h"

namespace zanvel::windows {
namespace {

using namespace std::chrono_literals;
using shell::testing::pump_until;
using shell::testing::ServerPlace;
using shell::testing::server_place;

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!shell::init_main_loop()) {
      GTEST_SKIP() << "no X11 display";
    }
    auto record = context::build_context();
    ASSERT_TRUE(record.has_value()) << record.error().message;
    assets_ = record->assets;
    auto built = shell::Shell::create(context::shell_config(std::move(*record), [](auto, auto) {}));
    ASSERT_TRUE(built.has_value()) << built.error().message;
    shell_ = std::move(*built);
  }

  shell::AssetTable assets_{{}, {}};
  std::unique_ptr<shell::Shell> shell_;
};

TEST_F(WindowsTest, OverlayOfAnExistingLabelIsReturnedUnchanged) {
  auto first = create_overlay_window(*shell_, "hoop", "index.html?view=hoop", 124, 236);
  ASSERT_TRUE(first.has_value()) << first.error().message;
  ASSERT_TRUE(pump_until([&] { return (*first)->native_handle().has_value(); }));
  EXPECT_FALSE((*first)->is_visible().value_or(true));
  EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW((*first)->gtk_window())));
  EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(GTK_WINDOW((*first)->gtk_window())));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW((*first)->gtk_window())), "Zanvel hoop");
  // Shown, the window manager is told that its size is fixed.
  ASSERT_TRUE((*first)->show().has_value());
  EXPECT_TRUE(pump_until([&] { return shell::testing::pinned_size((*first)->gtk_window()) == std::make_pair(124, 236); }));

  auto again = create_overlay_window(*shell_, "hoop", "index.html?view=lasso", 500, 500);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->get(), first->get());
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(GTK_WINDOW((*again)->gtk_window()), &width, &height);
  EXPECT_EQ(width, 124);
  EXPECT_EQ(height, 236);
  EXPECT_EQ(shell_->labels(), std::vector<std::string>{"hoop"});

  ASSERT_TRUE((*first)->close().has_value());
  auto reopened = create_overlay_window(*shell_, "hoop", "index.html?view=hoop", 124, 236);
  ASSERT_TRUE(reopened.has_value());
  EXPECT_NE(reopened->get(), first->get());
}

TEST_F(WindowsTest, OverlayLoadsRunTheRegisteredRepublishers) {
  int runs = 0;
  auto republishers = std::make_shared<OverlayRepublishers>();
  republishers->add([&runs](shell::Shell&) { ++runs; });
  shell_->states().manage(republishers);
  auto overlay = create_overlay_window(*shell_, "cursor-halo", "index.html?view=cursor-halo", 240, 240);
  ASSERT_TRUE(overlay.has_value());
  EXPECT_TRUE(pump_until([&] { return runs >= 1; }));
}

TEST_F(WindowsTest, PlacingWithFocusRemembersTheOtherActiveWindowOnly) {
  auto overlay = create_overlay_window(*shell_, "writer", "index.html?view=writer", 300, 80);
  ASSERT_TRUE(overlay.has_value());
  ASSERT_TRUE(pump_until([&] { return (*overlay)->native_handle().has_value(); }));
  NativeWindow own = *(*overlay)->native_handle();

  set_return_focus_window(4242);
  place_overlay_window(**overlay, 10.5, 20.0, 320, 90, Interaction::Interactive, FocusRequest::Take,
                       [own] { return std::optional<NativeWindow>(own); });
  EXPECT_EQ(return_focus_window(), std::optional<NativeWindow>(4242));

  place_overlay_window(**overlay, 10.5, 20.0, 320, 90, Interaction::Interactive, FocusRequest::Take,
                       [] { return std::optional<NativeWindow>(777); });
  EXPECT_EQ(return_focus_window(), std::optional<NativeWindow>(777));
  EXPECT_TRUE(gtk_window_get_accept_focus(GTK_WINDOW((*overlay)->gtk_window())));

  bool asked = false;
  place_overlay_window(**overlay, 0, 0, 320, 90, Interaction::ClickThrough, FocusRequest::Leave, [&asked] {
    asked = true;
    return std::optional<NativeWindow>(1);
  });
  EXPECT_FALSE(asked);
  EXPECT_EQ(return_focus_window(), std::optional<NativeWindow>(777));
  EXPECT_FALSE(gtk_window_get_accept_focus(GTK_WINDOW((*overlay)->gtk_window())));
  // A fixed-size overlay takes its size through its view.
  int width = 0;
  int height = 0;
  gtk_widget_get_size_request(GTK_WIDGET((*overlay)->web_view()), &width, &height);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 90);
}

TEST_F(WindowsTest, OnboardingIsBuiltOnceThenResizedAndRaised) {
  OnboardingWindowRequest request;
  request.stage = OnboardingStage::TourInvite;
  request.jumper = true;
  request.jump_step = "micCheck";
  auto first = open_onboarding(*shell_, request);
  ASSERT_TRUE(first.has_value()) << first.error().message;
  EXPECT_EQ((*first)->current_url().value_or(""),
            "zanvel-app://localhost/index.html?view=onboarding&step=micCheck&jumper=1");
  EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW((*first)->gtk_window())));
  EXPECT_TRUE(pump_until([&] { return shell::testing::pinned_size((*first)->gtk_window()) == std::make_pair(476, 418); }));

  request.stage = OnboardingStage::Completed;
  request.jumper = false;
  auto second = open_onboarding(*shell_, request);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->get(), first->get());
  EXPECT_TRUE(pump_until([&] {
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW((*second)->gtk_window()), &width, &height);
    return width == 516 && height == 476;
  }, 5s));

  close_onboarding(*shell_);
  EXPECT_EQ(shell_->window("onboarding"), nullptr);
  close_onboarding(*shell_);
  set_onboarding_on_top(*shell_, true);
  resize_onboarding(*shell_, {100, 100});
}

// A mapped view's first draw waits on the web process while the page's files are served on the
// main thread: the onboarding window is shown once its page has loaded, also when asked for again
// meanwhile, and focused unless clean.
TEST_F(WindowsTest, OnboardingIsShownOnceItsPageHasLoadedAndFocusedUnlessClean) {
  for (bool clean : {false, true}) {
    SCOPED_TRACE(clean ? "clean" : "not clean");
    shell::testing::ShownWhileLoading loading(*shell_, assets_, std::string(kOnboardingLabel));
    OnboardingWindowRequest request;
    request.clean = clean;
    auto opened = open_onboarding(*shell_, request);
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    loading.watch(*opened);
    ASSERT_TRUE(open_onboarding(*shell_, request).has_value()) << "asked again while it loads";
    EXPECT_FALSE((*opened)->is_visible().value_or(true)) << "shown before its page loaded";
    ASSERT_TRUE(pump_until([&] { return loading.finished(); })) << "never loaded";
    EXPECT_EQ(loading.faults(), "");
    GtkWindow* gtk = GTK_WINDOW((*opened)->gtk_window());
    if (clean) {
      shell::testing::pump_for(300ms);
      EXPECT_FALSE(gtk_window_is_active(gtk)) << "a clean window took the focus";
    } else {
      EXPECT_TRUE(pump_until([&] { return gtk_window_is_active(gtk) == TRUE; }, 5s)) << "never focused";
    }
    EXPECT_TRUE(pump_until([&] {
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(gtk));
      return gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ABOVE) != 0;
    }, 5s)) << "not kept on top";
    close_onboarding(*shell_);
    ASSERT_TRUE(pump_until([&] { return shell_->window(kOnboardingLabel) == nullptr; }));
  }
}

TEST_F(WindowsTest, OnboardingResizeKeepsTheCentreAndTakesTheExactSize) {
  auto opened = open_onboarding(*shell_, OnboardingWindowRequest{});
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  shell::Window& window = **opened;
  // Placed by the window manager once viewable.
  ASSERT_TRUE(pump_until([&] {
    ServerPlace place = server_place(window.gtk_window());
    return place.viewable && place.width == 496 && place.height == 476;
  }, 10s));
  const ServerPlace start = server_place(window.gtk_window());

  // Growing and shrinking, each several times, and back to the first size.
  const shell::Size sizes[] = {{556, 618}, {476, 366}, {556, 618}, {536, 586}, {496, 476}, {476, 366}, {496, 476}};
  for (const shell::Size& size : sizes) {
    resize_onboarding(*shell_, size);
    ServerPlace now;
    EXPECT_TRUE(pump_until([&] {
      now = server_place(window.gtk_window());
      return now.width == size.width && now.height == size.height &&
             std::abs(now.centre_x() - start.centre_x()) <= 1 && std::abs(now.centre_y() - start.centre_y()) <= 1;
    }, 5s)) << "asked " << size.width << "x" << size.height << ", got " << now.width << "x" << now.height << " at "
            << now.x << "," << now.y << " (centre " << now.centre_x() << "," << now.centre_y() << ", first centre "
            << start.centre_x() << "," << start.centre_y() << ")";
  }
  close_onboarding(*shell_);
}

TEST_F(WindowsTest, WindowIconIsTheProductMark) {
  auto chat = shell_->create_window(chat_window_settings());
  ASSERT_TRUE(chat.has_value()) << chat.error().message;
  EXPECT_EQ(gtk_window_get_icon(GTK_WINDOW((*chat)->gtk_window())), nullptr);
  set_window_icon(**chat);
  GdkPixbuf* icon = gtk_window_get_icon(GTK_WINDOW((*chat)->gtk_window()));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 256);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 256);
  ASSERT_TRUE((*chat)->close().has_value());
  set_window_icon(**chat);
}

// The icon image is made once and shared: a window closed first leaves the others' icons whole,
// and a window made later gets the same mark.
TEST_F(WindowsTest, WindowIconOutlivesAnotherWindowWithIt) {
  shell::Image mark = context::product_mark(256);
  auto pixels_of = [](GdkPixbuf* icon) {
    const guint8* data = gdk_pixbuf_read_pixels(icon);
    return std::vector<guint8>(data, data + gdk_pixbuf_get_byte_length(icon));
  };
  auto first = shell_->create_window(chat_window_settings());
  ASSERT_TRUE(first.has_value()) << first.error().message;
  set_window_icon(**first);
  shell::WindowSettings other = chat_window_settings();
  other.label = "chat-second";
  auto second = shell_->create_window(other);
  ASSERT_TRUE(second.has_value()) << second.error().message;
  set_window_icon(**second);
  ASSERT_TRUE((*first)->close().has_value());
  ASSERT_TRUE(pump_until([&] { return shell_->window("chat") == nullptr; }));
  auto third = shell_->create_window(chat_window_settings());
  ASSERT_TRUE(third.has_value()) << third.error().message;
  set_window_icon(**third);
  for (auto* window : {second->get(), third->get()}) {
    GdkPixbuf* icon = gtk_window_get_icon(GTK_WINDOW(window->gtk_window()));
    ASSERT_NE(icon, nullptr) << window->label();
    ASSERT_EQ(gdk_pixbuf_get_rowstride(icon), 256 * 4);
    EXPECT_EQ(pixels_of(icon), mark.rgba) << window->label();
  }
  (void)(*second)->close();
  (void)(*third)->close();
}

}  // namespace
}  // namespace zanvel::windows
