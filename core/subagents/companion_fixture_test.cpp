// The companion app's command line run for real against the fixture program the project builds,
// laid out in a scratch home the way an install and a checkout lie.
#include <signal.h>

#include <gtest/gtest.h>

#include "core/json/reader.h"
#include "core/runtime/testing.h"
#include "core/subagents/desk.h"
#include "core/subagents/handoff.h"
#include "core/subagents/watch.h"
#include "core/util/child_process.h"
#include "core/util/test_scratch.h"

namespace zanvel::subagents {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using util::testing::ScopedEnv;
using util::testing::ScratchDir;

fs::path fixture_program() { return util::current_exe()->parent_path().parent_path() / "app" / "zanvel-companion-fixture"; }

class CompanionFixture : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    ASSERT_TRUE(fs::exists(fixture_program())) << fixture_program();
    project_ = home_.folder("projects/app");
    desk_home_ = home_.folder(".zanvel-agents");
    write_state(nlohmann::json{{"down", true}, {"picked_path", project_.string()}});
  }
  void install() {
    const fs::path folder = home_.folder(".local/lib/zanvel-agents");
    fs::create_symlink(fixture_program(), folder / "zanvel-chat");
    home_.write(".local/lib/zanvel-agents/resources/server.asar", "archive");
  }
  void write_state(const nlohmann::json& state) { home_.write(".zanvel-agents/fixture-state.json", state.dump()); }
  nlohmann::json state() {
    return json::parse_sorted(util::testing::file_text(desk_home_ / "fixture-state.json")).value_or(nlohmann::json());
  }
  std::string calls() {
    std::string joined;
    for (const auto& call : state().value("calls", std::vector<std::string>{})) joined += call + "\n";
    return joined;
  }
  template <class T>
  runtime::detail::Stored<T> run(boost::asio::awaitable<T> work) {
    auto out = runtime::testing::run_bounded(*runtime_, std::move(work), 60s);
    EXPECT_TRUE(out) << out.error();
    return std::move(*out);
  }

  ScratchDir home_;
  ScopedEnv home_env_{"HOME", home_.path().string()};
  fs::path project_;
  fs::path desk_home_;
};

TEST_F(CompanionFixture, NoRunningServerLeadsToLaunchAndReadiness) {
  install();
  auto desk = desk::resolve(nullptr);
  ASSERT_TRUE(desk);
  desk->ready_poll = 20ms;
  EXPECT_TRUE(run(desk::ensure_started(*desk)));
  EXPECT_EQ(calls(), "launch\nthread providers --json\n");
}

TEST_F(CompanionFixture, HandOffCarriesDashTextAsTextAndTheDraftLink) {
  install();
  util::testing::ScopedEnv vek("ZANVEL_VEK_BIN", fixture_program().string());
  write_state(nlohmann::json{{"picked_path", project_.string()}});
  auto registry = jobs::store_at(home_.path(), nullptr, *runtime_);
  registry->zero_intervals();
  handoff::HandOffArgs args;
  args.goal = "--help me fix this";
  args.folder = project_.string();
  nlohmann::json answer = run(handoff::hand_off(args, registry));
  EXPECT_EQ(answer.value("started", false), true) << answer;
  EXPECT_NE(calls().find("thread start --title=--help me fix this --generate-title --provider=vek --model=default "
                         "--json -- " + project_.string() + " --help me fix this"),
            std::string::npos)
      << calls();
  run(watch::wait_all(*registry));
  EXPECT_EQ(jobs::snapshot(*registry).at(0).stage, JobStage::Question);

  args.draft = true;
  args.goal = "Draft & send";
  EXPECT_EQ(run(handoff::hand_off(args, registry)).value("drafted", false), true);
  for (int i = 0; i < 500 && calls().find("launch zanvel-chat://") == std::string::npos; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_NE(calls().find("launch zanvel-chat://new?prompt=Draft%20%26%20send&project="), std::string::npos) << calls();
}

TEST_F(CompanionFixture, NothingOutlivesTheTimeLimit) {
  install();
  write_state(nlohmann::json{{"hang", true}});
  auto desk = desk::resolve(nullptr);
  ASSERT_TRUE(desk);
  std::vector<std::string> command_args{"thread", "list", "--json"};
  DeskOutput out = run(desk::run(*desk, 1s, std::move(command_args)));
  EXPECT_EQ(out.standard_error, "Command timed out after 1 s.");
  EXPECT_EQ(out.code, -1);
  const pid_t pid = std::stoi(util::testing::file_text(desk_home_ / "fixture-hang.pid"));
  for (int i = 0; i < 300 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_NE(::kill(pid, 0), 0) << "the hanging companion was killed and reaped";
}

TEST_F(CompanionFixture, CheckoutEntryRunsUnderNode) {
  util::testing::ScopedEnv fixture("ZANVEL_COMPANION_FIXTURE", fixture_program().string());
  home_.write("projects/zanvel-chat/apps/server/dist/bin.mjs",
              util::testing::file_text(fixture_program().parent_path() / "companion-fixture-bin.mjs"));
  write_state(nlohmann::json{{"picked_path", project_.string()}});
  auto desk = desk::resolve(nullptr);
  ASSERT_TRUE(desk);
  ASSERT_EQ(desk->command.front(), "node");
  auto projects = run(desk::list_projects(*desk));
  ASSERT_TRUE(projects) << projects.error();
  ASSERT_EQ(projects->size(), 1u);
  EXPECT_EQ(projects->front().workspace_root, project_.string());
}

}  // namespace
}  // namespace zanvel::subagents
