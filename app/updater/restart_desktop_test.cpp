// The built program restarted from its tray menu, clicked over D-Bus as a panel would: with a
// release staged that this build cannot install, the install fails in the log, nothing is
// placed in the user's folders, and the program execs itself in the same process: a fresh start
// that holds the instance socket, while the old start's web processes are gone. An older build
// that trusts a test key finds this build released on a loopback server, stages it, installs it
// on restart and execs it.
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "build_paths.h"
#include "core/release/version.h"
#include "core/runtime/runtime.h"
#include "core/updater/archive_fixture.h"
#include "core/updater/artifact.h"
#include "core/updater/release_fixture.h"
#include "core/updater/release_url.h"
#include "core/updater/selftest_mock.h"
#include "core/updater/staged_release.h"
#include "core/util/test_scratch.h"

extern char** environ;

namespace zanvel::updater_service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kMenuPath = "/org/ayatana/NotificationItem/zanvel_tray/Menu";

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

pid_t spawn_program(const std::string& program) {
  std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

int wait_exit(pid_t pid, std::chrono::seconds limit) {
  int status = 0;
  if (!wait_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The processes whose parent is `parent`.
std::set<pid_t> children_of(pid_t parent) {
  std::set<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = util::testing::file_text(entry.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
      children.insert(std::stoi(name));
    }
  }
  return children;
}

GVariant* call(GDBusConnection* bus, const char* name, const char* path, const char* interface, const char* method,
               GVariant* args, int timeout_ms) {
  return g_dbus_connection_call_sync(bus, name, path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                     timeout_ms, nullptr, nullptr);
}

// The menu item labelled `label` in a dbusmenu layout node "(ia{sv}av)".
std::optional<int> item_labelled(GVariant* node, const std::string& label) {
  gint32 id = 0;
  GVariant* properties = nullptr;
  GVariant* children = nullptr;
  g_variant_get(node, "(i@a{sv}@av)", &id, &properties, &children);
  std::optional<int> found;
  const char* text = nullptr;
  if (g_variant_lookup(properties, "label", "&s", &text) && label == text) found = id;
  for (gsize i = 0; !found && i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    found = item_labelled(child, label);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(properties);
  g_variant_unref(children);
  return found;
}

// Clicks the tray menu's item `label` of the process `pid` on the session bus; false when no
// connection of it serves the menu or the item is not there.
bool click_tray_item(pid_t pid, const std::string& label) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  bool clicked = false;
  GVariant* names = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                         nullptr, 5000);
  GVariantIter* iter = nullptr;
  const char* name = nullptr;
  if (names != nullptr) g_variant_get(names, "(as)", &iter);
  while (iter != nullptr && !clicked && g_variant_iter_loop(iter, "&s", &name)) {
    if (name[0] != ':') continue;
    GVariant* owner = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", g_variant_new("(s)", name), 5000);
    guint32 owner_pid = 0;
    if (owner != nullptr) {
      g_variant_get(owner, "(u)", &owner_pid);
      g_variant_unref(owner);
    }
    if (static_cast<pid_t>(owner_pid) != pid) continue;
    // A connection of the program that does not serve the menu never answers: a short limit.
    GVariant* layout = call(bus, name, kMenuPath, "com.canonical.dbusmenu", "GetLayout",
                            g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), 2000);
    if (layout == nullptr) continue;
    GVariant* root = g_variant_get_child_value(layout, 1);
    const auto id = item_labelled(root, label);
    g_variant_unref(root);
    g_variant_unref(layout);
    if (!id) continue;
    GVariant* done = call(bus, name, kMenuPath, "com.canonical.dbusmenu", "Event",
                          g_variant_new("(isvu)", *id, "clicked", g_variant_new_int32(0), 0u), 5000);
    if (done != nullptr) {
      g_variant_unref(done);
      clicked = true;
    }
  }
  if (iter != nullptr) g_variant_iter_free(iter);
  if (names != nullptr) g_variant_unref(names);
  g_object_unref(bus);
  return clicked;
}

// 0.1.8 staged in `home` with a signature by a key this build does not trust.
void stage_release(const fs::path& home) {
  auto stranger = std::move(*updater::throwaway_key_pair());
  const std::string root = "zanvel-0.1.8-linux-" + std::string(updater::arch_word(updater::build_arch()));
  const std::string archive = *updater::build_linux_archive(root, "#!/bin/sh\necho new\n");
  updater::ReleaseCandidate candidate;
  candidate.version = *updater::parse_version("0.1.8");
  candidate.build = 900;
  candidate.platform = {updater::TargetOs::linux, updater::build_arch()};
  candidate.filename = root + ".tar.gz";
  candidate.url = boost::urls::url("http://127.0.0.1:1/releases/linux/" + candidate.filename);
  candidate.sigUrl = boost::urls::url("http://127.0.0.1:1/releases/linux/" + candidate.filename + ".sig");
  candidate.sha256 = updater::sha256_hex(archive);
  candidate.size = archive.size();
  const fs::path folder = updater::staging_folder(home);
  fs::create_directories(folder);
  std::ofstream(folder / candidate.filename, std::ios::binary) << archive;
  std::ofstream(folder / (candidate.filename + ".sig"), std::ios::binary) << stranger.sign(archive);
  ASSERT_TRUE(updater::write_staged_metadata(folder, candidate));
}

