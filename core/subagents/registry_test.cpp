#include "core/subagents/registry.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/files/unicode_text.h"
#include "core/runtime/testing.h"
#include "core/subagents/job_codec.h"
#include "core/subagents/job_file.h"
#include "core/subagents/selftest_mock.h"
#include "core/subagents/watch.h"
#include "core/util/test_scratch.h"

namespace zanvel::subagents {
namespace {

using agent_bridge::PromptKind;

Job make_job(std::string id, JobStage stage) {
  Job job;
  job.id = std::move(id);
  job.title = "Title " + job.id;
  job.agent = "vek";
  job.stage = stage;
  job.goal = "goal";
  job.folder = "/p";
  job.last_ask = "goal";
  return job;
}

class CountingObserver final : public Observer {
 public:
  std::string describe() const override { return "CountingObserver"; }
  void heads_changed(std::vector<HeadSnapshot> heads, std::vector<RunningAgentJob> running) override {
    std::lock_guard guard(mutex);
    ++calls;
    last_heads = std::move(heads);
    last_running = std::move(running);
  }
  void notice(std::string) override {}
  std::mutex mutex;
  int calls = 0;
  std::vector<HeadSnapshot> last_heads;
  std::vector<RunningAgentJob> last_running;
};

class RegistryTest : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    registry_ = jobs::store_at(scratch_.path(), nullptr, *runtime_);
    observer_ = std::make_shared<CountingObserver>();
    registry_->set_observer(observer_);
  }
  void add(Job job) { registry_->lock()->jobs.push_back(std::move(job)); }

  util::testing::ScratchDir scratch_;
  std::shared_ptr<Subagents> registry_;
  std::shared_ptr<CountingObserver> observer_;
};

TEST_F(RegistryTest, WorkingJobIsThinkingAndListedWithDefaults) {
  Job job = make_job("j1", JobStage::Working);
  job.thread_id = "t1";
  add(job);
  jobs::publish(*registry_, "j1");
  registry::refresh(*registry_);
  auto head = registry::head(*registry_, "j1");
  ASSERT_TRUE(head);
  EXPECT_TRUE(head->thinking);
  EXPECT_TRUE(head->prompts.empty());
  EXPECT_TRUE(head->can_leave_unread);
  auto rows = registry::running_jobs(*registry_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].step, kWorkingStep);
  EXPECT_EQ(rows[0].agent, "Complex");
  EXPECT_EQ(rows[0].latest_output, "");
  EXPECT_EQ(rows[0].total_steps, 0u);
  EXPECT_FALSE(rows[0].progress);
  EXPECT_TRUE(rows[0].can_steer);
  EXPECT_EQ(observer_->last_running, rows);
}

TEST_F(RegistryTest, SettledJobsOfferOneItem) {
  Job question = make_job("q", JobStage::Question);
  question.questions = {{"a", "H", "First?", {}, false}, {"b", "H", "Second?", {}, false}};
  Job problem = make_job("p", JobStage::Problem);
  problem.summary = std::string(jobs::kRestartNotice);
  Job long_result = make_job("r", JobStage::Result);
  for (int i = 0; i < 200; ++i) long_result.summary += "é";
  Job read_result = make_job("seen", JobStage::Result);
  read_result.read = true;
  for (auto& job : {question, problem, long_result, read_result}) add(job);
  registry_->lock()->live_progress["q"] = LiveProgress{"out", "step", 1, 2, 0.5};
  for (auto id : {"q", "p", "r", "seen"}) jobs::publish(*registry_, id);

  auto asked = registry::head(*registry_, "q");
  ASSERT_EQ(asked->prompts.size(), 1u);
  EXPECT_EQ(asked->prompts[0].kind, PromptKind::AgentQuestion);
  EXPECT_EQ(asked->prompts[0].preview, "First?");
  EXPECT_EQ(asked->prompts[0].questions.size(), 2u);
  EXPECT_EQ(asked->prompts[0].surface, "desktop");
  EXPECT_FALSE(registry_->lock()->live_progress.contains("q"));

  auto failed = registry::head(*registry_, "p");
  EXPECT_EQ(failed->prompts[0].kind, PromptKind::AgentFinished);
  EXPECT_EQ(files::count_chars(jobs::kRestartNotice), 126u);
  EXPECT_EQ(failed->prompts[0].preview, jobs::kRestartNotice);

  auto cut = registry::head(*registry_, "r");
  EXPECT_EQ(files::count_chars(cut->prompts[0].preview), 140u);
  EXPECT_EQ(cut->prompts[0].summary, long_result.summary);

  auto seen = registry::head(*registry_, "seen");
  EXPECT_FALSE(seen->thinking);
  EXPECT_TRUE(seen->prompts.empty());
}

