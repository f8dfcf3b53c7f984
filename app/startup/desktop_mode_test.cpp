// The built program in desktop mode under the test display: one instance starts and logs
// "app: launched (inactive)"; a second start hands its arguments over and exits at once; a new
// home folder is owner-only with everything in it; a tap of right Ctrl reaches the voice agent.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/shell/desktop_program_for_tests.h"
#include "app/startup/failure_dialog.h"
#include "core/util/test_scratch.h"
#include "build_paths.h"

// X11 last: its macros clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace zanvel::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_file(const fs::path& path) { return util::testing::file_text(path); }

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

pid_t start_program(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, ZANVEL_BINARY, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The exit code once the process ends within `limit`; -1 when it does not (it is then killed).
int wait_for_exit(pid_t pid, std::chrono::seconds limit) {
  int status = 0;
  bool ended = wait_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class DesktopModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "no X11 display";
    }
    fs::path home = std::getenv("HOME");
    runtime_dir_ = home / "run";
    fs::create_directories(runtime_dir_);
    fs::permissions(runtime_dir_, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime_dir_.c_str(), 1);
    log_ = fs::path(std::getenv("ZANVEL_HOME")) / "zanvel.log";
  }

  void TearDown() override {
    if (first_ > 0) {
      ::kill(first_, SIGTERM);
      wait_for_exit(first_, 20s);
    }
  }

  // Starts the program and waits until it has launched; false when it does not within the limit.
  bool launch() {
    first_ = start_program({ZANVEL_BINARY});
    return first_ > 0 &&
           wait_until([&] { return read_file(log_).find("app: launched (inactive)") != std::string::npos; }, 90s);
  }

  fs::path runtime_dir_;
  fs::path log_;
  pid_t first_ = -1;
};

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST_F(DesktopModeTest, OneInstanceLaunchesAndASecondStartHandsOverAndExits) {
  ASSERT_TRUE(launch()) << read_file(log_);

  pid_t second = start_program({ZANVEL_BINARY, "zanvel://auth?code=1"});
  ASSERT_GT(second, 0);
  EXPECT_EQ(wait_for_exit(second, 60s), 0);
  EXPECT_TRUE(wait_until([&] {
    return read_file(log_).find("links: received 2 arg(s) from second instance (1 zanvel link(s))") !=
           std::string::npos;
  }, 20s)) << read_file(log_);

  std::string log = read_file(log_);
  // This build has no cloud address and the home no model: the start-up says so, and the island
  // window opening after the first state changes is no failure.
  EXPECT_NE(log.find(" provider: no model set up: the back-end is Zanvel Cloud and this build has none\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("failed to emit app-state"), std::string::npos) << log;
  std::size_t first_launch = log.find("app: launched (inactive)");
  EXPECT_EQ(log.find("app: launched (inactive)", first_launch + 1), std::string::npos) << log;
  int status = 0;
  EXPECT_EQ(::waitpid(first_, &status, WNOHANG), 0) << "the first instance ended";
}

TEST_F(DesktopModeTest, TerminateQuitsAsTheTraysQuit) {
  ASSERT_TRUE(launch()) << read_file(log_);
  ASSERT_EQ(::kill(first_, SIGTERM), 0);
  EXPECT_EQ(wait_for_exit(first_, 30s), 0);
  first_ = -1;
  EXPECT_NE(read_file(log_).find("app: quitting"), std::string::npos) << read_file(log_);
}

// The session's end (its dbus-run-session gone, as at logout) takes the session bus and the tray,
// notifications and secrets with it: the app quits rather than stay on without them.
// A session bus that starts no services: an accessibility bus started from it would claim the test
// display for itself and leave it pointing at its socket once gone.
constexpr const char* kBusWithoutServices = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

TEST_F(DesktopModeTest, TheSessionBusClosingQuitsTheApp) {
  const fs::path config = runtime_dir_ / "session-bus.conf";
  std::ofstream(config) << kBusWithoutServices;
  const fs::path socket = runtime_dir_ / "session-bus";
  const std::string address = "unix:path=" + socket.string();
  auto bus = std::make_unique<shell::testing::DesktopProgram>(std::vector<std::string>{
      "dbus-daemon", "--config-file=" + config.string(), "--nofork", "--address=" + address});
  ASSERT_TRUE(bus->started());
  ASSERT_TRUE(wait_until([&] { return fs::exists(socket); }, 10s));
  util::testing::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", address);
  ASSERT_TRUE(launch()) << read_file(log_);

  bus.reset();
  EXPECT_EQ(wait_for_exit(first_, 30s), 0) << read_file(log_);
  first_ = -1;
  EXPECT_NE(read_file(log_).find("app: the session bus closed; quitting"), std::string::npos) << read_file(log_);
}

TEST_F(DesktopModeTest, ANewHomeAndEverythingInItAreOwnerOnly) {
  const fs::path home = fs::path(std::getenv("HOME")) / "fresh" / "home";
  util::testing::ScopedEnv fresh("ZANVEL_HOME", home.string());
  log_ = home / "zanvel.log";
  ASSERT_TRUE(launch()) << read_file(log_);

  EXPECT_EQ(mode_of(home.parent_path()), 0700u);
  EXPECT_EQ(mode_of(home), 0700u);
  EXPECT_EQ(mode_of(home / "webview"), 0700u);
  for (const auto& entry : fs::directory_iterator(home)) {
    EXPECT_EQ(mode_of(entry.path()) & 077, 0u) << entry.path() << " is open to others";
  }
}

// A right Ctrl press and release through XTest, as a keyboard would send them.
void tap_right_control() {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const KeyCode right_control = XKeysymToKeycode(display, XK_Control_R);
  XTestFakeKeyEvent(display, right_control, True, CurrentTime);
  XTestFakeKeyEvent(display, right_control, False, CurrentTime);
  XFlush(display);
  XCloseDisplay(display);
}

// The test build's gateway is the placeholder, so the failure names the one way to a model it has.
TEST_F(DesktopModeTest, ATapOfRightControlOpensAConversationThatNamesTheWayToAModel) {
  ASSERT_TRUE(launch()) << read_file(log_);
  const std::vector<std::string> expected = {
      "talk: press routed to Voice", "talk: right Ctrl gesture Toggle",
      "agent: failed: No model is set up, and this build has no Zanvel Cloud to sign in to: choose a model in " +
          (fs::path(std::getenv("ZANVEL_HOME")) / "provider.json").string() +
          " (see \"Choosing a model\" in the README)"};
  // The key's watch may start just after the launch line: tap until it is heard.
  for (int attempt = 0; attempt < 10 && read_file(log_).find(expected.front()) == std::string::npos; ++attempt) {
    tap_right_control();
    wait_until([&] { return read_file(log_).find(expected.front()) != std::string::npos; }, 2s);
  }
  for (const std::string& line : expected) {
    EXPECT_TRUE(wait_until([&] { return read_file(log_).find(line) != std::string::npos; }, 10s))
        << line << "\n" << read_file(log_);
  }
}

// The managed top-level windows of process `pid` titled `title`, from the window manager's list.
std::vector<Window> windows_of(Display* display, pid_t pid, const std::string& title) {
  const Atom client_list = XInternAtom(display, "_NET_CLIENT_LIST", False);
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  std::vector<Window> found;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), client_list, 0, 4096, False, XA_WINDOW, &type, &format,
                         &count, &after, &data) != Success || data == nullptr) {
    return found;
  }
  const auto* windows = reinterpret_cast<const Window*>(data);
  for (unsigned long i = 0; i < count; ++i) {
    unsigned char* pid_data = nullptr;
    unsigned long pid_count = 0;
    if (XGetWindowProperty(display, windows[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &pid_count,
                           &after, &pid_data) == Success && pid_data != nullptr && pid_count == 1) {
      char* name = nullptr;
      const bool same_pid = static_cast<pid_t>(*reinterpret_cast<const unsigned long*>(pid_data)) == pid;
      if (same_pid && XFetchName(display, windows[i], &name) && name != nullptr) {
        if (title == name) found.push_back(windows[i]);
        XFree(name);
      }
    }
    if (pid_data != nullptr) XFree(pid_data);
  }
  XFree(data);
  return found;
}

