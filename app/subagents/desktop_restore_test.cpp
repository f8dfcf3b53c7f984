// The built program in desktop mode under the test display, with the companion app stand-in laid
// out as a checkout ("deskPath"): a working job left in subagents.json is followed again after
// the start and becomes a result card once its thread completes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <unistd.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/subagents/job_codec.h"
#include "core/util/test_scratch.h"
#include "build_paths.h"

extern char** environ;

namespace zanvel::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using util::testing::file_text;

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

class DesktopSubagents : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X11 display";
    const fs::path user = std::getenv("HOME");
    home_ = fs::path(std::getenv("ZANVEL_HOME"));
    fs::create_directories(home_);
    runtime_dir_ = user / "run";
    fs::create_directories(runtime_dir_);
    fs::permissions(runtime_dir_, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime_dir_.c_str(), 1);
    const fs::path programs = fs::path(ZANVEL_BINARY).parent_path();
    ::setenv("ZANVEL_COMPANION_FIXTURE", (programs / "zanvel-companion-fixture").c_str(), 1);
    const fs::path checkout = user / "checkouts" / "zanvel-chat";
    fs::create_directories(checkout / "apps/server/dist");
    fs::copy_file(programs / "companion-fixture-bin.mjs", checkout / "apps/server/dist/bin.mjs",
                  fs::copy_options::overwrite_existing);
    project_ = user / "projects" / "app";
    fs::create_directories(project_);
    desk_home_ = user / ".zanvel-agents";
    fs::create_directories(desk_home_);
    write(home_ / "settings.json", nlohmann::json{{"deskPath", checkout.string()}}.dump());
  }

  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      if (!wait_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 20s)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
    }
  }

  static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  // Under the stand-in's own lock, so that no command of it writes over the change.
  void fixture_state(const std::string& state) {
    const int lock = ::open((desk_home_ / "fixture-state.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    write(desk_home_ / "fixture-state.json",
          nlohmann::json{{"state", state}, {"added", true}, {"picked_path", project_.string()}}.dump());
    ::close(lock);
  }
  std::string log() const { return file_text(home_ / "zanvel.log"); }

  bool launch() {
    std::vector<char*> argv{const_cast<char*>(ZANVEL_BINARY), nullptr};
    if (::posix_spawn(&pid_, ZANVEL_BINARY, nullptr, nullptr, argv.data(), environ) != 0) return false;
    return wait_until([&] { return log().find("app: launched (inactive)") != std::string::npos; }, 90s);
  }

  fs::path home_;
  fs::path runtime_dir_;
  fs::path project_;
  fs::path desk_home_;
  pid_t pid_ = -1;
};

TEST_F(DesktopSubagents, RestoredWorkingJobBecomesAResultCard) {
  subagents::Job job;
  job.id = "job-1";
  job.title = "Fix the scroll";
  job.agent = "vek";
  job.thread_id = "t1";
  job.run_id = "r0";
  job.goal = job.title;
  job.folder = project_.string();
  job.last_ask = job.title;
  write(home_ / "subagents.json", *subagents::jobs::to_json({job}));
  fixture_state("running");
  ASSERT_TRUE(launch()) << log();
  // The restored watcher reads the running thread before it completes.
  const fs::path state_file = desk_home_ / "fixture-state.json";
  ASSERT_TRUE(wait_until([&] { return file_text(state_file).find("thread show t1") != std::string::npos; }, 30s))
      << file_text(state_file) << "\n" << log();
  fixture_state("ready_result");
  ASSERT_TRUE(wait_until([&] { return log().find("subagents: Fix the scroll -> result") != std::string::npos; }, 30s))
      << log();
  // The finish is logged before the job file is saved.
  auto saved_result = [&] {
    auto jobs = subagents::jobs::from_json(file_text(home_ / "subagents.json"));
    return jobs && jobs->size() == 1 && jobs->front().stage == subagents::JobStage::Result;
  };
  EXPECT_TRUE(wait_until(saved_result, 10s)) << file_text(home_ / "subagents.json");
  auto saved = subagents::jobs::from_json(file_text(home_ / "subagents.json"));
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_EQ(saved->size(), 1u);
  EXPECT_EQ(saved->front().stage, subagents::JobStage::Result);
  EXPECT_EQ(saved->front().summary, "READY");
}

}  // namespace
}  // namespace zanvel::app