TEST_F(RegistryTest, PublishWithoutJobDropsStaleHead) {
  registry_->lock()->heads["gone"] = HeadSnapshot{"gone", true, {}, true};
  jobs::publish(*registry_, "gone");
  EXPECT_FALSE(registry::head(*registry_, "gone"));
}

TEST_F(RegistryTest, EmptyRefreshTellsObserverWithEmptyLists) {
  registry::refresh(*registry_);
  EXPECT_EQ(observer_->calls, 1);
  EXPECT_TRUE(observer_->last_heads.empty());
  EXPECT_TRUE(observer_->last_running.empty());
}

TEST_F(RegistryTest, RowsKeepTheirStartTimeAcrossRefreshes) {
  add(make_job("a", JobStage::Working));
  registry::refresh(*registry_);
  registry_->lock()->running_agents[0].started_at_epoch_ms = 42;
  add(make_job("b", JobStage::Working));
  registry::refresh(*registry_);
  auto rows = registry::running_jobs(*registry_);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].started_at_epoch_ms, 42u);
  EXPECT_GT(rows[1].started_at_epoch_ms, 42u);
}

TEST_F(RegistryTest, SessionsFollowJobsUnlessTheirHeadAsks) {
  add(make_job("j", JobStage::Working));
  ConnectedSession quiet;
  quiet.session_id = "s1";
  quiet.state = "working";
  quiet.agent = "vek";
  ConnectedSession asking = quiet;
  asking.session_id = "s2";
  asking.title = "Asking";
  ConnectedSession idle = quiet;
  idle.session_id = "s3";
  idle.state = "idle";
  agent_bridge::IslandPromptItem item;
  item.id = "i";
  item.session_id = "s2";
  registry_->lock()->heads["session:gone"] = HeadSnapshot{"session:gone", false, {}, false};
  registry::set_session_prompts(*registry_, {item});
  registry::set_sessions(*registry_, {quiet, asking, idle});
  auto rows = registry::running_jobs(*registry_);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "j");
  EXPECT_EQ(rows[1].id, "s1");
  EXPECT_EQ(rows[1].name, "vek");
  EXPECT_TRUE(rows[1].can_steer);
  EXPECT_FALSE(registry::head(*registry_, "session:gone"));
  ASSERT_TRUE(registry::head(*registry_, "session:s2"));
  EXPECT_EQ(registry::head(*registry_, "session:s2")->prompts.size(), 1u);
  // Heads outlive their sessions; an empty prompt list removes them.
  registry::set_sessions(*registry_, {});
  EXPECT_TRUE(registry::head(*registry_, "session:s2"));
  registry::set_session_prompts(*registry_, {});
  EXPECT_FALSE(registry::head(*registry_, "session:s2"));
}

TEST_F(RegistryTest, OnlyWorkingJobsAndOpenQuestionsCountAsUnsettled) {
  EXPECT_FALSE(jobs::any_unsettled(*registry_));
  add(make_job("r", JobStage::Result));
  add(make_job("p", JobStage::Problem));
  EXPECT_FALSE(jobs::any_unsettled(*registry_));
  for (const JobStage stage : {JobStage::Working, JobStage::Question}) {
    registry_->lock()->jobs.resize(2);
    add(make_job("busy", stage));
    EXPECT_TRUE(jobs::any_unsettled(*registry_)) << stage_word(stage);
  }
}