void ask_to_close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

TEST_F(DesktopModeTest, AStartUpFailureIsShownInADialogUntilClosedThenEndsWith101) {
  const fs::path home = fs::path(std::getenv("HOME")) / "broken-settings";
  fs::create_directories(home);
  fs::permissions(home, fs::perms::owner_all);
  std::ofstream(home / "settings.json") << "{ not json";
  util::testing::ScopedEnv broken("ZANVEL_HOME", home.string());
  log_ = home / "zanvel.log";

  const pid_t program = start_program({ZANVEL_BINARY});
  ASSERT_GT(program, 0);
  first_ = program;
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  std::vector<Window> dialogs;
  int status = 0;
  const bool shown = wait_until([&] {
    dialogs = windows_of(display, program, kFailureDialogTitle);
    if (!dialogs.empty()) return true;
    if (::waitpid(program, &status, WNOHANG) != program) return false;
    first_ = -1;
    return true;
  }, 90s);
  ASSERT_TRUE(shown && !dialogs.empty()) << "no dialog; log:\n" << read_file(log_);
  EXPECT_NE(read_file(log_).find("Failed to setup app: "), std::string::npos) << read_file(log_);
  EXPECT_EQ(::waitpid(program, &status, WNOHANG), 0) << "the program ended while its dialog was up";

  ask_to_close(display, dialogs.front());
  EXPECT_EQ(wait_for_exit(program, 30s), 101);
  first_ = -1;
  EXPECT_EQ(read_file(home / "settings.json"), "{ not json") << "the unreadable settings were written over";
  XCloseDisplay(display);
}

}  // namespace
}  // namespace zanvel::app
