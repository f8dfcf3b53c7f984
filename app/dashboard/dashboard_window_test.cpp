// The dashboard window under the test display: one window labelled "dashboard" for the tray
// entry, the island's action and the updates links, brought forward instead of built twice.
// Skipped when no X11 display is available.
#include "app/dashboard/dashboard_window.h"

#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/context/context.h"
#include "app/island/drop_listeners.h"
#include "app/shell/evaluate_for_tests.h"
#include "app/shell/main_loop.h"
#include "app/shell/page_scheme.h"
#include "app/shell/pump_for_tests.h"
#include "app/startup/links.h"
#include "app/tray/tray.h"
#include "app/windows/windows.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include "app/windows/shown_while_loading_for_tests.h"

namespace zanvel::dashboard {
namespace {

using shell::testing::pump_until;

TEST(DashboardPageAddress, PageIsAppendedUnchanged) {
  EXPECT_EQ(dashboard_page_address(std::nullopt), "index.html?view=dashboard");
  EXPECT_EQ(dashboard_page_address("updates"), "index.html?view=dashboard&page=updates");
  EXPECT_EQ(dashboard_page_address(""), "index.html?view=dashboard&page=");
  shell::WindowSettings settings = dashboard_window_settings(std::nullopt);
  EXPECT_EQ(settings.label, "dashboard");
  EXPECT_EQ(settings.title, "Zanvel Dashboard");
  EXPECT_EQ(settings.size.width, 920);
  EXPECT_EQ(settings.size.height, 700);
  ASSERT_TRUE(settings.min_size);
  EXPECT_EQ(settings.min_size->width, 760);
  EXPECT_EQ(settings.min_size->height, 520);
  EXPECT_EQ(settings.web_process_group, windows::kClosableWindowsProcess);
}

class DashboardWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
    auto record = context::build_context();
    ASSERT_TRUE(record.has_value()) << record.error().message;
    assets_ = record->assets;
    auto built = shell::Shell::create(context::shell_config(std::move(*record), [](auto, auto) {}));
    ASSERT_TRUE(built.has_value()) << built.error().message;
    shell_ = std::move(*built);
    register_dashboard_openers(*shell_);
  }

  std::shared_ptr<shell::Window> window() const { return shell_->window(windows::kDashboardLabel); }

  shell::AssetTable assets_{{}, {}};
  std::unique_ptr<shell::Shell> shell_;
};

TEST_F(DashboardWindowTest, TrayEntryOpensOneWindowOnTheDefaultPage) {
  tray::handle_tray_event(*shell_, "tray-dashboard");
  ASSERT_NE(window(), nullptr);
  ASSERT_TRUE(pump_until([&] { return window()->native_handle().has_value(); }));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window()->gtk_window())), "Zanvel Dashboard");
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(GTK_WINDOW(window()->gtk_window()), &width, &height);
  EXPECT_EQ(width, 920);
  EXPECT_EQ(height, 700);
  EXPECT_EQ(window()->current_url().value_or(""), shell::page_url("index.html?view=dashboard"));

  auto first = window();
  tray::handle_tray_event(*shell_, "tray-dashboard");
  auto opener = shell_->states().get<island::DashboardOpener>();
  ASSERT_NE(opener, nullptr);
  opener->open(*shell_, std::nullopt);
  app::handle_opened_urls(*shell_, {"zanvel://updates"});
  EXPECT_EQ(window(), first);
  EXPECT_EQ(shell_->labels(), std::vector<std::string>{"dashboard"});
  // A request for a page switches the open window by event; its address stays.
  EXPECT_EQ(window()->current_url().value_or(""), shell::page_url("index.html?view=dashboard"));
}

// A mapped view's first draw waits on the web process while the page's files are served on the
// main thread: the window is shown once its page has loaded, also when asked for again meanwhile.
TEST_F(DashboardWindowTest, TheWindowIsShownOnceItsPageHasLoaded) {
  shell::testing::ShownWhileLoading loading(*shell_, assets_, std::string(windows::kDashboardLabel));
  open_dashboard(*shell_);
  ASSERT_NE(window(), nullptr);
  loading.watch(window());
  open_dashboard(*shell_);
  EXPECT_FALSE(window()->is_visible().value_or(true)) << "shown before its page loaded";
  // Sized only once shown: WebKit would hold the first draw of a view sized while hidden.
  EXPECT_FALSE(gtk_widget_get_realized(window()->gtk_window())) << "realized while hidden";
  ASSERT_TRUE(pump_until([&] { return loading.finished(); })) << "never loaded";
  EXPECT_EQ(loading.faults(), "");
  // The page has the window's size once shown.
  EXPECT_TRUE(pump_until([&] { return shell::testing::evaluate(*window(), "String(innerWidth)") == "920"; }))
      << shell::testing::evaluate(*window(), "String(innerWidth)").value_or("no answer");

  // Asking again while it is open brings the same window forward at once.
  auto first = window();
  ASSERT_TRUE(first->hide());
  open_dashboard(*shell_, std::string("voice"));
  EXPECT_EQ(window(), first);
  EXPECT_TRUE(window()->is_visible().value_or(false));
}

// The page's code comes in two scripts, the entry and the page's own, each fetched once: WebKit
// reuses no preloaded module, and each import a page's code makes would wait for that code.
TEST_F(DashboardWindowTest, ThePageFetchesItsCodeInTwoScriptsEachOnce) {
  shell::testing::ShownWhileLoading loading(*shell_, assets_, std::string(windows::kDashboardLabel));
  open_dashboard(*shell_);
  ASSERT_NE(window(), nullptr);
  loading.watch(window());
  ASSERT_TRUE(pump_until([&] {
    return shell::testing::evaluate(*window(), "String(document.querySelector('.dash-root') !== null)") == "true";
  })) << "the page never drew its frame";
  shell::testing::pump_for(std::chrono::milliseconds(300));
  std::vector<std::string> scripts;
  for (const std::string& path : loading.served_paths()) {
    if (!path.ends_with(".js")) continue;
    const std::string name = path.substr(path.rfind('/') + 1);
    scripts.push_back(name.substr(0, name.find('-')));
  }
  EXPECT_EQ(scripts, (std::vector<std::string>{"index", "DashboardPage"}));
}

TEST_F(DashboardWindowTest, UpdatesLinksOpenOnTheUpdatesPage) {
  for (const char* link : {"zanvel://updates", "ZANVEL://Update?from=mail"}) {
    app::handle_opened_urls(*shell_, {link});
    ASSERT_NE(window(), nullptr) << link;
    EXPECT_EQ(window()->current_url().value_or(""), shell::page_url("index.html?view=dashboard&page=updates")) << link;
    ASSERT_TRUE(window()->close());
    ASSERT_TRUE(pump_until([&] { return window() == nullptr; }));
  }
}

// WebKitGTK paints a select with the toolkit's light combo under the page's text unless the page
// draws it itself.
TEST_F(DashboardWindowTest, TheAccountPageDrawsItsProviderMenuItself) {
  open_dashboard(*shell_, std::string("account"));
  ASSERT_NE(window(), nullptr);
  const std::string look =
      "(() => { const s = document.querySelector('select[aria-label=\"Provider\"]'); if (!s) return 'none yet';"
      " return getComputedStyle(s).webkitAppearance + ' ' + getComputedStyle(s).appearance; })()";
  std::string found;
  ASSERT_TRUE(pump_until([&] {
    found = shell::testing::evaluate(*window(), look).value_or("");
    return found != "" && found != "none yet";
  })) << found;
  EXPECT_EQ(found, "none none");
}

}  // namespace
}  // namespace zanvel::dashboard