TEST_F(RegistryTest, RemoveTakesEveryJobWithTheIdAndSaves) {
  add(make_job("x", JobStage::Result));
  add(make_job("y", JobStage::Result));
  add(make_job("x", JobStage::Working));
  jobs::publish(*registry_, "x");
  jobs::remove(*registry_, "x");
  auto left = jobs::snapshot(*registry_);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, "y");
  EXPECT_FALSE(registry::head(*registry_, "x"));
  auto saved = jobs::from_json(util::testing::file_text(registry_->file()));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->size(), 1u);
}

TEST(AgentLabel, MapsOnlyExactNames) {
  const std::pair<const char*, const char*> cases[] = {{"vek", "Complex"},          {"casual", "Casual"},
                                                       {"Zanvel Chat", "Complex"},  {"Zanvel Agents", "Complex"},
                                                       {"Casual", "Casual"},        {"", ""},
                                                       {"pi", "pi"}};
  for (auto [name, label] : cases) EXPECT_EQ(jobs::agent_label(name), label) << name;
}

TEST_F(RegistryTest, SaveWritesOwnerOnlyCompactList) {
  add(make_job("j", JobStage::Working));
  jobs::save(*registry_);
  struct stat info {};
  ASSERT_EQ(::stat(registry_->file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(util::testing::file_text(registry_->file()), *jobs::to_json(jobs::snapshot(*registry_)));
}

TEST_F(RegistryTest, RestoreKeepsAsideAFileThatDoesNotRead) {
  scratch_.write("subagents.json", "[{\"id\":");
  jobs::restore(*registry_);
  EXPECT_TRUE(jobs::snapshot(*registry_).empty());
  auto kept = util::testing::names_in(scratch_.path(), "subagents.json.bad-");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(util::testing::file_text(scratch_ / *kept.begin()), "[{\"id\":");
  jobs::save(*registry_);
  EXPECT_EQ(util::testing::file_text(registry_->file()), "[]");
}

TEST_F(RegistryTest, RestoreFollowsThreadsAndTurnsTheRestIntoProblems) {
  Job followed = make_job("w", JobStage::Working);
  followed.thread_id = "t1";
  followed.run_id = "r0";
  Job by_runner = make_job("x", JobStage::Working);
  by_runner.thread_id = "t2";
  by_runner.runner = "ext";
  Job threadless = make_job("y", JobStage::Working);
  const std::string original = *jobs::to_json({followed, by_runner, threadless});
  scratch_.write("subagents.json", original);
  auto mock = selftest_mock::new_state("/p");
  selftest_mock::set_state(*mock, "running");
  registry_->set_desk_override(selftest_mock::mock_desk(mock));
  registry_->zero_intervals();
  jobs::restore(*registry_);

  auto restored = jobs::snapshot(*registry_);
  ASSERT_EQ(restored.size(), 3u);
  EXPECT_EQ(restored[0].stage, JobStage::Working);
  EXPECT_FALSE(restored[0].run_id);
  for (int i : {1, 2}) {
    EXPECT_EQ(restored[i].stage, JobStage::Problem);
    EXPECT_EQ(restored[i].summary, jobs::kRestartNotice);
  }
  EXPECT_EQ(registry::running_jobs(*registry_).size(), 1u);
  EXPECT_TRUE(registry::head(*registry_, "w")->thinking);
  // The restore saves nothing itself, and a running thread changes nothing.
  EXPECT_EQ(util::testing::file_text(registry_->file()), original);
  // The watcher reads the thread until it settles.
  selftest_mock::set_state(*mock, "ready_result");
  auto drained = runtime::testing::run_bounded(*runtime_, watch::wait_all(*registry_));
  ASSERT_TRUE(drained) << drained.error();
  EXPECT_NE(selftest_mock::calls_text(*mock).find("thread show t1 --messages 3 --json"), std::string::npos);
  EXPECT_EQ(jobs::snapshot(*registry_)[0].stage, JobStage::Result);
}

}  // namespace
}  // namespace zanvel::subagents
