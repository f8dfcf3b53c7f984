// The app's own windows on the accessibility desktop while its desktop ports use AT-SPI: the
// built program in desktop mode with its chat window open, and the writer opening its bar on a
// real editor (mousepad) by twenty double taps of right Ctrl. After every tap the chat window's
// composer is listed over AT-SPI from this process, and the program is still running; its
// accessibility helper ends with it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/shell/desktop_program_for_tests.h"
#include "app/shell/desktop_session_for_tests.h"
#include "core/util/find_in_path.h"
#include "core/util/test_scratch.h"
#include "build_paths.h"
#include "platform/linux/atspi/accessible.h"

namespace zanvel::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::atspi::Accessible;
using shell::testing::Desktop;
using shell::testing::DesktopProgram;
using shell::testing::wait_until;
using shell::testing::window_holding;

constexpr const char* kChatTitle = "Zanvel Chat";
constexpr const char* kComposerName = "Message Zanvel";
constexpr const char* kDraft = "a draft for the writer";

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

bool is_composer(const Accessible& element) {
  return element.name() == kComposerName && element.has_state(ATSPI_STATE_EDITABLE);
}

// GTK makes an editor's accessible objects on the first questions: this one answers them.
bool is_focused_draft(const Accessible& element) {
  return element.has_state(ATSPI_STATE_FOCUSED) && element.has_state(ATSPI_STATE_EDITABLE) &&
         element.text(1000) == kDraft;
}

// The writer bar's instruction field with the keyboard focus: the bar's page takes keys.
bool is_focused_instruction(const Accessible& element) {
  return element.name() == "Edit instruction" && element.has_state(ATSPI_STATE_FOCUSED);
}

// The child of `parent` started as the accessibility helper; 0 when there is none.
pid_t helper_of(pid_t parent) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // pid (comm) state ppid ...
    const std::size_t after_name = line.rfind(')');
    if (after_name == std::string::npos) continue;
    std::istringstream rest(line.substr(after_name + 1));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid != parent) continue;
    const std::string command = util::testing::file_text(entry.path() / "cmdline");
    if (command.find("--atspi-helper") != std::string::npos) return std::stoi(name);
  }
  return 0;
}

// Whether process `pid` has ended (a zombie that nobody reaps counts).
bool ended(pid_t pid) {
  std::ifstream stat(fs::path("/proc") / std::to_string(pid) / "stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t after_name = line.rfind(')');
  return after_name != std::string::npos && line.size() > after_name + 2 && line[after_name + 2] == 'Z';
}

class AccessibleChatWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X11 display";
    if (!util::find_in_path("mousepad", path ? path : "")) GTEST_SKIP() << "mousepad is not installed";
    const fs::path user = std::getenv("HOME");
    home_ = std::getenv("ZANVEL_HOME");
    fs::create_directories(home_);
    const fs::path runtime = user / "run";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // A user past the first-run guide: a second start opens the chat.
    std::ofstream(home_ / "onboarding.json") << R"({"completedAt": 1})";
    notes_ = user / "notes.txt";
    std::ofstream(notes_) << kDraft;
    atspi_init();
  }

  std::string log() const { return util::testing::file_text(home_ / "zanvel.log"); }

  bool running(const DesktopProgram& program) const {
    int status = 0;
    return ::waitpid(program.pid(), &status, WNOHANG) == 0;
  }

  fs::path home_;
  fs::path notes_;
};

TEST_F(AccessibleChatWindow, ItsComposerIsListedWhileTheWriterWorksInAnEditor) {
  Desktop desktop;
  ASSERT_TRUE(desktop.open());
  DesktopProgram app({ZANVEL_BINARY});
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(wait_until([&] { return log().find("app: launched (inactive)") != std::string::npos; }, 90s)) << log();
  DesktopProgram second({ZANVEL_BINARY});
  ASSERT_TRUE(second.started());
  std::optional<std::string> holder;
  ASSERT_TRUE(wait_until([&] { return (holder = window_holding(app.pid(), is_composer)).has_value(); }, 30s))
      << "no window of the app lists the composer\n"
      << log();
  EXPECT_EQ(holder, kChatTitle);

  const fs::path scratch = fs::path(std::getenv("HOME"));
  DesktopProgram editor(
      {"mousepad", "--disable-server", notes_.string()},
      {"XDG_CONFIG_HOME=" + (scratch / "config").string(), "XDG_DATA_HOME=" + (scratch / "data").string()});
  ASSERT_TRUE(editor.started());
  ASSERT_TRUE(wait_until([&] { return desktop.active_pid() == editor.pid(); }, 20s))
      << "the editor never became active";
  ASSERT_TRUE(wait_until([&] { return window_holding(editor.pid(), is_focused_draft).has_value(); }, 20s))
      << "the editor's field never showed on the accessibility desktop";

  for (int round = 0; round < 20; ++round) {
    // The double tap opens the writer's bar on the editor's field, which takes the focus.
    desktop.tap(XK_Control_R, 2);
    ASSERT_TRUE(wait_until([&] { return desktop.active_pid() == app.pid(); }, 10s))
        << "round " << round << ": the bar did not open\n"
        << log();
    EXPECT_EQ(window_holding(app.pid(), is_composer), kChatTitle) << "round " << round;
    ASSERT_TRUE(running(app)) << "round " << round << "\n" << log();
    ASSERT_TRUE(wait_until([&] { return window_holding(app.pid(), is_focused_instruction).has_value(); }, 10s))
        << "round " << round << ": the bar's field never took the focus";
    // Escape closes the bar and hands the focus back to the editor.
    desktop.tap(XK_Escape, 1);
    ASSERT_TRUE(wait_until([&] { return desktop.active_pid() == editor.pid(); }, 10s))
        << "round " << round << ": the editor did not get the focus back\n"
        << log();
    ASSERT_TRUE(wait_until([&] { return window_holding(editor.pid(), is_focused_draft).has_value(); }, 10s))
        << "round " << round << ": the editor's field did not take the focus back";
  }
  const std::string lines = log();
  EXPECT_EQ(count_of(lines, "talk: right Ctrl gesture Edit"), 20u) << lines;
  EXPECT_EQ(lines.find("writer: open_edit ignored"), std::string::npos) << lines;
  ASSERT_TRUE(running(app)) << lines;

  // The helper ends with the app, even with an app that is killed.
  const pid_t helper = helper_of(app.pid());
  ASSERT_GT(helper, 0) << "the app runs no accessibility helper";
  ASSERT_EQ(::kill(app.pid(), SIGKILL), 0);
  EXPECT_TRUE(wait_until([&] { return ended(helper); }, 10s)) << "the helper outlived the app";
}

}  // namespace
}  // namespace zanvel::app