TEST(RestartDesktop, TheTrayRestartExecsAFreshStartInTheSameProcessAndAFailedStageKeepsTheOldBuild) {
  if (std::getenv("DISPLAY") == nullptr || std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
    GTEST_SKIP() << "no X11 display or session bus";
  }
  const fs::path scratch = std::getenv("HOME");
  const fs::path runtime_dir = scratch / "run";
  fs::create_directories(runtime_dir);
  fs::permissions(runtime_dir, fs::perms::owner_all);
  util::testing::ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime_dir.string());
  const fs::path home = scratch / "restart-home";
  util::testing::ScopedEnv home_env("ZANVEL_HOME", home.string());
  fs::create_directories(home);
  fs::permissions(home, fs::perms::owner_all);
  // The background check asks a loopback port that refuses, never the build's own address.
  std::ofstream(home / "settings.json") << R"({"updateURL": "http://127.0.0.1:1/"})";
  stage_release(home);

  const std::string program = ZANVEL_BINARY;
  const pid_t pid = spawn_program(program);
  ASSERT_GT(pid, 0);
  const fs::path log = home / "zanvel.log";
  const auto text = [&] { return util::testing::file_text(log); };
  const bool launched = wait_until([&] { return count_of(text(), "app: launched") == 1; }, 90s);
  // The web view's helpers of the first start, as they are once it runs.
  const std::set<pid_t> first_children = launched ? children_of(pid) : std::set<pid_t>{};
  const bool clicked = launched && click_tray_item(pid, "Restart Zanvel");
  const bool restarted = clicked && wait_until([&] { return count_of(text(), "app: launched") == 2; }, 90s);
  const fs::path running = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe");
  // The name ps and top show: the kernel's, from the file the restart executed.
  const std::string name = util::testing::file_text(fs::path("/proc") / std::to_string(pid) / "comm");
  const std::set<pid_t> later_children = children_of(pid);
  // A second start while the restarted one runs hands over to it and ends at once.
  const pid_t second = restarted ? spawn_program(program) : -1;
  const int second_exit = second > 0 ? wait_exit(second, 60s) : -1;
  ::kill(pid, SIGTERM);
  const int exit_code = wait_exit(pid, 30s);

  ASSERT_TRUE(launched) << text();
  ASSERT_TRUE(clicked) << "the tray menu's Restart item was not found on the session bus";
  ASSERT_TRUE(restarted) << text();
  const std::string lines = text();
  const auto restarting = lines.find("app: restarting");
  const auto failed = lines.find("updater: restart install failed: ");
  const auto second_launch = lines.rfind("app: launched");
  ASSERT_NE(restarting, std::string::npos) << lines;
  ASSERT_NE(failed, std::string::npos) << lines;
  EXPECT_LT(restarting, failed);
  EXPECT_LT(failed, second_launch);
  EXPECT_EQ(lines.find("updater: applying staged Zanvel"), std::string::npos) << lines;
  // Nothing of the refused release reached the user's folders; the same build runs on.
  EXPECT_FALSE(fs::exists(scratch / ".local/bin/zanvel"));
  EXPECT_EQ(fs::canonical(running), fs::canonical(program));
  EXPECT_EQ(name, fs::path(program).filename().string().substr(0, 15) + "\n");
  for (pid_t child : first_children) {
    EXPECT_EQ(later_children.count(child), 0u) << "a web process of the first start is still there: " << child;
  }
  EXPECT_EQ(second_exit, 0) << lines;
  EXPECT_EQ(count_of(util::testing::file_text(log), "app: launched"), 2u) << "the second start launched nothing";
  EXPECT_EQ(exit_code, 0);
}

// The scratch home of a desktop test: a private runtime folder, and the user's folders under HOME.
struct DesktopScratch {
  fs::path home = std::getenv("HOME");
  util::testing::ScopedEnv runtime_env{"XDG_RUNTIME_DIR", (home / "run").string()};
  util::testing::ScopedEnv data_env{"XDG_DATA_HOME", (home / ".local/share").string()};
  util::testing::ScopedEnv config_env{"XDG_CONFIG_HOME", (home / ".config").string()};
  util::testing::ScopedEnv state_env{"XDG_STATE_HOME", (home / ".local/state").string()};

  DesktopScratch() {
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
  }
};

