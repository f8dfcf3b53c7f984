// The built program in desktop mode under the test display, with a stand-in notification server
// on the display's session bus: a reminder that is due when the program starts shows as a
// notification within 35 s and is gone from proactive.json.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/meeting/notification_server_for_tests.h"
#include "app/shell/pump_for_tests.h"
#include "core/util/test_scratch.h"
#include "build_paths.h"

extern char** environ;

namespace zanvel::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using util::testing::file_text;

TEST(DesktopReminders, ADueReminderShowsAsANotificationAndLeavesTheStore) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X11 display";
  testing::NotificationServer server;
  if (!server.ready()) GTEST_SKIP() << "no session bus to own the notification name on";
  const fs::path home = std::getenv("ZANVEL_HOME");
  fs::create_directories(home);
  const fs::path runtime_dir = fs::path(std::getenv("HOME")) / "run";
  fs::create_directories(runtime_dir);
  fs::permissions(runtime_dir, fs::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
  const double due = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - 60;
  std::ofstream(home / "proactive.json")
      << nlohmann::json{{"reminders",
                         {{{"id", "r1"}, {"text", "Water the plants"}, {"at", due}, {"repeat", "none"}, {"prompt", false}}}}}
             .dump();

  pid_t pid = -1;
  std::vector<char*> argv{const_cast<char*>(ZANVEL_BINARY), nullptr};
  ASSERT_EQ(::posix_spawn(&pid, ZANVEL_BINARY, nullptr, nullptr, argv.data(), environ), 0);
  const bool shown = shell::testing::pump_until(
      [&] {
        for (const auto& notice : server.notices) {
          if (notice.body.find("Water the plants") != std::string::npos) return true;
        }
        return false;
      },
      35s);
  const auto reminders_left = [&] {
    auto saved = nlohmann::json::parse(file_text(home / "proactive.json"), nullptr, false);
    return saved.is_object() && saved.contains("reminders") ? saved["reminders"].size() : std::size_t{1};
  };
  const bool removed = shell::testing::pump_until([&] { return reminders_left() == 0; }, 5s);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(shown) << file_text(home / "zanvel.log");
  EXPECT_TRUE(removed) << file_text(home / "proactive.json");
}

}  // namespace
}  // namespace zanvel::app
