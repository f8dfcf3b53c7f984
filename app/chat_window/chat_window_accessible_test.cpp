// The app's own windows on the accessibility desktop while its desktop ports use AT-SPI: the
// built program in desktop mode with its chat window open, and the writer opening its bar on a
// real editor (mousepad) by twenty double taps of right Ctrl. After every tap the chat window's
// composer is listed over AT-SPI from this process, and the program is still running; its
// accessibility helper ends with it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/shell/desktop_program_for_tests.h"
#include "app/shell/desktop_session_for_tests.h"
#include "core/util/test_scratch.h"
#include "build_paths.h"
#include "platform/linux/atspi/accessible.h"

namespace zanvel::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::atspi::Accessible;
using shell::testing::count_of;
using shell::testing::Desktop;
using shell::testing::DesktopProgram;
using shell::testing::EditorSession;
using shell::testing::focused_field_holding;
using shell::testing::is_focused_instruction;
using shell::testing::wait_until;
using shell::testing::window_holding;

constexpr const char* kChatTitle = "Zanvel Chat";
constexpr const char* kComposerName = "Message Zanvel";
constexpr const char* kDraft = "a draft for the writer";

bool is_composer(const Accessible& element) {
  return element.name() == kComposerName && element.has_state(ATSPI_STATE_EDITABLE);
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
    if (const auto missing = EditorSession::unavailable()) GTEST_SKIP() << *missing;
    session_ = std::make_unique<EditorSession>(kDraft);
  }

  std::string log() const { return session_->log(); }

  bool running(const DesktopProgram& program) const {
    int status = 0;
    return ::waitpid(program.pid(), &status, WNOHANG) == 0;
  }

  std::unique_ptr<EditorSession> session_;
};

TEST_F(AccessibleChatWindow, ItsComposerIsListedWhileTheWriterWorksInAnEditor) {
  Desktop desktop;
  ASSERT_TRUE(desktop.open());
  DesktopProgram app({ZANVEL_BINARY});
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(session_->launched(90s)) << log();
  DesktopProgram second({ZANVEL_BINARY});
  ASSERT_TRUE(second.started());
  std::optional<std::string> holder;
  ASSERT_TRUE(wait_until([&] { return (holder = window_holding(app.pid(), is_composer)).has_value(); }, 30s))
      << "no window of the app lists the composer\n"
      << log();
  EXPECT_EQ(holder, kChatTitle);

  const auto editor_program = session_->start_editor();
  const DesktopProgram& editor = *editor_program;
  const auto failure = session_->wait_for_editor(desktop, editor);
  ASSERT_FALSE(failure) << *failure;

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
    ASSERT_TRUE(wait_until([&] { return window_holding(editor.pid(), focused_field_holding(kDraft)).has_value(); }, 10s))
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
