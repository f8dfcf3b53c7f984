// The built program with "updateURL" at a loopback release server whose release is signed by a
// key this build does not trust: the check fails in the log and the release file is never asked
// for.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "build_paths.h"
#include "core/runtime/runtime.h"
#include "core/updater/archive_fixture.h"
#include "core/updater/release_url.h"
#include "core/updater/selftest_mock.h"
#include "core/util/test_scratch.h"
#include "zanvel/deployment.h"

extern char** environ;

namespace zanvel::updater_service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

TEST(UpdaterDesktop, AReleaseSignedByAnotherKeyIsRefusedAndNeverDownloaded) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X11 display";
  const fs::path scratch = std::getenv("HOME");
  const fs::path runtime_dir = scratch / "run";
  fs::create_directories(runtime_dir);
  fs::permissions(runtime_dir, fs::perms::owner_all);
  util::testing::ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime_dir.string());
  const fs::path home = scratch / "updater-home";
  util::testing::ScopedEnv home_env("ZANVEL_HOME", home.string());

  auto runtime = std::move(*runtime::Runtime::create({.workers = 1, .blocking_threads = 1}));
  auto stranger = std::move(*updater::throwaway_key_pair());
  const std::string root = "zanvel-0.1.8-linux-" + std::string(updater::arch_word(updater::build_arch()));
  updater::selftest_mock::ReleaseInput release{updater::TargetOs::linux, updater::build_arch(), "0.1.8", 900,
                                               *updater::build_linux_archive(root, "#!/bin/sh\n"), &stranger,
                                               &stranger, {}};
  auto server = updater::selftest_mock::start_release_server(runtime->executor(), release);
  ASSERT_TRUE(server) << server.error().message();
  fs::create_directories(home);
  fs::permissions(home, fs::perms::owner_all);
  std::ofstream(home / "settings.json") << R"({"updateURL": ")" << server->base_url().buffer() << R"("})";

  const std::string program = ZANVEL_BINARY;
  std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  const fs::path log = home / "zanvel.log";
  const bool checked = wait_until(
      [&] {
        const std::string text = util::testing::file_text(log);
        return text.find("updater: check failed: ") != std::string::npos ||
               text.find("updater: no update checks: ") != std::string::npos;
      },
      90s);
  ::kill(pid, SIGTERM);
  int status = 0;
  if (!wait_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 20s)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(checked) << util::testing::file_text(log);

  const std::string text = util::testing::file_text(log);
  const std::vector<std::string> paths = server->requested_paths();
  for (const std::string& path : paths) EXPECT_FALSE(path.ends_with(".tar.gz")) << path;
  EXPECT_EQ(text.find("updater: staged"), std::string::npos) << text;
  if (deployment::kReleaseKeyPem.empty()) {
    // A build without a release key trusts nothing and asks for nothing.
    EXPECT_NE(text.find("updater: no update checks: release public key is not embedded in this build"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("updater: check failed: "), std::string::npos) << text;
    EXPECT_TRUE(paths.empty());
  } else {
    EXPECT_NE(text.find("updater: check failed: manifest signature invalid: "), std::string::npos) << text;
    EXPECT_EQ(paths, (std::vector<std::string>{"/releases/linux/latest.json", "/releases/linux/latest.json.sig"}));
  }
  EXPECT_FALSE(fs::exists(home / "pending"));
}

}  // namespace
}  // namespace zanvel::updater_service
