// The real setup window on the test display: "--qa-state finished" maps an undecorated 440 x 320
// "Zanvel Setup" window whose corners are transparent, and Esc closes it with exit code 8.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "build_paths.h"

#include <gtest/gtest.h>

extern char** environ;

namespace {

// Every XDG home inside the scratch HOME, whatever the environment named.
void keep_homes_in_scratch() {
  const std::string home = std::getenv("HOME");
  ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
}

pid_t spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

int wait_exit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The window's id as xdotool finds it once mapped.
Window find_window() {
  FILE* search = popen("xdotool search --sync --onlyvisible --name '^Zanvel Setup$' 2>/dev/null", "r");
  if (search == nullptr) return 0;
  char line[64] = {};
  const bool read = fgets(line, sizeof line, search) != nullptr;
  pclose(search);
  return read ? static_cast<Window>(std::strtoul(line, nullptr, 10)) : 0;
}

TEST(SetupWindowDisplayTest, FinishedStateMapsTheDrawnWindowAndEscapeGivesEight) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  keep_homes_in_scratch();
  const pid_t setup = spawn({ZANVEL_SETUP, "--qa-state", "finished"});
  ASSERT_GT(setup, 0);
  const Window window = find_window();
  ASSERT_NE(window, 0u);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
  EXPECT_EQ(attributes.width, 440);
  EXPECT_EQ(attributes.height, 320);
  EXPECT_EQ(attributes.depth, 32) << "a visual with alpha";
  char* name = nullptr;
  ASSERT_TRUE(XFetchName(display, window, &name));
  EXPECT_STREQ(name, "Zanvel Setup");
  XFree(name);
  XImage* image = XGetImage(display, window, 0, 0, 440, 320, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  for (auto [x, y] : {std::pair{0, 0}, {439, 0}, {0, 319}, {439, 319}}) {
    EXPECT_EQ(XGetPixel(image, x, y) >> 24, 0u) << "corner " << x << "," << y;
  }
  EXPECT_EQ(XGetPixel(image, 220, 300) >> 24, 255u) << "the card is opaque";
  XDestroyImage(image);
  XCloseDisplay(display);
  const std::string id = std::to_string(window);
  ASSERT_EQ(wait_exit(spawn({"xdotool", "windowactivate", "--sync", id, "key", "--clearmodifiers", "Escape"})), 0);
  EXPECT_EQ(wait_exit(setup), 8);
}

TEST(SetupWindowDisplayTest, EnterInstallsAndTheWindowClosesWithSuccess) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  keep_homes_in_scratch();
  // Animations off: the window opens ready to install.
  const std::filesystem::path home = std::getenv("HOME");
  std::filesystem::create_directories(home / ".config/gtk-3.0");
  std::ofstream(home / ".config/gtk-3.0/settings.ini") << "[Settings]\ngtk-enable-animations=0\n";
  const pid_t setup = spawn({ZANVEL_SETUP, "/no-launch"});
  ASSERT_GT(setup, 0);
  const Window window = find_window();
  ASSERT_NE(window, 0u);
  const std::string id = std::to_string(window);
  ASSERT_EQ(wait_exit(spawn({"xdotool", "windowactivate", "--sync", id, "key", "--clearmodifiers", "Return"})), 0);
  EXPECT_EQ(wait_exit(setup), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(home / ".local/bin/zanvel"));
  EXPECT_TRUE(std::filesystem::is_regular_file(home / ".local/lib/zanvel/zanvel-setup"));
}

}  // namespace
