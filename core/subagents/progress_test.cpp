#include <gtest/gtest.h>

#include "core/runtime/testing.h"
#include "core/subagents/watch.h"
#include "core/util/test_scratch.h"

namespace zanvel::subagents::watch {
namespace {

TEST(Progress, ReadsStepCountAndLabel) {
  struct Case {
    const char* text;
    std::optional<std::tuple<std::uint64_t, std::uint64_t, const char*>> reading;
  };
  const Case cases[] = {
      {"Overall: 3/5 done\nNow: Writing tests (2 files)", std::tuple{3u, 5u, "Writing tests"}},
      {"Now: Run integration checks (Verify)\nOverall: 2/4 done, 2 open.", std::tuple{2u, 4u, "Run integration checks"}},
      {"Overall:7/5done", std::tuple{7u, 5u, ""}},
      {"Overall: 2/0 done", std::nullopt},
      {"Overall: 99999999999999999999/5 done", std::nullopt},
      {"Overall: \u0663/5 done", std::nullopt},
      {"overall: 1/2 done", std::nullopt},
      {"no count here", std::nullopt},
  };
  for (const auto& c : cases) {
    auto reading = parse_progress(c.text);
    ASSERT_EQ(reading.has_value(), c.reading.has_value()) << c.text;
    if (!reading) continue;
    EXPECT_EQ(reading->done, std::get<0>(*c.reading)) << c.text;
    EXPECT_EQ(reading->total, std::get<1>(*c.reading)) << c.text;
    EXPECT_EQ(reading->label, std::get<2>(*c.reading)) << c.text;
  }
}

TEST(Progress, FractionClampsTheIndexNotTheFraction) {
  agent_bridge::LiveProgress progress;
  progress.step = "earlier";
  progress_fraction(progress, 7, 5, "None yet");
  EXPECT_EQ(progress.step_index, 4u);
  EXPECT_EQ(progress.total_steps, 5u);
  EXPECT_DOUBLE_EQ(*progress.progress, 1.4);
  EXPECT_EQ(progress.step, "earlier");
  progress_fraction(progress, 3, 5, "nonexistent file");
  EXPECT_EQ(progress.step, "earlier");
  progress_fraction(progress, 3, 5, "Writing");
  EXPECT_EQ(progress.step, "Writing");
  EXPECT_DOUBLE_EQ(*progress.progress, 0.6);
}

TEST(Progress, LastStepLine) {
  const std::string eighty(80, 'x');
  std::string cut(71, 'x');
  cut += "\u2026";
  const std::string seventy_two(72, 'y');
  std::vector<std::pair<std::string, std::string>> cases;
  cases.emplace_back("a\n[bash]\n\n  \r\n", "Running bash\u2026");
  cases.emplace_back("[]", "[]");
  cases.emplace_back("first\r\n  last line  \r\n", "last line");
  cases.emplace_back(eighty, cut);
  cases.emplace_back(seventy_two, seventy_two);
  cases.emplace_back("\n \n", "");
  for (const auto& [text, step] : cases) EXPECT_EQ(last_step_line(text), step) << text;
}

class CountingObserver final : public Observer {
 public:
  std::string describe() const override { return "CountingObserver"; }
  void heads_changed(std::vector<HeadSnapshot>, std::vector<RunningAgentJob>) override { ++calls; }
  void notice(std::string) override {}
  std::atomic<int> calls = 0;
};

class ProgressUpdate : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    registry_ = jobs::store_at(scratch_.path(), nullptr, *runtime_);
    registry_->set_observer(observer_);
    Job job;
    job.id = "j";
    registry_->lock()->jobs.push_back(job);
  }
  agent_bridge::LiveProgress stored() { return registry_->lock()->live_progress["j"]; }

  util::testing::ScratchDir scratch_;
  std::shared_ptr<Subagents> registry_;
  std::shared_ptr<CountingObserver> observer_ = std::make_shared<CountingObserver>();
};

TEST_F(ProgressUpdate, KeepsTheTailAndTheStepCount) {
  std::string text = "Overall: 1/4 done\n" + std::string(5000, 'a') + "\nlast";
  update_progress(*registry_, "j", text);
  auto progress = stored();
  EXPECT_EQ(progress.output.size(), 2000u);
  EXPECT_EQ(progress.total_steps, 0u) << "the count lay before the tail";
  EXPECT_EQ(progress.step, "last");
  update_progress(*registry_, "j", "Overall: 2/4 done\nNow: Build");
  update_progress(*registry_, "j", "no count\nplain last");
  progress = stored();
  EXPECT_EQ(progress.total_steps, 4u);
  EXPECT_EQ(progress.step, "Build");
  EXPECT_EQ(progress.output, "no count\nplain last");
  EXPECT_EQ(registry::running_jobs(*registry_).at(0).step, "Build");
}

TEST_F(ProgressUpdate, UnchangedOrScaffoldingOnlyOutputChangesNothing) {
  update_progress(*registry_, "j", "same");
  const int after_first = observer_->calls;
  update_progress(*registry_, "j", "same");
  update_progress(*registry_, "j", "<system-reminder>only</system-reminder>");
  EXPECT_EQ(observer_->calls, after_first);
  EXPECT_EQ(stored().output, "same");
}

TEST_F(ProgressUpdate, SecretsNeverReachTheStoredOutput) {
  update_progress(*registry_, "j", "export KEY=AKIAIOSFODNN7EXAMPLE");
  EXPECT_EQ(stored().output.find("AKIA"), std::string::npos);
  EXPECT_EQ(registry::running_jobs(*registry_).at(0).latest_output.find("AKIA"), std::string::npos);
}

}  // namespace
}  // namespace zanvel::subagents::watch
