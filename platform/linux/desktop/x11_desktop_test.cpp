#include "platform/linux/desktop/x11_desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/linux/desktop/app_index.h"
#include "platform/linux/testing/desktop_fixture.h"

namespace zanvel::platform::desktop_port {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

std::string entry(const std::string& name, const std::string& exec, const std::string& extra = "") {
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra;
}

TEST(FileStem, LastExtensionOnly) {
  EXPECT_EQ(file_stem("/opt/google/chrome/chrome"), "chrome");
  EXPECT_EQ(file_stem("/usr/bin/python3.11"), "python3");
  EXPECT_EQ(file_stem("/home/u/.hidden"), ".hidden");
  EXPECT_EQ(file_stem(".."), "..");
  EXPECT_EQ(app_of_process(static_cast<std::uint32_t>(getpid())), "platform_linux_tests");
}

// A scratch XDG data home and system folder with entries, duplicates and a folder-link loop.
class ScratchApps : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(std::getenv("ZANVEL_HOME")).parent_path() / "xdg";
    user_ = root_ / "data" / "applications";
    system_ = root_ / "system" / "applications";
    fs::remove_all(root_);
    write(user_ / "editor.desktop", entry("Editor", "true"));
    write(system_ / "editor-system.desktop", entry("editor", "false"));
    write(system_ / "nested" / "deeper" / "folder.desktop", entry("Folder", "true"));
    write(system_ / "secret.desktop", entry("Secret", "true", "NoDisplay=true\n"));
    write(system_ / "notes.txt", "not an entry");
    fs::create_directory_symlink(system_, system_ / "nested" / "loop");
  }
  fs::path root_, user_, system_;
};

TEST_F(ScratchApps, UserFolderFirstNoLinksFollowedSortedByName) {
  auto apps = installed_apps_in({user_, system_});
  std::vector<std::string> names;
  for (const auto& app : apps) names.push_back(app.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Editor", "Folder", "Terminal", "Web Browser"}));
  EXPECT_EQ(apps[0].target, (user_ / "editor.desktop").string());
  EXPECT_EQ(apps[2].target, "x-terminal-emulator");
}

TEST_F(ScratchApps, DepthCapStopsADeepTree) {
  fs::path deep = system_;
  for (int i = 0; i <= kAppFolderDepth + 1; ++i) deep /= "d";
  write(deep / "deep.desktop", entry("Too Deep", "true"));
  for (const auto& app : installed_apps_in({system_})) EXPECT_NE(app.name, "Too Deep");
}

TEST(ApplicationFolders, XdgVariables) {
  setenv("XDG_DATA_HOME", "/u", 1);
  setenv("XDG_DATA_DIRS", "/a:/b", 1);
  EXPECT_EQ(application_folders(), (std::vector<fs::path>{"/u/applications", "/a/applications", "/b/applications"}));
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_DATA_DIRS");
  setenv("HOME", "/h", 1);
  EXPECT_EQ(application_folders(), (std::vector<fs::path>{"/h/.local/share/applications",
                                                          "/usr/local/share/applications",
                                                          "/usr/share/applications"}));
}

class DesktopWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = fs::path(std::getenv("ZANVEL_HOME")).parent_path();
    auto x = x11::XConnection::open();
    ASSERT_TRUE(x);
    auto port = X11Desktop::create(*x);
    ASSERT_TRUE(port);
    port_ = *port;
  }
  fs::path scratch_;
  std::shared_ptr<X11Desktop> port_;
};

TEST_F(DesktopWindow, ListsManagedWindowsTopFirstWithTheirApp) {
  platform::testing::DesktopFixture fixture({"Editor Main:ff0000:100,100,300,200:normal",
                                             "overlay:00ff00:500,500,50,50"});
  ASSERT_TRUE(fixture.ready());
  std::optional<desktop::WindowInfo> found;
  auto listed = platform::testing::wait_for_log(fixture.log(), [&](const auto&) {
    auto windows = port_->list_windows();
    found.reset();
    for (const auto& w : windows.value_or(std::vector<desktop::WindowInfo>{})) {
      EXPECT_NE(w.title, "overlay") << "override-redirect windows are no clients";
      if (w.title == "Editor Main") found = w;
    }
    return found && found->frontmost;
  });
  ASSERT_TRUE(listed);
  EXPECT_EQ(found->app, "zanvel-desktop-fixture");
  EXPECT_NE(found->pid, 0u);
  EXPECT_EQ(found->id.rfind("0x", 0), 0u);
  ASSERT_TRUE(found->bounds);
  EXPECT_EQ(found->bounds->width, 300);
  EXPECT_EQ(port_->frontmost_app(), "zanvel-desktop-fixture");
}