// The position of `line` in `text` at or after `from`; npos when it is not there.
std::size_t line_after(const std::string& text, const std::string& line, std::size_t from) {
  return from == std::string::npos ? std::string::npos : text.find(line, from);
}

TEST(RestartDesktop, AnOlderBuildStagesTheReleaseInstallsItOnRestartAndExecsTheNewVersion) {
  if (std::getenv("DISPLAY") == nullptr || std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
    GTEST_SKIP() << "no X11 display or session bus";
  }
  const std::string old_build = ZANVEL_UPDATE_TEST_BINARY;
  if (old_build.empty()) GTEST_SKIP() << "no update test build (openssl was not found)";
  auto key = updater::key_pair_from_pem(util::testing::file_text(ZANVEL_UPDATE_TEST_KEY));
  ASSERT_TRUE(key) << key.error().message();
  DesktopScratch scratch;
  const fs::path home = scratch.home / "update-home";
  util::testing::ScopedEnv home_env("ZANVEL_HOME", home.string());
  fs::create_directories(home);
  fs::permissions(home, fs::perms::owner_all);

  // This build's program as the setup ships it, released as the service would publish it and
  // signed by the test build's key.
  const std::string version(release::kVersionText);
  const std::string new_program = util::testing::file_text(ZANVEL_SETUP_PAYLOAD_PROGRAM);
  ASSERT_FALSE(new_program.empty()) << ZANVEL_SETUP_PAYLOAD_PROGRAM;
  const std::string root = "zanvel-" + version + "-linux-" + std::string(updater::arch_word(updater::build_arch()));
  auto archive = updater::build_linux_archive(root, new_program);
  ASSERT_TRUE(archive) << archive.error().message();
  auto runtime = std::move(*runtime::Runtime::create({.workers = 1, .blocking_threads = 1}));
  updater::selftest_mock::ReleaseInput release{updater::TargetOs::linux, updater::build_arch(), version,
                                               updater::kBuildNumber, std::move(*archive), &*key, &*key, {}};
  auto server = updater::selftest_mock::start_release_server(runtime->executor(), release);
  ASSERT_TRUE(server) << server.error().message();
  std::ofstream(home / "settings.json") << R"({"updateURL": ")" << server->base_url().buffer() << R"("})";

  // The older build installed for the user, started from there.
  const fs::path installed = scratch.home / ".local/bin/zanvel";
  fs::create_directories(installed.parent_path());
  fs::copy_file(old_build, installed);
  const pid_t pid = spawn_program(installed.string());
  ASSERT_GT(pid, 0);
  const fs::path log = home / "zanvel.log";
  const auto text = [&] { return util::testing::file_text(log); };
  const std::string staged_line = "updater: staged Zanvel " + version + " in background";
  const bool staged = wait_until([&] { return text().find(staged_line) != std::string::npos; }, 120s);
  const bool clicked = staged && click_tray_item(pid, "Restart Zanvel");
  const bool restarted = clicked && wait_until([&] { return count_of(text(), "app: launched") == 2; }, 120s);
  std::error_code unread;
  const fs::path running = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", unread);
  // The menu may not answer the click that quits it: the exit tells.
  if (restarted) click_tray_item(pid, "Quit");
  const int exit_code = wait_exit(pid, restarted ? 30s : 0s);

  ASSERT_TRUE(staged) << text();
  ASSERT_TRUE(clicked) << "the tray menu's Restart item was not found on the session bus";
  ASSERT_TRUE(restarted) << text();
  const std::string lines = text();
  std::size_t at = line_after(lines, "app: running Zanvel 0.0.1\n", 0);
  at = line_after(lines, staged_line, at);
  at = line_after(lines, "app: restarting", at);
  at = line_after(lines, "updater: applying staged Zanvel " + version + " on restart", at);
  at = line_after(lines, "app: running Zanvel " + version + "\n", at);
  EXPECT_NE(at, std::string::npos) << "the old start, stage, restart, install and new start, in order:\n" << lines;
  EXPECT_EQ(lines.find("install failed"), std::string::npos) << lines;
  // The new version runs from the user's folder, whose program is the release's, and quits.
  EXPECT_EQ(running, installed);
  EXPECT_TRUE(util::testing::file_text(installed) == new_program) << "the installed program is not the release's";
  EXPECT_EQ(fs::status(installed).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_TRUE(fs::is_regular_file(scratch.home / ".local/share/applications/zanvel.desktop"));
  EXPECT_FALSE(fs::exists(updater::staging_folder(home) / (root + ".tar.gz")));
  const std::vector<std::string> paths = server->requested_paths();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/releases/linux/" + root + ".tar.gz"), 1) << paths.size();
  EXPECT_NE(text().find("app: quitting", at), std::string::npos) << "the new version did not quit from its tray";
  EXPECT_EQ(exit_code, 0);
}

}  // namespace
}  // namespace zanvel::updater_service