// A managed client window of this process with a title and EWMH hints set before it maps.
xcb_window_t client_window(x11::XConnection& x, const std::string& title, const char* state,
                           const char* type) {
  xcb_window_t window = xcb_generate_id(x.get());
  std::uint32_t white = x.screen().white_pixel;
  xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, window, x.root(), 10, 10, 120, 80, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, x.screen().root_visual, XCB_CW_BACK_PIXEL, &white);
  std::uint32_t pid = static_cast<std::uint32_t>(getpid());
  xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
  if (!title.empty()) {
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING"), 8,
                        title.size(), title.data());
  }
  if (state != nullptr) {
    xcb_atom_t atom = x.atom(state);
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &atom);
  }
  if (type != nullptr) {
    xcb_atom_t atom = x.atom(type);
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &atom);
  }
  xcb_map_window(x.get(), window);
  x.sync();
  return window;
}

TEST_F(DesktopWindow, LeavesOutSkipTaskbarNonNormalAndUntitledWindows) {
  auto x = x11::XConnection::open();
  ASSERT_TRUE(x);
  std::vector<xcb_window_t> made = {
      client_window(**x, "Listed", nullptr, "_NET_WM_WINDOW_TYPE_NORMAL"),
      client_window(**x, "Skipped", "_NET_WM_STATE_SKIP_TASKBAR", nullptr),
      client_window(**x, "Dialog", nullptr, "_NET_WM_WINDOW_TYPE_DIALOG"),
      client_window(**x, "", nullptr, nullptr),
      client_window(**x, "Hidden One", "_NET_WM_STATE_HIDDEN", nullptr)};
  std::vector<std::string> titles;
  bool managed = platform::testing::wait_for_log(scratch_ / "none", [&](const auto&) {
    titles.clear();
    for (const auto& w : port_->list_windows().value_or(std::vector<desktop::WindowInfo>{})) {
      if (w.pid == static_cast<std::uint32_t>(getpid())) titles.push_back(w.title + (w.minimized ? " (min)" : ""));
    }
    return titles.size() >= 2;
  });
  for (xcb_window_t window : made) xcb_destroy_window((*x)->get(), window);
  (*x)->sync();
  ASSERT_TRUE(managed);
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Hidden One (min)", "Listed"}));
}

TEST_F(DesktopWindow, LaunchesEntriesAndOpensUrlsByTheDefaultHandler) {
  fs::path data = scratch_ / "data";
  fs::path opened = scratch_ / "opened.txt";
  fs::path launched = scratch_ / "launched.txt";
  write(data / "applications" / "marker.desktop",
        entry("Marker", "sh -c 'echo launched > " + launched.string() + "'"));
  write(data / "applications" / "browser.desktop",
        entry("Scratch Browser", "sh -c 'echo \"$1\" > " + opened.string() + "' sh %u",
              "MimeType=x-scheme-handler/https;x-scheme-handler/http;\n"));
  write(scratch_ / "config" / "mimeapps.list",
        "[Default Applications]\nx-scheme-handler/https=browser.desktop\nx-scheme-handler/http=browser.desktop\n");
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
  setenv("XDG_DATA_DIRS", (scratch_ / "none").c_str(), 1);

  auto apps = port_->installed_apps();
  auto marker = std::find_if(apps.begin(), apps.end(), [](const auto& a) { return a.name == "Marker"; });
  ASSERT_NE(marker, apps.end());
  ASSERT_TRUE(port_->launch_app(*marker));
  EXPECT_TRUE(platform::testing::wait_for_log(launched, [](const auto& l) { return l == std::vector<std::string>{"launched"}; }));

  auto url = port_->open_url("  https://example.test/page  ");
  ASSERT_TRUE(url) << url.error().message();
  EXPECT_TRUE(platform::testing::wait_for_log(opened, [](const auto& l) {
    return l == std::vector<std::string>{"https://example.test/page"};
  }));
  for (const char* refused : {"HTTPS://example.test", "example.test", "ftp://example.test"}) {
    EXPECT_EQ(port_->open_url(refused).error().message(),
              "open url failed: URL must start with http:// or https://") << refused;
  }
  EXPECT_FALSE(port_->launch_app({"Gone", (data / "gone.desktop").string()}));
}

}  // namespace
}  // namespace zanvel::platform::desktop_port
